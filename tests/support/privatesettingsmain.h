// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A test main whose settings (ours and Qt's own) live in a folder of this run
// only, set before anything reads them, so the user's settings are never touched.
#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

#define ZW_TEST_MAIN_WITH_PRIVATE_SETTINGS(TestObject)                                                                 \
    int main(int argc, char *argv[])                                                                                   \
    {                                                                                                                  \
        QTemporaryDir config;                                                                                          \
        qputenv("XDG_CONFIG_HOME", config.path().toUtf8());                                                            \
        qputenv("XDG_CACHE_HOME", (config.path() + QStringLiteral("/cache")).toUtf8());                                \
        QApplication app(argc, argv);                                                                                  \
        TestObject test;                                                                                               \
        return QTest::qExec(&test, argc, argv);                                                                        \
    }
