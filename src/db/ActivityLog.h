#pragma once

#include <QString>
#include <optional>

namespace trv {

class Connection;

// The same row on a given connection (inside a caller's transaction);
// throws AppError when it cannot be written.
void InsertAPLog(Connection &conn, const QString &progID, const QString &actionID, const QString &logMsg,
                 const std::optional<QString> &remark = std::nullopt);

// Writes one row of the database activity log (xxAPLOG) on gConn; failures
// go to the error log. Without a remark the Remark column is left out of
// the statement.
void WriteAPLog(const QString &progID, const QString &actionID, const QString &logMsg,
                const std::optional<QString> &remark = std::nullopt);

} // namespace trv
