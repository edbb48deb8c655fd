#include "base/NumberForm.h"

#include <QStringList>
#include <charconv>
#include <cmath>
#include <charconv>

namespace trv {
namespace {

// The value's decimal digits with 15 significant digits, without exponent
// and trailing zeros: sign, integer part and fraction part apart.
struct Decimal {
    bool negative = false;
    QString intPart;   // at least "0"
    QString fracPart;  // may be empty
};

Decimal ToDecimal(double value)
{
    Decimal d;
    if (!std::isfinite(value) || value == 0.0) {
        d.intPart = QStringLiteral("0");
        return d;
    }
    // 15 significant digits, written the same whatever the C locale says
    // about decimal separators.
    char buf[64];
    const auto end = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 14).ptr;
    QString s = QString::fromLatin1(buf, end - buf);
    if (s.startsWith(u'-')) {
        d.negative = true;
        s.remove(0, 1);
    }
    const qsizetype e = s.indexOf(u'e');
    const int exponent = s.mid(e + 1).toInt();
    QString digits = s.left(e);
    digits.remove(u'.');  // 15 digits, the first before the point
    const int pointAt = exponent + 1;  // digits before the point
    if (pointAt <= 0) {
        d.intPart = QStringLiteral("0");
        d.fracPart = QString(-pointAt, u'0') + digits;
    } else if (pointAt >= digits.size()) {
        d.intPart = digits + QString(pointAt - digits.size(), u'0');
    } else {
        d.intPart = digits.left(pointAt);
        d.fracPart = digits.mid(pointAt);
    }
    while (d.fracPart.endsWith(u'0'))
        d.fracPart.chop(1);
    return d;
}

// Rounds the fraction to `places` digits, half away from zero.
void RoundHalfAway(Decimal &d, int places)
{
    if (d.fracPart.size() <= places)
        return;
    const bool up = d.fracPart.at(places) >= u'5';
    QString digits = d.intPart + d.fracPart.left(places);
    if (up) {
        qsizetype i = digits.size() - 1;
        while (i >= 0) {
            if (digits.at(i) == u'9') {
                digits[i] = u'0';
                --i;
            } else {
                digits[i] = QChar(digits.at(i).unicode() + 1);
                break;
            }
        }
        if (i < 0)
            digits.prepend(u'1');
    }
    d.intPart = digits.left(digits.size() - places);
    d.fracPart = digits.right(places);
    while (d.fracPart.endsWith(u'0'))
        d.fracPart.chop(1);
}

QString Group(const QString &intPart)
{
    QString out;
    const qsizetype n = intPart.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            out += u',';
        out += intPart.at(i);
    }
    return out;
}

QString Join(const Decimal &d, bool grouped)
{
    const bool zero = d.fracPart.isEmpty() && d.intPart.count(u'0') == d.intPart.size();
    QString out = (d.negative && !zero) ? QStringLiteral("-") : QString();
    out += grouped ? Group(d.intPart) : d.intPart;
    if (!d.fracPart.isEmpty())
        out += u'.' + d.fracPart;
    return out;
}

// The value as a whole number of thousandths when it is exactly the double
// of such a decimal of at most fifteen digits; its fifteen-digit form is
// then that decimal, so it can be written without the general routine.
bool Thousandths(double value, qint64 &m)
{
    if (!(std::fabs(value) < 1e12))
        return false;
    m = std::llround(value * 1000.0);
    return double(m) / 1000.0 == value;
}

QString FromThousandths(qint64 m, bool grouped)
{
    // Written from the last digit back into a buffer, then made a text once.
    char16_t buf[40];
    int pos = 40;
    const bool negative = m < 0;
    const quint64 a = negative ? 0 - quint64(m) : quint64(m);
    quint64 whole = a / 1000;
    if (quint64 frac = a % 1000) {
        int digits = 3;
        for (; frac % 10 == 0; frac /= 10)
            --digits; // no trailing zeros
        for (; digits > 0; --digits, frac /= 10)
            buf[--pos] = char16_t(u'0' + frac % 10);
        buf[--pos] = u'.';
    }
    for (int n = 0; n == 0 || whole != 0; ++n, whole /= 10) {
        if (grouped && n > 0 && n % 3 == 0)
            buf[--pos] = u',';
        buf[--pos] = char16_t(u'0' + whole % 10);
    }
    if (negative)
        buf[--pos] = u'-';
    return QString(reinterpret_cast<const QChar *>(buf + pos), 40 - pos);
}

} // namespace

QString PlainNum(double value)
{
    qint64 m = 0;
    if (Thousandths(value, m))
        return FromThousandths(m, false);
    return Join(ToDecimal(value), false);
}

QString CalcNum(double value)
{
    qint64 m = 0;
    if (Thousandths(value, m))
        return FromThousandths(m, m % 1000 != 0);
    Decimal d = ToDecimal(value);
    if (d.fracPart.isEmpty())
        return Join(d, false);
    RoundHalfAway(d, 3);
    return Join(d, true);
}

QString GroupedInt(double value)
{
    Decimal d = ToDecimal(value);
    RoundHalfAway(d, 0);
    return Join(d, true);
}

namespace {
// Length of the leading decimal number of s from `from` (0 when none).
qsizetype LeadingNumber(const QString &s, qsizetype from)
{
    qsizetype i = from;
    if (i < s.size() && (s.at(i) == u'+' || s.at(i) == u'-'))
        ++i;
    qsizetype digits = 0;
    while (i < s.size() && s.at(i).isDigit() && s.at(i).unicode() < 128) {
        ++i;
        ++digits;
    }
    if (i < s.size() && s.at(i) == u'.') {
        qsizetype j = i + 1, frac = 0;
        while (j < s.size() && s.at(j).isDigit() && s.at(j).unicode() < 128) {
            ++j;
            ++frac;
        }
        if (frac > 0 || digits > 0) {
            i = j;
            digits += frac;
        }
    }
    return digits > 0 ? i - from : 0;
}
} // namespace

namespace {
// ReadNum by the general route: commas removed, then the leading number.
double ReadNumSlow(const QString &text)
{
    QString s = text;
    s.remove(u',');
    qsizetype from = 0;
    while (from < s.size() && (s.at(from) == u' ' || s.at(from) == u'\t'))
        ++from;
    const qsizetype n = LeadingNumber(s, from);
    if (n == 0)
        return 0.0;
    return s.mid(from, n).toDouble();
}
} // namespace

double ReadNum(const QString &text)
{
    // One pass over the text, commas passed over wherever they stand; a
    // number too long for the buffer takes the general route.
    char buf[48];
    int n = 0;
    const QChar *p = text.constData();
    const qsizetype len = text.size();
    qsizetype i = 0;
    while (i < len && (p[i] == u' ' || p[i] == u'\t' || p[i] == u','))
        ++i;
    bool negative = false;
    if (i < len && (p[i] == u'+' || p[i] == u'-')) {
        negative = p[i] == u'-';
        ++i;
    }
    const auto digitsInto = [&](int &count) {
        for (; i < len; ++i) {
            const char16_t c = p[i].unicode();
            if (c == u',')
                continue;
            if (c < u'0' || c > u'9')
                break;
            if (n >= int(sizeof buf) - 2)
                return false;
            buf[n++] = char(c);
            ++count;
        }
        return true;
    };
    int whole = 0, frac = 0;
    if (!digitsInto(whole))
        return ReadNumSlow(text);
    if (i < len && p[i] == u'.') {
        ++i;
        buf[n++] = '.';
        if (!digitsInto(frac))
            return ReadNumSlow(text);
    }
    if (whole + frac == 0)
        return 0.0;
    double value = 0.0;
    const auto r = std::from_chars(buf, buf + n, value);
    if (r.ec != std::errc() || r.ptr != buf + n)
        return ReadNumSlow(text);
    return negative ? -value : value;
}

bool IsNumeric(const QString &text)
{
    QString s = text;
    s.remove(u',');
    s = s.trimmed();
    return !s.isEmpty() && LeadingNumber(s, 0) == s.size();
}

} // namespace trv
