#pragma once
// The display patterns of numbers in the lists ("#,##0.00", "###0.000" ...).

#include <QString>

namespace veltrane::framework {

// A number written by a display pattern: digits "0" (always written) and "#" (written when they
// count) before and after the point, "," among the digits before it for thousands separators;
// text before and after the digits stays as it is. "#,##0.00" writes 1234.5 as "1,234.50".
QString FormatFloat(const QString& pattern, double value);

}  // namespace veltrane::framework
