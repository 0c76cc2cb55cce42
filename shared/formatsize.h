#pragma once

#include <QString>

/// Every size shown to a user: up to 1024 bytes "n Byte", above 1048576 bytes the
/// size in MB, otherwise in KB, both rounded to two decimals (halves to even) and
/// written in their shortest form with the default locale's decimal separator:
/// 1536 gives "1,5 KB" in German, 1025 gives "1 KB".
QString formatSize(qint32 bytes);
