# zw_add_test(<name> LABEL <label> LIBRARIES <libs...> [SOURCES <extra sources...>]
#             [RESOURCE_LOCK <resources...>] [TIMEOUT <seconds>] [WRAPPER <name>])
#
# Builds <name>.cpp (plus SOURCES) into a Qt Test executable and registers it with
# CTest under <label>. Labels that need a service run through the wrapper script
# tests/support/run-<label>.sh, which starts and stops that service:
#   unit, net  - run directly
#   gui        - Qt's offscreen platform
#   x11        - a private Xvfb display
#   audio      - a private PulseAudio with a null sink
#   secrets    - a private D-Bus session with gnome-keyring
# WRAPPER picks another script, tests/support/run-<name>.sh (x11-audio: Xvfb and the
# PulseAudio rig together). Every test runs inside tests/support/run-private-home.sh,
# with a temporary home and XDG folders.
function(zw_add_test name)
    cmake_parse_arguments(ARG "" "LABEL;TIMEOUT;WRAPPER" "LIBRARIES;SOURCES;RESOURCE_LOCK" ${ARGN})
    if(NOT ARG_LABEL)
        message(FATAL_ERROR "zw_add_test(${name}): LABEL is required")
    endif()
    add_executable(${name} ${name}.cpp ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE Qt6::Test ${ARG_LIBRARIES})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    target_compile_definitions(${name} PRIVATE
        ZW_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
        ZW_PROGRAM_FOLDER="${ZW_PROGRAM_FOLDER}")

    if(NOT ARG_WRAPPER)
        set(ARG_WRAPPER ${ARG_LABEL})
    endif()
    # Every test, and the services its wrapper starts, get a home of their own.
    set(home ${CMAKE_SOURCE_DIR}/tests/support/run-private-home.sh)
    set(wrapper ${CMAKE_SOURCE_DIR}/tests/support/run-${ARG_WRAPPER}.sh)
    if(EXISTS ${wrapper})
        add_test(NAME ${name} COMMAND bash ${home} bash ${wrapper} $<TARGET_FILE:${name}>)
    else()
        add_test(NAME ${name} COMMAND bash ${home} $<TARGET_FILE:${name}>)
    endif()

    set(environment "QT_LOGGING_RULES=qt.qpa.*=false")
    if(ARG_LABEL STREQUAL "gui" OR ARG_LABEL STREQUAL "unit" OR ARG_LABEL STREQUAL "net")
        list(APPEND environment "QT_QPA_PLATFORM=offscreen")
    endif()
    set_tests_properties(${name} PROPERTIES LABELS ${ARG_LABEL} ENVIRONMENT "${environment}")
    if(ARG_RESOURCE_LOCK)
        set_tests_properties(${name} PROPERTIES RESOURCE_LOCK "${ARG_RESOURCE_LOCK}")
    endif()
    if(ARG_TIMEOUT)
        set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT})
    else()
        set_tests_properties(${name} PROPERTIES TIMEOUT 300)
    endif()
endfunction()
