#pragma once

#include <QString>

namespace trv {

// Scrambles or unscrambles a text with a key (exclusive-or of the code page
// 950 character codes, the key repeating). The same call undoes itself.
// Raises AppError on an empty key.
QString EncryptText(const QString &text, const QString &key);

// The same, reporting a failure under "Encrypt" and giving the empty text.
QString Encrypt(const QString &text, const QString &key);

// The key with which the suite stores database passwords: the settings
// file's PARAM/PwdKey.
QString PasswordKey();

// The stored connection string with the password part appended, unless it
// holds "Password=" already (without regard to case): a Jet string gets
// ";Jet OLEDB:Database Password=...;", every other ";Password=...;". The
// password is written so that the string reads it back unchanged, quoted
// when it must be (ConnectionString::quoteValue): the password a;b as
// Password="a;b", the password a"; as Password="a"";".
QString WithPasswordPart(const QString &connectionString, const QString &password);

} // namespace trv
