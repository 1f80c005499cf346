# The core library must stay free of QtWidgets, so that the command-line tool links without it.
# Check both what it links and what its sources include.
get_target_property(_qm_core_libs quellomandrite_core LINK_LIBRARIES)
foreach(_lib IN LISTS _qm_core_libs)
    if(_lib MATCHES "Widgets")
        message(FATAL_ERROR "quellomandrite_core must not link ${_lib}")
    endif()
endforeach()
foreach(_src IN LISTS QM_CORE_SOURCES)
    file(STRINGS ${CMAKE_SOURCE_DIR}/${_src} _widget_includes REGEX "#include[ \t]*<(QtWidgets/|QWidget|QDialog|QMessageBox|QApplication|QMainWindow)")
    if(_widget_includes)
        message(FATAL_ERROR "${_src} is in the core library but includes a Widgets header: ${_widget_includes}")
    endif()
endforeach()
