#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <optional>

namespace trv {

// The date test: a date value, or a text that reads as a real calendar date
// in year/month/day order ("/", "-" or "." between the parts, a four-digit
// year, an optional time of day). Numbers are not dates.
bool IsDate(const QVariant &value);
std::optional<QDateTime> ToDate(const QVariant &value);

// An SQL text literal: quotes doubled, blanks around trimmed, in single quotes.
QString QuotStr(const QVariant &value);
QString QuotStr(const QString &value);

// An SQL date-time literal for the current database kind (gDateQuot), or NULL.
QString QuotDate(const QVariant &value);

// The display form of a date (form defaults to gCalendar); empty when the
// value is not a date.
QString DBDateDisp(const QVariant &value, const QString &form = QString());

// The stored form "YYYY/MM/DD" of a date typed in the gCalendar form, or the
// empty text.
QString DBDateSave(const QString &text);

// The stored form "YYYY/MM/DD" of a date.
QString StoredDate(const QDate &date);

} // namespace trv
