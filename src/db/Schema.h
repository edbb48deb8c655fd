#pragma once

#include <QString>
#include <QStringList>

namespace trv {

class Connection;

// Create the tables (and indexes) of the store database, of the menu database
// (ID_User, ID_Right) and of the message catalogue (Msg) on an open SQLite or
// PostgreSQL connection, from the schema scripts kept with the program. Each
// runs as one transaction. Throws AppError.
void CreateStoreSchema(Connection &conn);
void CreateMenuSchema(Connection &conn);
void CreateMsgSchema(Connection &conn);

// The text of a schema script: name "store", "menu" or "msg".
QString SchemaScript(const QString &name, bool postgres);

// The statements of a script, split at semicolons outside string literals,
// quoted names and comments; comment-only pieces are dropped.
QStringList SplitScript(const QString &script);

// Runs the statements of a script one after another.
void ExecuteScript(Connection &conn, const QString &script);

} // namespace trv
