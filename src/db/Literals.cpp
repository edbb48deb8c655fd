/*
 * Converts between dates and the text forms the program uses: SQL literals for the current
 * dialect, display forms chosen by gCalendar, and the stored "yyyy/MM/dd" form. ToDate is the
 * single date parser. IsDate, QuotDate and DBDateDisp rely on it, and DBDateSave builds a
 * candidate stored date and accepts it only when IsDate does. QuotDate reads gDateQuot, so the
 * dialect must be set first for its literal to suit the database.
 */
#include "db/Literals.h"

#include "config/Globals.h"
#include "db/Dialect.h"
#include "log/ErrorLog.h"
#include "base/NumberForm.h"
#include "base/TextTrim.h"

#include <QRegularExpression>

namespace trv {
namespace {

QString Two(int n)
{
    return QString::number(n).rightJustified(2, u'0');
}

// Subtracts 1911 and pads to at least two digits: 2024 gives "113", 2010 gives "99".
QString RocYear(int year)
{
    return QString::number(year - 1911).rightJustified(2, u'0');
}

// Formats a date by a pattern of y, m and d runs; other characters stand.
QString FormatPattern(const QDate &d, const QString &form)
{
    QString out;
    qsizetype i = 0;
    // Each run of one letter, ignoring case, is handled as a unit. For 2024-05-07, "yyyy-m-dd"
    // gives "2024-5-07", and "yy" gives "24".
    while (i < form.size()) {
        const QChar c = form.at(i).toLower();
        qsizetype n = 1;
        while (i + n < form.size() && form.at(i + n).toLower() == c)
            ++n;
        if (c == u'y')
            out += n >= 3 ? QString::number(d.year()).rightJustified(4, u'0') : Two(d.year() % 100);
        else if (c == u'm')
            out += n >= 2 ? Two(d.month()) : QString::number(d.month());
        else if (c == u'd')
            out += n >= 2 ? Two(d.day()) : QString::number(d.day());
        else
            out += form.mid(i, n);
        i += n;
    }
    return out;
}

} // namespace

std::optional<QDateTime> ToDate(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QDate:
        if (value.toDate().isValid())
            return QDateTime(value.toDate(), QTime(0, 0));
        return std::nullopt;
    case QMetaType::QDateTime:
        if (value.toDateTime().isValid())
            return value.toDateTime();
        return std::nullopt;
    case QMetaType::QString:
    case QMetaType::QByteArray:
        break;
    default:
        // A number such as 20240501 is not read as a date.
        return std::nullopt; // numbers and everything else are not dates
    }
    // The year has four digits, and the backreference makes both separators match: "2024/05-01"
    // fails. The time and seconds are optional and a fraction is ignored, so "2024/5/1 8:30" gives
    // 08:30:00.
    static const QRegularExpression re(QStringLiteral(
        R"(^\s*(\d{4})([/.\-])(\d{1,2})\2(\d{1,2})(?:[ T]+(\d{1,2}):(\d{1,2})(?::(\d{1,2})(?:\.\d+)?)?)?\s*$)"));
    const QRegularExpressionMatch m = re.match(value.toString());
    if (!m.hasMatch())
        return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(3).toInt(), m.captured(4).toInt());
    // QDate rejects days that do not exist, such as 2024/02/30, and years below 100, such as
    // "0099/01/01", are refused.
    if (!date.isValid() || date.year() < 100)
        return std::nullopt;
    QTime time(0, 0);
    if (m.capturedLength(5) > 0) {
        time = QTime(m.captured(5).toInt(), m.captured(6).toInt(), m.captured(7).toInt());
        // An out-of-range time such as 25:00 makes the whole value not a date.
        if (!time.isValid())
            return std::nullopt;
    }
    return QDateTime(date, time);
}

bool IsDate(const QVariant &value)
{
    return ToDate(value).has_value();
}

QString QuotStr(const QString &value)
{
    QString s = value;
    s.replace(u'\'', QStringLiteral("''"));
    // Single quotes are doubled before trimming, so O'Neil becomes 'O''Neil'.
    return u'\'' + TrimBlanks(s) + u'\'';
}

QString QuotStr(const QVariant &value)
{
    if (value.isNull())
        return QStringLiteral("''");
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return QuotStr(PlainNum(value.toDouble()));
    case QMetaType::QDate:
        // Dates take the stored slash form, so the literal matches what StoredDate writes.
        return QuotStr(value.toDate().toString(QStringLiteral("yyyy/MM/dd")));
    case QMetaType::QDateTime:
        return QuotStr(value.toDateTime().toString(QStringLiteral("yyyy/MM/dd HH:mm:ss")));
    default:
        return QuotStr(value.toString());
    }
}

QString QuotDate(const QVariant &value)
{
    QString out;
    try {
        const auto dt = ToDate(value);
        if (!dt)
            return QStringLiteral("NULL");
        const QString text = dt->toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
        // The Oracle dialect wraps the text in TO_DATE('2024/05/01 00:00:00','YYYY/MM/DD
        // HH24:MI:SS'). The others put gDateQuot on both sides, for example #...# for Access.
        if (gDateQuot == QLatin1String("TO_DATE"))
            out = QStringLiteral("TO_DATE('") + text + QStringLiteral("','YYYY/MM/DD HH24:MI:SS')");
        else
            out = gDateQuot + text + gDateQuot;
    } catch (...) {
        // After an exception the result is the empty text.
        ErrMsg(QStringLiteral("QuotDate"));
    }
    return out;
}

QString DBDateDisp(const QVariant &value, const QString &form)
{
    try {
        const auto dt = ToDate(value);
        if (!dt)
            return {};
        const QDate d = dt->date();
        // An empty form means gCalendar.
        const QString f = form.isEmpty() ? gCalendar : form;
        const QString sep = gDateSep;
        // The fixed forms are checked first. gDateSep is used only by CC/MM/DD, YYYY/MM/DD and
        // YY/MM/DD, while YYYY/MM always uses "/".
        if (f == QLatin1String("CCMMDD"))
            return RocYear(d.year()) + Two(d.month()) + Two(d.day());
        if (f == QLatin1String("YYYY/MM"))
            return QString::number(d.year()).rightJustified(4, u'0') + u'/' + Two(d.month());
        if (f == QLatin1String("YYMMDD"))
            return Two(d.year() % 100) + Two(d.month()) + Two(d.day());
        if (f == QLatin1String("CC/MM/DD"))
            return RocYear(d.year()) + sep + Two(d.month()) + sep + Two(d.day());
        if (f == QLatin1String("YYYY/MM/DD"))
            return QString::number(d.year()).rightJustified(4, u'0') + sep + Two(d.month()) + sep + Two(d.day());
        if (f == QLatin1String("YY/MM/DD"))
            return Two(d.year() % 100) + sep + Two(d.month()) + sep + Two(d.day());
        // Any other form is read as a y/m/d pattern.
        return FormatPattern(d, f);
    } catch (...) {
        ErrMsg(QStringLiteral("DBDateDisp"));
    }
    return {};
}

QString DBDateSave(const QString &text)
{
    try {
        const QString trimmed = TrimBlanks(text);
        if (gCalendar == QLatin1String("CC/MM/DD")) {
            // Two-digit ROC years (up to 99, 2010) and, as DBDateDisp shows
            // every year from 2011 on, three-digit ones (113/05/01).
            const qsizetype yearDigits = text.size() == 8 ? 2 : text.size() == 9 ? 3 : 0;
            if (yearDigits == 0)
                return {};
            bool ok = false;
            const int roc = trimmed.left(yearDigits).trimmed().toInt(&ok);
            if (!ok)
                return {};
            // For example, "113/05/01" gives roc 113, then 2024, then "2024/05/01".
            const QString candidate = QString::number(roc + 1911) + u'/' + trimmed.mid(yearDigits + 1, 2) + u'/'
                + trimmed.mid(yearDigits + 4, 2);
            return IsDate(candidate) ? candidate : QString();
        }
        if (gCalendar == QLatin1String("YYYY/MM/DD")) {
            // Exactly ten characters are required, as in "2024/05/01".
            if (text.size() != 10)
                return {};
            return IsDate(trimmed) ? trimmed : QString();
        }
        // Any other calendar is taken as a two-digit year: "24/05/01" becomes "2024/05/01".
        const QString candidate = QStringLiteral("20") + trimmed;
        return IsDate(candidate) ? candidate : QString();
    } catch (...) {
        ErrMsg(QStringLiteral("DBDateSave"));
    }
    return {};
}

QString StoredDate(const QDate &date)
{
    return date.toString(QStringLiteral("yyyy/MM/dd"));
}

} // namespace trv
