# cmake -DSOURCE=<tree> -DBINARY=<scratch folder> -DGENERATOR=<generator> -P ZwLayoutTest.cmake
#
# The layout check (ZwLayoutCheck.cmake) on a fresh configure of the tree as it is
# now, without tests and benchmarks: a link or an include added since the build
# folder was configured fails here. The scratch folder is made anew each run.
foreach(variable SOURCE BINARY GENERATOR)
    if(NOT DEFINED ${variable})
        message(FATAL_ERROR "ZwLayoutTest: -D${variable}=... is missing")
    endif()
endforeach()
file(REMOVE_RECURSE ${BINARY})
execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${BINARY} -G ${GENERATOR}
            -DZW_BUILD_TESTS=OFF -DZW_BUILD_BENCH=OFF
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
file(REMOVE_RECURSE ${BINARY})
if(NOT result EQUAL 0)
    message(FATAL_ERROR "The configure of ${SOURCE} failed:\n${errors}")
endif()
message(STATUS "The layout holds.")
