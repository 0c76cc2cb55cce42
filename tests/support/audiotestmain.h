// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A test main for programs that open audio devices: the test runs with its
// application object in a scope of its own, then the process ends without Qt
// Multimedia's exit-time teardown of its PulseAudio connection (see audioexit.h).
#include "platform/voice/audio/audioexit.h"

#include <QTest>

#define ZW_AUDIO_TEST_MAIN_WITH(AppType, TestObject)                                                                   \
    int main(int argc, char *argv[])                                                                                   \
    {                                                                                                                  \
        int result = 0;                                                                                                \
        {                                                                                                              \
            AppType app(argc, argv);                                                                                   \
            TestObject test;                                                                                           \
            QTEST_SET_MAIN_SOURCE_PATH                                                                                 \
            result = QTest::qExec(&test, argc, argv);                                                                  \
        }                                                                                                              \
        exitWithoutAudioTeardown(result);                                                                              \
    }

#define ZW_AUDIO_TEST_MAIN(TestObject) ZW_AUDIO_TEST_MAIN_WITH(QCoreApplication, TestObject)
