#pragma once

#include <QString>

namespace trv {

// The dialect of the shared database's kind, set when the connection opens.
inline QString gCntStr;     // connection string, password part included
inline QString gAPID;       // application id
inline QString gDBType;     // "MS_SQL", "ORACLE", "PG_SQL", "ACCESS", "SQL_DB" or "SQLITE"
inline QString gDBNow;      // the server's current date and time
inline QString gDateQuot;   // "'" or "#", or "TO_DATE" for the function form
inline QString gNewRNoSQL;  // the identity value inserted last, as column NewRNo

// Texts in which a routine builds its statement or message just before use.
inline QString gSQL;
inline QString gMsg;

} // namespace trv
