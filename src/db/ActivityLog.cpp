/*
 * Builds one INSERT into xxAPLOG from the current user, the workstation name cut to 20 characters,
 * the program and action ids, the message and an optional remark, with gDBNow as the FileDate
 * value. WriteAPLog runs InsertAPLog on the shared connection and turns every failure into an
 * error-log entry, so its callers never see an exception.
 */
#include "db/ActivityLog.h"

#include "base/AppError.h"
#include "config/Globals.h"
#include "db/Connection.h"
#include "db/Dialect.h"
#include "db/Literals.h"
#include "log/ErrorLog.h"

namespace trv {

void InsertAPLog(Connection &conn, const QString &progID, const QString &actionID, const QString &logMsg,
                 const std::optional<QString> &remark)
{
    // The Remark column and its value are both added only when remark is set, which keeps the
    // column list and the value list the same length.
    gSQL = QStringLiteral("INSERT INTO xxAPLOG ( ") + QStringLiteral(" UserID, ") + QStringLiteral(" LoginWS, ")
            + QStringLiteral(" ProgID, ") + QStringLiteral(" ActionID, ") + QStringLiteral(" LogMsg, ")
            + (remark ? QStringLiteral(" Remark, ") : QString()) + QStringLiteral(" FileDate ")
            + QStringLiteral(" ) VALUES ( ") + QuotStr(gUserID) + QStringLiteral(", ") + QuotStr(gWSName.left(20))
            + QStringLiteral(", ") + QuotStr(progID) + QStringLiteral(", ") + QuotStr(actionID) + QStringLiteral(", ")
            + QuotStr(logMsg) + QStringLiteral(", ")
            + (remark ? QuotStr(*remark) + QStringLiteral(", ") : QString()) + gDBNow + QStringLiteral(") ");
    conn.execute(gSQL);
}

void WriteAPLog(const QString &progID, const QString &actionID, const QString &logMsg,
                const std::optional<QString> &remark)
{
    try {
        // A missing shared connection is raised as an error, so it reaches the same catch and is
        // logged instead of being dereferenced.
        if (!gConn)
            throw AppError(ErrNo::ObjectRequired, QStringLiteral("Object required"));
        InsertAPLog(*gConn, progID, actionID, logMsg, remark);
    } catch (...) {
        ErrLog(QStringLiteral("WriteAPLog"));
    }
}

} // namespace trv
