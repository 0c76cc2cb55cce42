// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

/// Every size shown to a user: up to 1024 bytes "n Byte", above 1048576 bytes the
/// size in MB, otherwise in KB, both rounded to two decimals (halves to even) and
/// written in their shortest form with the default locale's decimal separator:
/// 1536 gives "1,5 KB" in German, 1025 gives "1 KB". 64 bits, so files of 2 GiB and
/// more are shown too.
QString formatSize(qint64 bytes);

/// numerator / denominator (denominator > 0, numerator >= 0) rounded to two decimals,
/// halves to even, written in the same shortest form: the numbers of formatSize and
/// of the server's traffic rates.
QString formatQuotient(qint64 numerator, qint64 denominator);
