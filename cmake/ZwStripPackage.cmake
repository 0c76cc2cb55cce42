# Run by cpack after staging: strips the three programs as dh_strip would.
file(GLOB zwPrograms "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/usr/bin/*")
if(NOT zwPrograms)
    file(GLOB_RECURSE zwPrograms "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/usr/bin/*")
endif()
if(NOT zwPrograms)
    message(FATAL_ERROR "ZwStripPackage: no programs below ${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
endif()
foreach(program ${zwPrograms})
    execute_process(COMMAND strip --remove-section=.comment --remove-section=.note --strip-unneeded ${program}
                    COMMAND_ERROR_IS_FATAL ANY)
endforeach()
