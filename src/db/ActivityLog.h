#pragma once

#include <QString>
#include <optional>

namespace trv {

// Writes one row of the database activity log (xxAPLOG) on gConn; failures
// go to the error log. Without a remark the Remark column is left out of
// the statement.
void WriteAPLog(const QString &progID, const QString &actionID, const QString &logMsg,
                const std::optional<QString> &remark = std::nullopt);

} // namespace trv
