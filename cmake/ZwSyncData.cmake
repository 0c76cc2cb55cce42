# cmake -DSOURCE=<data folder> -DDESTINATION=<program folder> -DMANIFEST=<file> -P ZwSyncData.cmake
#
# Brings the runtime data into the program folder: a file is copied only when it
# differs, and a file copied by an earlier run whose source is gone is removed.
# The manifest lists what the last run copied, so nothing else in the program
# folder (history, user files, logs) is ever touched.
cmake_policy(VERSION 3.25)
file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${SOURCE}" "${SOURCE}/*")
# data/README.md describes the folder for developers; it is no runtime data.
list(FILTER files EXCLUDE REGEX "^README\\.md$")
foreach(file IN LISTS files)
    get_filename_component(folder "${DESTINATION}/${file}" DIRECTORY)
    file(MAKE_DIRECTORY "${folder}")
    file(COPY_FILE "${SOURCE}/${file}" "${DESTINATION}/${file}" ONLY_IF_DIFFERENT)
endforeach()
if(EXISTS "${MANIFEST}")
    file(STRINGS "${MANIFEST}" previous)
    foreach(file IN LISTS previous)
        if(NOT file IN_LIST files)
            file(REMOVE "${DESTINATION}/${file}")
        endif()
    endforeach()
endif()
list(JOIN files "\n" text)
file(WRITE "${MANIFEST}" "${text}\n")
