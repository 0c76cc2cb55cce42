// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QtGlobal>

/// The credits document that the about box scrolls, and the check that it is the
/// one the program shipped with.
namespace Credits {

/// The CRC-32 (clsCRC's default algorithm, read as signed) of the shipped
/// data/Credits.rtf. It changes with that file: a test compares the two.
constexpr qint32 ExpectedCrc = qint32(0x61A34A12u);

/// <dataFolder>/Credits.rtf
QString creditsPath(const QString &dataFolder);

/// True when the file exists and the CRC of its whole content is `expected`; a
/// missing, unreadable or empty file is refused.
bool isAcceptable(const QString &path, qint32 expected = ExpectedCrc);

/// The message box shown instead of the about box when the credits are refused:
/// the program, its author and its year.
QString refusalText();

}
