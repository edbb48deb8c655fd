#include "db/ConnectionText.h"

#include "db/Dialect.h"
#include "log/AppError.h"
#include "log/Cp950.h"


namespace trv {
namespace {

// The character's code in code page 950: one byte, or lead and trail byte
// as one number. Characters below U+0100 count as their own byte, so that a
// scrambled text (which may hold any byte) reads back unchanged.
uint CharCode(QChar c)
{
    if (c.unicode() < 0x100)
        return c.unicode();
    const QByteArray b = EncodeCp950(QString(c));
    if (b.size() == 2)
        return (uint(uchar(b[0])) << 8) | uchar(b[1]);
    return uchar('?');
}

QChar CodeChar(uint code)
{
    if (code < 0x100)
        return QChar(char16_t(code));
    QByteArray b;
    b.append(char(code >> 8));
    b.append(char(code & 0xFF));
    const QString s = DecodeCp950(b);
    return s.size() == 1 ? s.at(0) : QChar(QChar::ReplacementCharacter);
}

} // namespace

QString EncryptText(const QString &text, const QString &key)
{
    if (key.isEmpty())
        throw AppError(ErrNo::InvalidCall, QStringLiteral("Invalid procedure call or argument"));
    QString out;
    out.reserve(text.size());
    qsizetype k = 0;
    for (QChar c : text) {
        out.append(CodeChar(CharCode(c) ^ CharCode(key.at(k))));
        k = (k + 1) % key.size();
    }
    return out;
}

QString WithPasswordPart(const QString &connectionString, const QString &password)
{
    if (connectionString.contains(QLatin1String("Password="), Qt::CaseInsensitive))
        return connectionString;
    // ".Jet." found from the second character on.
    if (connectionString.indexOf(QLatin1String(".Jet."), 0, Qt::CaseInsensitive) >= 1)
        return connectionString + QStringLiteral(";Jet OLEDB:Database Password=") + password + u';';
    return connectionString + QStringLiteral(";Password=") + password + u';';
}

QString DialectKey(const QString &provider, const QString &connectionString)
{
    if (connectionString.indexOf(QLatin1String("PostgreSQL"), 0, Qt::CaseInsensitive) >= 1)
        return QStringLiteral("POSTGRE");
    return provider.left(7).toUpper();
}

void ApplyDialect(const QString &key)
{
    const QString atIdentity = QStringLiteral(" SELECT @@IDENTITY AS 'NewRNo' ");
    const QString lastval = QStringLiteral(" SELECT lastval() AS NewRNo ");
    struct Row {
        const char *key, *type, *now, *quot;
        bool pgIdentity;
    };
    static const Row rows[] = {
        {"SQLOLED", "MS_SQL", "getDate()", "'", false},
        {"MSDAORA", "ORACLE", "SYSDATE", "TO_DATE", false},
        {"MSDASQL", "PG_SQL", "now()", "'", true},
        {"MICROSO", "ACCESS", "now()", "#", false},
        {"POSTGRE", "PG_SQL", "now()", "'", true},
        // The embedded database: its now() and lastval() are the program's
        // own functions, registered on every connection.
        {"SQLITE", "SQLITE", "now()", "'", true},
    };
    for (const Row &r : rows) {
        if (key == QLatin1String(r.key)) {
            gDBType = QString::fromLatin1(r.type);
            gDBNow = QString::fromLatin1(r.now);
            gDateQuot = QString::fromLatin1(r.quot);
            gNewRNoSQL = r.pgIdentity ? lastval : atIdentity;
            return;
        }
    }
    gDBType = QStringLiteral("SQL_DB");
    gDBNow = QStringLiteral("getDate()");
    gDateQuot = QStringLiteral("'");
    gNewRNoSQL = atIdentity;
}

} // namespace trv
