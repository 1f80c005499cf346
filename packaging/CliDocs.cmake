# Makes the command-line tool's manual page and its bash completion from the tool's own help, so
# that both say what the built tool does. Run by the build as
#   cmake -DTOOL=... -DVERSION=... -DCOMPLETION_IN=... -DMAN_OUT=... -DCOMPLETION_OUT=... -P CliDocs.cmake
cmake_minimum_required(VERSION 3.25)

function(run_tool out)
    execute_process(COMMAND ${TOOL} ${ARGN} OUTPUT_VARIABLE text RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "${TOOL} ${ARGN} failed (${status})")
    endif()
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Help text as roff between .nf and .fi: kept line for line, as the terminal shows it.
function(roff_block text out)
    string(REPLACE "\\" "\\e" text "${text}")
    string(REPLACE "-" "\\-" text "${text}")
    string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
    string(REGEX REPLACE "\n+$" "" text "${text}")
    set(${out} ".nf\n${text}\n.fi\n" PARENT_SCOPE)
endfunction()

run_tool(help --help)

# The commands are the indented words of the lines after "Commands:", up to the first empty line.
string(REGEX MATCH "\nCommands:\n(([^\n]+\n)+)" block "${help}")
if(NOT block)
    message(FATAL_ERROR "no command list in the help of ${TOOL}")
endif()
string(REGEX MATCHALL "(^|\n)  [a-z][a-z0-9-]*  +[^\n]*" lines "${CMAKE_MATCH_1}")
set(commands "")
foreach(line IN LISTS lines)
    string(REGEX MATCH "^\n?  ([a-z][a-z0-9-]*)" _ "${line}")
    list(APPEND commands "${CMAKE_MATCH_1}")
endforeach()

roff_block("${help}" description)
set(man ".TH QUELLOMANDRITE\\-CLI 1 \"\" \"Quellomandrite ${VERSION}\" \"User Commands\"\n")
string(APPEND man ".SH NAME\nquellomandrite\\-cli \\- make receipt printer bit images and load them into printers\n")
string(APPEND man ".SH SYNOPSIS\n.B quellomandrite\\-cli\n.I COMMAND\n.RI [ ARGUMENTS ]\n")
string(APPEND man ".SH DESCRIPTION\n${description}")
string(APPEND man ".SH COMMANDS\n")
set(option_cases "")
set(value_options "")
foreach(command IN LISTS commands)
    run_tool(command_help help ${command})
    roff_block("${command_help}" block)
    string(APPEND man ".SS ${command}\n${block}")
    # A command's options are those of its usage lines (from "Usage:" to the first blank line)
    # and those that begin a line of their own after two blanks ("  -o, --output NAME ..."); the
    # prose between them may name other commands' options. An option followed by a blank and an
    # upper-case word, or by on|off, takes a value. Brackets, bars and semicolons go first: CMake
    # lists neither split inside brackets nor keep a semicolon.
    string(REGEX REPLACE "[][;|]" " " plain "${command_help}")
    string(REPLACE "\n" ";" lines "${plain}")
    set(options "")
    set(in_usage FALSE)
    foreach(line IN LISTS lines)
        if(line MATCHES "^Usage:")
            set(in_usage TRUE)
        elseif(line STREQUAL "")
            set(in_usage FALSE)
        endif()
        set(found "")
        if(in_usage)
            string(REGEX MATCHALL " --?[a-z][a-z-]*( [A-Z]| on off)?" found " ${line}")
        elseif(line MATCHES "^  (-[a-z]), (--[a-z][a-z-]*)( [A-Z])?")
            list(APPEND found "${CMAKE_MATCH_1}${CMAKE_MATCH_3}" "${CMAKE_MATCH_2}${CMAKE_MATCH_3}")
        elseif(line MATCHES "^  (--?[a-z][a-z-]*)( [A-Z]| on off)?")
            list(APPEND found "${CMAKE_MATCH_1}${CMAKE_MATCH_2}")
        endif()
        foreach(option IN LISTS found)
            string(STRIP "${option}" option)
            if(option MATCHES "^([^ ]+) ")
                set(option "${CMAKE_MATCH_1}")
                # The completion offers neither options nor files in place of its value.
                list(APPEND value_options "${option}")
            endif()
            list(APPEND options "${option}")
        endforeach()
    endforeach()
    list(APPEND options --help)
    list(REMOVE_DUPLICATES options)
    list(JOIN options " " options)
    string(APPEND option_cases "            ${command}) options=\"${options}\" ;;\n")
endforeach()
string(APPEND man ".SH FILES\n.TP\n.I ~/.local/share/quellomandrite/history.sqlite\n"
    "the send history: one row per send and destination, read by\n.BR \"quellomandrite\\-cli history\" ;\n"
    "under\n.I $XDG_DATA_HOME/quellomandrite/\nwhen\n.B XDG_DATA_HOME\nis set, elsewhere with\n"
    ".BR \\-\\-history .\n"
    "A PostgreSQL history takes its password from\n.I ~/.pgpass\n(or\n.BR PGPASSFILE ,\n.BR PGPASSWORD ).\n")
string(APPEND man ".SH SEE ALSO\n.BR quellomandrite (1)\n")

file(WRITE "${MAN_OUT}.tmp" "${man}")
execute_process(COMMAND gzip -9 -n -c "${MAN_OUT}.tmp" OUTPUT_FILE "${MAN_OUT}" RESULT_VARIABLE status)
file(REMOVE "${MAN_OUT}.tmp")
if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip of the manual page failed")
endif()

list(JOIN commands " " QM_COMMANDS)
list(REMOVE_DUPLICATES value_options)
list(SORT value_options)
list(JOIN value_options " " QM_VALUE_OPTIONS)
string(REGEX REPLACE "\n$" "" QM_OPTION_CASES "${option_cases}")
configure_file("${COMPLETION_IN}" "${COMPLETION_OUT}" @ONLY)
