# Fills in @PROJECT_VERSION@ and friends in IN and writes it gzipped, without a name or a time
# stamp in the gzip header (reproducible, as Debian wants), to OUT.
#   cmake -DIN=... -DOUT=... -DPROJECT_VERSION=... -P Gzip.cmake
cmake_minimum_required(VERSION 3.25)
configure_file("${IN}" "${OUT}.tmp" @ONLY)
execute_process(COMMAND gzip -9 -n -c "${OUT}.tmp" OUTPUT_FILE "${OUT}" RESULT_VARIABLE status)
file(REMOVE "${OUT}.tmp")
if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip of ${IN} failed")
endif()
