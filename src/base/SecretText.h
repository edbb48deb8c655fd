#pragma once

#include <QString>

namespace trv {

// The text with every database password in it replaced by "****", for
// whatever the program shows or logs. It finds the password in each form
// the database layer takes or its drivers write back:
//
// - a key "Password" or "PWD" (any letter case, also "Jet OLEDB:Database
//   Password") followed by "=", blanks allowed around it, as in an OLE DB or
//   ODBC connection string, a libpq keyword string ("password=... "), or a
//   URI parameter ("?password=..."). The whole value is masked: one in double
//   quotes up to the closing quote (a doubled quote inside stands for one),
//   one in single quotes likewise (a doubled quote, or a backslash before
//   any character, inside), one in braces up to the closing brace (doubled
//   inside). A quote that is never closed masks the rest of the text. An
//   unquoted value runs to the next ";" or the end of the line; where the
//   key does not open a ";"-separated part (in a libpq string, a URI
//   parameter, at the start of a text) it runs at least to the next blank
//   that no backslash escapes, since there a ";" may belong to the password.
//   An empty value stays empty.
// - a "postgresql://" or "postgres://" URI with a password in its user part
//   ("postgresql://user:password@host/db"): everything between the colon
//   after the user and the last "@" of that line.
//
// Where a text can be read two ways the mask takes the longer reading, so it
// may hide more than the password: in "host=h password=x dbname=d" it also
// covers " dbname=d" (in an OLE DB string the blank could belong to the
// password). A value that reads "****" is taken as masked already, so that
// masking a masked text changes nothing.
QString MaskPasswords(const QString &text);

} // namespace trv
