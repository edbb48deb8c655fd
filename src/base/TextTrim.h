#pragma once

#include <QString>

namespace trv {

// The text without the blanks (U+0020 only) at its two ends; tabs, line
// breaks and other white space stay. The literal and date rules trim so.
QString TrimBlanks(const QString &s);

} // namespace trv
