# zwaudiorig: both ends of the private PulseAudio rig, for the audio tests and benchmarks.
if(NOT TARGET zwaudiorig)
    add_library(zwaudiorig STATIC
        ${PROJECT_SOURCE_DIR}/tests/support/audiorig.cpp
        ${PROJECT_SOURCE_DIR}/tests/support/audiorig.h
        ${PROJECT_SOURCE_DIR}/tests/support/tonesignal.h
        ${PROJECT_SOURCE_DIR}/tests/support/audiotestmain.h)
    target_link_libraries(zwaudiorig PUBLIC Qt6::Core)
endif()
