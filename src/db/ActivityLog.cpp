#include "db/ActivityLog.h"

#include "base/AppError.h"
#include "config/Globals.h"
#include "db/Connection.h"
#include "db/Dialect.h"
#include "db/Literals.h"
#include "log/ErrorLog.h"

namespace trv {

void WriteAPLog(const QString &progID, const QString &actionID, const QString &logMsg,
                const std::optional<QString> &remark)
{
    try {
        gSQL = QStringLiteral("INSERT INTO xxAPLOG ( ") + QStringLiteral(" UserID, ") + QStringLiteral(" LoginWS, ")
            + QStringLiteral(" ProgID, ") + QStringLiteral(" ActionID, ") + QStringLiteral(" LogMsg, ")
            + (remark ? QStringLiteral(" Remark, ") : QString()) + QStringLiteral(" FileDate ")
            + QStringLiteral(" ) VALUES ( ") + QuotStr(gUserID) + QStringLiteral(", ") + QuotStr(gWSName.left(20))
            + QStringLiteral(", ") + QuotStr(progID) + QStringLiteral(", ") + QuotStr(actionID) + QStringLiteral(", ")
            + QuotStr(logMsg) + QStringLiteral(", ")
            + (remark ? QuotStr(*remark) + QStringLiteral(", ") : QString()) + gDBNow + QStringLiteral(") ");
        if (!gConn)
            throw AppError(ErrNo::ObjectRequired, QStringLiteral("Object required"));
        gConn->execute(gSQL);
    } catch (...) {
        ErrLog(QStringLiteral("WriteAPLog"));
    }
}

} // namespace trv
