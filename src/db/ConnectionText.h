#pragma once

#include <QString>

namespace trv {

// Scrambles or unscrambles a text with a key (exclusive-or of the code page
// 950 character codes, the key repeating). The same call undoes itself.
// Raises AppError on an empty key.
QString EncryptText(const QString &text, const QString &key);

// The stored connection string with the password part appended, unless it
// holds "Password=" already (without regard to case): a Jet string gets
// ";Jet OLEDB:Database Password=...;", every other ";Password=...;".
QString WithPasswordPart(const QString &connectionString, const QString &password);

// The dialect key of a connection: "POSTGRE" when the string names
// PostgreSQL (from its second character on), else the first seven
// characters of the provider name in upper case.
QString DialectKey(const QString &provider, const QString &connectionString);

// Sets gDBType, gDBNow, gDateQuot and gNewRNoSQL from a dialect key.
void ApplyDialect(const QString &key);

} // namespace trv
