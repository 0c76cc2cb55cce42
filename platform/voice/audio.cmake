# The audio side of zwvoice: codec, jitter buffer, engine and devices.
target_sources(zwvoice PRIVATE
    audiolevels.cpp audiolevels.h
    voiceconfig.cpp voiceconfig.h
    voicepacket.h
    voiceactivity.cpp voiceactivity.h
    opusencoder.cpp opusencoder.h
    opusdecoder.cpp opusdecoder.h
    jitterbuffer.cpp jitterbuffer.h
    remotetalker.cpp remotetalker.h
    audioengine.cpp audioengine.h
)
target_sources(zwvoice PRIVATE
    audioerror.h
    audiodevices.cpp audiodevices.h
    audioworker.cpp audioworker.h
    voiceaudio.cpp voiceaudio.h
)
