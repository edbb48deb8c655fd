#include "db/Password.h"

#include "base/AppError.h"
#include "base/Cp950.h"
#include "config/Globals.h"
#include "config/IniFile.h"
#include "db/ConnectionString.h"
#include "log/ErrorLog.h"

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
    const QString value = ConnectionString::quoteValue(password);
    if (connectionString.indexOf(QLatin1String(".Jet."), 0, Qt::CaseInsensitive) >= 1)
        return connectionString + QStringLiteral(";Jet OLEDB:Database Password=") + value + u';';
    return connectionString + QStringLiteral(";Password=") + value + u';';
}

QString PasswordKey()
{
    return ReadIni(gIniFile, QStringLiteral("PARAM"), QStringLiteral("PwdKey"));
}

QString Encrypt(const QString &text, const QString &key)
{
    try {
        return EncryptText(text, key);
    } catch (...) {
        ErrMsg(QStringLiteral("Encrypt"));
    }
    return {};
}

} // namespace trv
