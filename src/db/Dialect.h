#pragma once

#include <QString>

namespace trv {

class Connection;

// The dialect of the shared database's kind, set when the connection opens.
inline QString gDBType;     // "MS_SQL", "ORACLE", "PG_SQL", "ACCESS", "SQL_DB" or "SQLITE"
inline QString gDBNow;      // the server's current date and time
inline QString gDateQuot = QStringLiteral("'");  // "'" or "#", or "TO_DATE" for the function form
inline QString gNewRNoSQL;  // the identity value inserted last, as column NewRNo

// The dialect key of a connection: "POSTGRE" when the string names
// PostgreSQL (from its second character on), else the first seven
// characters of the provider name in upper case.
QString DialectKey(const QString &provider, const QString &connectionString);

// Sets gDBType, gDBNow, gDateQuot and gNewRNoSQL from a dialect key.
void ApplyDialect(const QString &key);

// Sets the dialect from a connection (gConn when none is given), or from
// `kind` when given. The embedded database speaks its own dialect whatever
// provider name led to it.
void SetDBType(Connection *connection = nullptr, const QString &kind = QString());

// True when the dialect in force is PostgreSQL's (the server folds unquoted
// names to lower case and compares text with regard to case).
bool DialectIsPostgreSQL();

} // namespace trv
