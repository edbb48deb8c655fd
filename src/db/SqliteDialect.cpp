/*
 * Supports the SQLite engine in two ways: it rewrites Left( and Right( calls to the registered
 * Left_ and Right_ names, and it reads, keys and compares stored date texts for the date
 * collation. ParseDate is the one general date reader, and both ReadStoredDate and StoredDateKey
 * use it. PlainShape and PlainStoredKey are a fast path for the exact stored forms, so the common
 * case needs no full parse. CompareStoredDates first tries that fast path, then falls back to
 * 19-byte keys, and compares any text that does not read as a date by its raw bytes.
 */
#include "db/SqliteDialect.h"

#include <cstring>

namespace trv {
namespace {

// Letters, digits, underscore and dollar all count as one word, so a name such as xleft( is taken
// whole and is not rewritten.
bool IsNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'$';
}

// Fields that the text does not supply stay zero, so a date with no time reads as midnight.
struct DateParts {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Reads 1 to `maxDigits` digits at `i` (at least `minDigits`).
bool ReadNumber(QByteArrayView s, qsizetype &i, int minDigits, int maxDigits, int &out)
{
    // The index always moves past the digits read and out is always set, even when too few digits
    // were found. For example, "2024/" read with 4 and 4 gives 2024 and leaves i at the slash.
    int n = 0;
    int value = 0;
    while (i < s.size() && n < maxDigits && IsDigit(s[i])) {
        value = value * 10 + (s[i] - '0');
        ++i;
        ++n;
    }
    out = value;
    return n >= minDigits;
}

int DaysInMonth(int year, int month)
{
    // Month must be 1 to 12. ParseDate checks this before calling, through the short-circuit ||.
    // The leap rule is the Gregorian one: 1900 has 28 days in February and 2000 has 29.
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0))
        return 29;
    return days[month - 1];
}

bool ParseDate(QByteArrayView s, DateParts &p)
{
    qsizetype i = 0;
    qsizetype end = s.size();
    // Leading and trailing blanks are skipped. The view keeps its leading blanks, and i simply
    // starts after them.
    while (i < end && s[i] == ' ')
        ++i;
    while (end > i && s[end - 1] == ' ')
        --end;
    s = s.first(end);
    if (!ReadNumber(s, i, 4, 4, p.year) || i >= s.size())
        return false;
    // The first separator is remembered so that the second must match it: "2024/01-05" is
    // rejected.
    const char sep = s[i];
    if (sep != '/' && sep != '-')
        return false;
    ++i;
    if (!ReadNumber(s, i, 1, 2, p.month) || i >= s.size() || s[i] != sep)
        return false;
    ++i;
    if (!ReadNumber(s, i, 1, 2, p.day))
        return false;
    if (p.month < 1 || p.month > 12 || p.day < 1 || p.day > DaysInMonth(p.year, p.month) || p.year < 1)
        return false;
    // A text with only a date ends here, with its time left at 00:00:00.
    if (i == s.size())
        return true;
    if (s[i] != ' ' && s[i] != 'T')
        return false;
    // Any run of blanks and T's may separate the date from the time, so "2024-01-05T 08:30" reads.
    while (i < s.size() && (s[i] == ' ' || s[i] == 'T'))
        ++i;
    if (!ReadNumber(s, i, 1, 2, p.hour) || i >= s.size() || s[i] != ':')
        return false;
    ++i;
    if (!ReadNumber(s, i, 1, 2, p.minute))
        return false;
    if (i < s.size() && s[i] == ':') {
        ++i;
        if (!ReadNumber(s, i, 1, 2, p.second))
            return false;
        // Fraction digits are skipped and not kept; a dot with no digits after it fails.
        if (i < s.size() && s[i] == '.') {
            ++i;
            const qsizetype start = i;
            while (i < s.size() && IsDigit(s[i]))
                ++i;
            if (i == start)
                return false;
        }
    }
    // The whole text must be used up; only the time fields still need a range check here.
    return i == s.size() && p.hour < 24 && p.minute < 60 && p.second < 60;
}

int TwoDigits(const char *s)
{
    // This assumes two ASCII digits; PlainShape checks them before any caller gets here.
    return (s[0] - '0') * 10 + (s[1] - '0');
}

// True for "dddd/dd/dd" or "dddd/dd/dd dd:dd:dd" (a date or not): such a
// text is its own key when it is a date and is compared as it stands when
// it is not, so two of the same length compare byte by byte either way.
bool PlainShape(QByteArrayView s)
{
    const qsizetype n = s.size();
    // The size test runs first, so s[4] and s[7] are never read past the end.
    if ((n != 10 && n != 19) || s[4] != '/' || s[7] != '/')
        return false;
    for (int i : {0, 1, 2, 3, 5, 6, 8, 9}) {
        if (!IsDigit(s[i]))
            return false;
    }
    if (n == 10)
        return true;
    if (s[10] != ' ' || s[13] != ':' || s[16] != ':')
        return false;
    for (int i : {11, 12, 14, 15, 17, 18}) {
        if (!IsDigit(s[i]))
            return false;
    }
    return true;
}

// The key of a valid date written exactly as the program stores it.
bool PlainStoredKey(QByteArrayView s, char key[19])
{
    if (!PlainShape(s))
        return false;
    // The year is built from two digit pairs: "2024" gives 20 * 100 + 24.
    const int year = TwoDigits(s.data()) * 100 + TwoDigits(s.data() + 2);
    const int month = TwoDigits(s.data() + 5);
    const int day = TwoDigits(s.data() + 8);
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
        return false;
    if (s.size() == 19) {
        if (TwoDigits(s.data() + 11) >= 24 || TwoDigits(s.data() + 14) >= 60 || TwoDigits(s.data() + 17) >= 60)
            return false;
        std::memcpy(key, s.data(), 19);
        return true;
    }
    std::memcpy(key, s.data(), 10);
    // A bare date gets a midnight time, so it keys equal to the same day written with 00:00:00.
    std::memcpy(key + 10, " 00:00:00", 9);
    return true;
}

void Put(char *out, int value, int digits)
{
    // The digits are written right to left with zero padding, so Put(out, 7, 2) gives "07".
    for (int k = digits - 1; k >= 0; --k) {
        out[k] = char('0' + value % 10);
        value /= 10;
    }
}

} // namespace

QString TranslateLeftRight(const QString &sql)
{
    // The translation is a single left-to-right pass. Quoted and commented spans are skipped
    // whole, so a "left(" inside them is never touched.
    QString out;
    out.reserve(sql.size() + 8);
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = sql.at(i);
        // String literals, quoted names and comments are copied as they are.
        if (c == u'\'' || c == u'"' || c == u'`' || c == u'[') {
            // A bracketed name ends at the first "]". Other quotes treat a doubled quote as text,
            // and an unclosed quote copies everything to the end.
            const QChar close = c == u'[' ? QChar(u']') : c;
            qsizetype j = i + 1;
            while (j < n) {
                if (sql.at(j) == close) {
                    if (close != u']' && j + 1 < n && sql.at(j + 1) == close) {
                        j += 2; // a doubled quote stays inside
                        continue;
                    }
                    ++j;
                    break;
                }
                ++j;
            }
            out += QStringView(sql).mid(i, j - i);
            i = j;
            continue;
        }
        if (c == u'-' && i + 1 < n && sql.at(i + 1) == u'-') {
            // The comment runs up to the newline, and the newline itself is copied as an ordinary
            // character on the next step.
            qsizetype j = sql.indexOf(u'\n', i);
            j = j < 0 ? n : j;
            out += QStringView(sql).mid(i, j - i);
            i = j;
            continue;
        }
        if (c == u'/' && i + 1 < n && sql.at(i + 1) == u'*') {
            // An unclosed block comment takes the rest of the statement.
            qsizetype j = sql.indexOf(QLatin1String("*/"), i + 2);
            j = j < 0 ? n : j + 2;
            out += QStringView(sql).mid(i, j - i);
            i = j;
            continue;
        }
        if (IsNameChar(c)) {
            qsizetype j = i;
            while (j < n && IsNameChar(sql.at(j)))
                ++j;
            const QStringView word = QStringView(sql).mid(i, j - i);
            out += word;
            if (word.compare(QLatin1String("left"), Qt::CaseInsensitive) == 0
                || word.compare(QLatin1String("right"), Qt::CaseInsensitive) == 0) {
                // Blanks are looked past but stay where they are. The underscore joins the word
                // itself, so "LEFT (a, 1)" becomes "LEFT_ (a, 1)", while "LEFT JOIN" has no
                // parenthesis and stays unchanged.
                qsizetype k = j;
                while (k < n && sql.at(k).isSpace())
                    ++k;
                if (k < n && sql.at(k) == u'(')
                    out += u'_';
            }
            i = j;
            continue;
        }
        out += c;
        ++i;
    }
    return out;
}

std::optional<QDateTime> ReadStoredDate(QByteArrayView text)
{
    DateParts p;
    if (!ParseDate(text, p))
        return std::nullopt;
    // Any fraction of a second has already been dropped by ParseDate.
    return QDateTime(QDate(p.year, p.month, p.day), QTime(p.hour, p.minute, p.second));
}

bool PlainStoredDateKey(QByteArrayView text, char key[19])
{
    return PlainStoredKey(text, key);
}

bool StoredDateKey(QByteArrayView text, char key[19])
{
    // Range conditions on date columns compare the stored forms by the
    // million: "YYYY/MM/DD" and "YYYY/MM/DD HH:MM:SS" are their own key.
    if (PlainStoredKey(text, key))
        return true;
    DateParts p;
    // Other forms are normalised; for example, "2024-1-5 8:30" gives "2024/01/05 08:30:00".
    if (!ParseDate(text, p))
        return false;
    Put(key, p.year, 4);
    key[4] = '/';
    Put(key + 5, p.month, 2);
    key[7] = '/';
    Put(key + 8, p.day, 2);
    key[10] = ' ';
    Put(key + 11, p.hour, 2);
    key[13] = ':';
    Put(key + 14, p.minute, 2);
    key[16] = ':';
    Put(key + 17, p.second, 2);
    return true;
}

int CompareStoredDates(QByteArrayView a, QByteArrayView b)
{
    // Range conditions on date columns compare stored forms by the million.
    if (a.size() == b.size() && PlainShape(a) && PlainShape(b))
        return std::memcmp(a.data(), b.data(), size_t(a.size()));
    char keyA[19];
    char keyB[19];
    // A side that does not read as a date keeps its own bytes, so a date and a non-date compare as
    // a 19-byte key against the raw text.
    if (StoredDateKey(a, keyA))
        a = QByteArrayView(keyA, 19);
    if (StoredDateKey(b, keyB))
        b = QByteArrayView(keyB, 19);
    // When the common part is equal, the shorter text sorts first: "2024/01" comes before
    // "2024/01/05".
    const qsizetype common = qMin(a.size(), b.size());
    const int c = common > 0 ? std::memcmp(a.data(), b.data(), size_t(common)) : 0;
    if (c != 0)
        return c;
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

QString StoredNow()
{
    // This uses the machine's local time, not UTC.
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
}

} // namespace trv
