#pragma once

#include <QString>

namespace trv {

// Plain number form: no grouping, a point for decimals, no trailing zeros,
// up to 15 significant digits (3, 12.5, -0.25, 0).
QString PlainNum(double value);

// The computed cells' form: plain for a whole number, else "#,##0.###"
// (grouped, at most three decimals, the last rounded half away from zero).
QString CalcNum(double value);

// "#,##0": grouped whole number, rounded half away from zero.
QString GroupedInt(double value);

// Reads a cell as a number: thousands separators ignored, the longest
// leading decimal number; empty or non-numeric text reads as 0.
double ReadNum(const QString &text);

// True when the text, without thousands separators and surrounding blanks, is
// one decimal number as a whole.
bool IsNumeric(const QString &text);

} // namespace trv
