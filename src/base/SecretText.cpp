#include "base/SecretText.h"

namespace trv {
namespace {

const QString kMask = QStringLiteral("****");

bool IsWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_';
}

bool IsLineEnd(QChar c)
{
    return c == u'\r' || c == u'\n';
}

bool IsBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

// True when the key that starts at `i` opens a part of a ";"-separated
// string: the nearest ";", "=" or line start before it is a ";".
bool FollowsSemicolon(const QString &t, qsizetype i)
{
    for (qsizetype k = i - 1; k >= 0; --k) {
        const QChar c = t.at(k);
        if (c == u';')
            return true;
        if (c == u'=' || IsLineEnd(c))
            return false;
    }
    return false;
}

// One past the end of the value that starts at `j`, for the key at `i` (see
// the header for the forms of a value).
qsizetype ValueEnd(const QString &t, qsizetype i, qsizetype j)
{
    const qsizetype n = t.size();
    if (j >= n)
        return j;
    const QChar open = t.at(j);
    if (open == u'"' || open == u'\'' || open == u'{') {
        const QChar close = open == u'{' ? QChar(u'}') : open;
        qsizetype k = j + 1;
        while (k < n) {
            const QChar c = t.at(k);
            if (open == u'\'' && c == u'\\') { // libpq: the next character is taken as it is
                k += 2;
                continue;
            }
            if (c == close) {
                if (k + 1 < n && t.at(k + 1) == close) { // doubled: one literal
                    k += 2;
                    continue;
                }
                return k + 1;
            }
            ++k;
        }
        return n; // never closed: the rest of the text
    }
    // A value that reads "****" (then blanks, and a ";" or the end of the
    // line) was masked already; so was one followed by a blank where a blank
    // ends the value.
    const bool afterSemicolon = FollowsSemicolon(t, i);
    if (QStringView(t).mid(j).startsWith(kMask)) {
        const qsizetype k = j + kMask.size();
        qsizetype m = k;
        while (m < n && IsBlank(t.at(m)))
            ++m;
        if (m == n || t.at(m) == u';' || IsLineEnd(t.at(m)) || (!afterSemicolon && m > k))
            return k;
    }
    // Up to the next ";" or the end of the line.
    qsizetype semicolonEnd = j;
    while (semicolonEnd < n && t.at(semicolonEnd) != u';' && !IsLineEnd(t.at(semicolonEnd)))
        ++semicolonEnd;
    if (afterSemicolon)
        return semicolonEnd;
    // Elsewhere (a libpq string, a URI parameter, the start of a text) a ";"
    // may belong to the value, which libpq ends at a blank not escaped by a
    // backslash: the longer of the two.
    qsizetype blankEnd = j;
    while (blankEnd < n && !t.at(blankEnd).isSpace()) {
        if (t.at(blankEnd) == u'\\' && blankEnd + 1 < n && !IsLineEnd(t.at(blankEnd + 1)))
            ++blankEnd;
        ++blankEnd;
    }
    return qMax(semicolonEnd, blankEnd);
}

// The length of the password key at `i` ("password" or "pwd"), or 0.
qsizetype KeyAt(const QString &t, qsizetype i)
{
    if (i > 0 && IsWordChar(t.at(i - 1)))
        return 0;
    const QStringView rest = QStringView(t).mid(i);
    for (QLatin1StringView key : {QLatin1StringView("password"), QLatin1StringView("pwd")}) {
        if (rest.startsWith(key, Qt::CaseInsensitive))
            return key.size();
    }
    return 0;
}

QString MaskKeyValues(const QString &t)
{
    QString out;
    const qsizetype n = t.size();
    qsizetype copied = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = t.at(i);
        if (c != u'p' && c != u'P')
            continue;
        const qsizetype keyLength = KeyAt(t, i);
        if (keyLength == 0)
            continue;
        qsizetype j = i + keyLength;
        while (j < n && IsBlank(t.at(j)))
            ++j;
        if (j >= n || t.at(j) != u'=')
            continue;
        ++j;
        while (j < n && IsBlank(t.at(j)))
            ++j;
        const qsizetype end = ValueEnd(t, i, j);
        if (end > j) {
            out += QStringView(t).mid(copied, j - copied);
            out += kMask;
            copied = end;
        }
        i = end - 1;
    }
    if (copied == 0)
        return t;
    out += QStringView(t).mid(copied);
    return out;
}

QString MaskUriUsers(const QString &t)
{
    QString out;
    qsizetype copied = 0;
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = t.indexOf(QLatin1StringView("postgres"), from, Qt::CaseInsensitive);
        if (at < 0)
            break;
        qsizetype p = at + 8;
        if (QStringView(t).mid(p).startsWith(QLatin1StringView("ql"), Qt::CaseInsensitive))
            p += 2;
        if (!QStringView(t).mid(p).startsWith(QLatin1StringView("://"))) {
            from = at + 1;
            continue;
        }
        p += 3;
        qsizetype lineEnd = p;
        while (lineEnd < t.size() && !IsLineEnd(t.at(lineEnd)))
            ++lineEnd;
        const qsizetype lastAt = t.lastIndexOf(u'@', lineEnd - 1);
        from = p;
        if (lastAt < p)
            continue;
        const qsizetype colon = t.indexOf(u':', p);
        if (colon < 0 || colon >= lastAt) {
            from = lastAt + 1;
            continue;
        }
        if (lastAt > colon + 1) {
            out += QStringView(t).mid(copied, colon + 1 - copied);
            out += kMask;
            copied = lastAt;
        }
        from = lastAt + 1;
    }
    if (copied == 0)
        return t;
    out += QStringView(t).mid(copied);
    return out;
}

} // namespace

QString MaskPasswords(const QString &text)
{
    if (!text.contains(u'=') && !text.contains(QLatin1StringView("://")))
        return text;
    return MaskKeyValues(MaskUriUsers(text));
}

} // namespace trv
