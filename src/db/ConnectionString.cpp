/*
 * Parses OLE DB style "key=value;..." text into an ordered list of key/value pairs, and masks
 * passwords in texts and messages about a connection. The local Split walks the text once and
 * unquotes quoted and braced values. parse runs Split strictly and throws at the first bad part.
 * redactedMessage runs it leniently, so even text that does not parse yields keys and values to
 * mask. Lookups scan the stored pairs without regard to case, and the role accessors try alias
 * keys in a fixed order through firstOf.
 */
#include "db/ConnectionString.h"

#include "db/AdoTypes.h"
#include "base/AppError.h"
#include "base/SecretText.h"

#include <algorithm>

namespace trv {
namespace {

// One part as Split found it. A part with an empty key comes only from lenient splitting, or is
// the bad part that stops a strict split.
struct Part {
    QString key;
    QString value;      // unquoted
    // Both stay -1 for a part that has no "=". valueEnd lies just past the closing quote, or at
    // the ";" or the end of the text.
    qsizetype valueBegin = -1; // where the raw value starts in the text
    qsizetype valueEnd = -1;
};

// Matches "Password" and "PWD" whole, and any key that ends in "Database Password", such as the
// Jet OLEDB form; case is ignored.
bool IsPasswordKey(const QString &key)
{
    return key.compare(QLatin1String("Password"), Qt::CaseInsensitive) == 0
        || key.compare(QLatin1String("PWD"), Qt::CaseInsensitive) == 0
        || key.endsWith(QLatin1String("Database Password"), Qt::CaseInsensitive);
}

// Splits the text into its parts; a part without "=" or an unclosed quote
// makes `ok` false. Blank parts (";;", a trailing ";") are skipped. Read
// `lenient`ly, the text is split to its end all the same: a part without
// "=" (or without a key) is kept as a part without a key, its whole text
// the value, and an unclosed quote holds the rest of the text.
QList<Part> Split(const QString &text, bool &ok, QString &badPart, bool lenient = false)
{
    QList<Part> parts;
    ok = true;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        // Blanks and separators between parts are skipped, so ";;" and leading blanks produce no
        // part.
        while (i < n && (text.at(i).isSpace() || text.at(i) == u';'))
            ++i;
        if (i >= n)
            break;
        const qsizetype keyBegin = i;
        while (i < n && text.at(i) != u'=' && text.at(i) != u';')
            ++i;
        // The key ran into a ";" or the end of the text without an "=". The `if (ok)` test keeps
        // badPart at the first bad part only.
        if (i >= n || text.at(i) != u'=') {
            if (ok)
                badPart = text.mid(keyBegin, i - keyBegin).trimmed();
            ok = false;
            if (!lenient)
                return parts;
            Part bad;
            bad.value = text.mid(keyBegin, i - keyBegin).trimmed();
            parts.append(bad);
            continue;
        }
        Part part;
        part.key = text.mid(keyBegin, i - keyBegin).trimmed();
        ++i; // past '='
        // Only spaces are skipped here; a bare value is trimmed later anyway.
        while (i < n && text.at(i) == u' ')
            ++i;
        part.valueBegin = i;
        const QChar open = i < n ? text.at(i) : QChar();
        if (open == u'"' || open == u'\'' || open == u'{') {
            const QChar close = open == u'{' ? QChar(u'}') : open;
            QString value;
            // Braces stay in the value and quotes do not. For example, Driver={SQL Server} keeps
            // "{SQL Server}", and driver() strips the braces.
            if (open == u'{')
                value += open;
            ++i;
            bool closed = false;
            while (i < n) {
                if (text.at(i) == close) {
                    // A doubled closer inside is one literal character: 'it''s' gives it's, and
                    // "}}" inside braces gives one "}".
                    if (i + 1 < n && text.at(i + 1) == close) { // doubled: one literal
                        value += close;
                        i += 2;
                        continue;
                    }
                    closed = true;
                    ++i;
                    break;
                }
                value += text.at(i++);
            }
            // Without a closer, the value holds the rest of the text. A lenient split keeps that
            // part.
            if (!closed) {
                if (ok)
                    badPart = part.key;
                ok = false;
                if (!lenient)
                    return parts;
            }
            if (open == u'{' && closed)
                value += close;
            part.value = value;
            part.valueEnd = i;
            // Text between the closing quote and the ";" is dropped, so Password="a"b; yields a.
            while (i < n && text.at(i) != u';') // anything after the quote is ignored
                ++i;
        } else {
            while (i < n && text.at(i) != u';')
                ++i;
            part.valueEnd = i;
            part.value = text.mid(part.valueBegin, i - part.valueBegin).trimmed();
        }
        // A part such as "=x" has an empty key and counts as bad.
        if (part.key.isEmpty()) {
            if (ok)
                badPart = text.mid(keyBegin, i - keyBegin).trimmed();
            ok = false;
            if (!lenient)
                return parts;
        }
        parts.append(part);
    }
    return parts;
}

} // namespace

ConnectionString ConnectionString::parse(const QString &text)
{
    // Blank text is checked here because Split returns no parts and ok true for it.
    if (text.trimmed().isEmpty())
        throw AppError(DbErr::InvalidArgument, QStringLiteral("The connection string is empty."));
    bool ok = false;
    QString badPart;
    const QList<Part> parts = Split(text, ok, badPart);
    // The bad part is quoted only when it is not a password key and the masked text still shows
    // it. For example, an unclosed Password="abc makes badPart "Password", and the message shows
    // "****".
    if (!ok)
        throw AppError(DbErr::InvalidArgument,
                       QStringLiteral("The connection string is not of the form key=value;...: \"%1\".")
                           .arg(IsPasswordKey(badPart) || !MaskPasswords(text).contains(badPart)
                                    ? QStringLiteral("****")
                                    : badPart));
    ConnectionString cs;
    cs.m_text = text;
    for (const Part &p : parts)
        cs.m_items.append({p.key, p.value});
    return cs;
}

QString ConnectionString::value(const QString &key) const
{
    // The scan runs backwards so that a repeated key gives its last value: "Server=a;Server=b"
    // gives "b".
    for (qsizetype i = m_items.size() - 1; i >= 0; --i) {
        if (m_items.at(i).first.compare(key, Qt::CaseInsensitive) == 0)
            return m_items.at(i).second;
    }
    return {};
}

bool ConnectionString::contains(const QString &key) const
{
    for (const auto &item : m_items) {
        if (item.first.compare(key, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QString ConnectionString::firstOf(const QStringList &keys) const
{
    // The order of the keys list is the priority, not their order in the text: "Server=a;Data
    // Source=b" gives dataSource() "b".
    for (const QString &key : keys) {
        if (contains(key))
            return value(key);
    }
    return {};
}

QString ConnectionString::dataSource() const
{
    return firstOf({QStringLiteral("Data Source"), QStringLiteral("Server"), QStringLiteral("Host")});
}

QString ConnectionString::database() const
{
    return firstOf({QStringLiteral("Initial Catalog"), QStringLiteral("Location"), QStringLiteral("Database")});
}

QString ConnectionString::user() const
{
    return firstOf({QStringLiteral("User ID"), QStringLiteral("UID"), QStringLiteral("User")});
}

QString ConnectionString::password() const
{
    return firstOf({QStringLiteral("Password"), QStringLiteral("PWD")});
}

QString ConnectionString::driver() const
{
    QString d = value(QStringLiteral("Driver"));
    if (d.startsWith(u'{') && d.endsWith(u'}'))
        d = d.mid(1, d.size() - 2);
    return d.trimmed();
}

QString ConnectionString::quoteValue(const QString &value)
{
    // A value may stand bare when it has no ";", no blank at either end and no opening quote or
    // brace. A quote or brace later in the value is harmless because Split only checks the first
    // character.
    const bool bare = !value.contains(u';')
        && (value.isEmpty()
            || (!value.front().isSpace() && !value.back().isSpace() && value.front() != u'"'
                && value.front() != u'\'' && value.front() != u'{'));
    if (bare)
        return value;
    QString inner = value;
    // Only double quotes are doubled, since the value is wrapped in double quotes: x"y;z becomes
    // "x""y;z".
    inner.replace(u'"', QStringLiteral("\"\""));
    return u'"' + inner + u'"';
}

QString ConnectionString::redacted(const QString &text)
{
    return MaskPasswords(text);
}

QString ConnectionString::redactedMessage(const QString &connectionText, const QString &message)
{
    QString out = message;
    bool ok = false;
    QString badPart;
    QStringList pieces; // the keys and values as the text gives them
    // The split runs leniently, and ok and badPart are ignored, so every key and value found goes
    // into pieces.
    for (const Part &p : Split(connectionText, ok, badPart, true))
        pieces << p.key << p.value;
    // Longer pieces first, so that a short one never cuts into a longer one.
    std::sort(pieces.begin(), pieces.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
    const QString shown = MaskPasswords(connectionText);
    for (const QString &piece : std::as_const(pieces)) {
        // Pieces the masked text still shows are left alone. Pieces it hides, such as a password,
        // are replaced wherever the message quotes them.
        if (!piece.isEmpty() && !shown.contains(piece))
            out.replace(piece, QStringLiteral("****"));
    }
    // The message is masked once more to cover key=value text that it quotes in full.
    return MaskPasswords(out);
}

} // namespace trv
