// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCommandLineOption>
#include <QList>
#include <QString>

/// The German --help and --version texts of our programs. Qt's own parser help is
/// English and its --version names no licence, so every program prints these.
namespace CommandLineHelp {

/// "Aufruf: <program> <usage>", the description, then each option with its value
/// name and description, aligned; ends with a line break.
QString helpText(const QString &program, const QString &usage, const QString &description,
                 const QList<QCommandLineOption> &options);

/// "<program> <version of this build>", the copyright line and the licence; ends
/// with a line break.
QString versionText(const QString &program);

/// The two options every program has: -h/--help and --version.
QCommandLineOption helpOption();
QCommandLineOption versionOption();

enum class Request { None, Help, Version };

/// Help when argv holds --help or -h before a "--", else Version for --version:
/// checked before an application object exists, so the answer needs no display.
Request requestIn(int argc, char **argv);

} // namespace CommandLineHelp
