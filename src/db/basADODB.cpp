/*
 * Opens the program's shared database connection at startup and writes the activity log. InitGCNT
 * chooses the connection string, either from the settings file in a development run or from the
 * settings stored under the application ID. When the string has no password part, it adds one
 * built from the stored password. It then connects through ConnectADO, which retries, and calls
 * SetDBType. The globals it fills, such as gConn, gCntStr and gAPID, are used across the program.
 * WriteAPLog relies on gConn and on gDBNow, which SetDBType sets, so it is meant to run only after
 * a successful InitGCNT.
 */
#include "db/basADODB.h"

#include "config/Globals.h"
#include "config/IniFile.h"
#include "config/Rights.h"
#include "config/SettingsStore.h"
#include "db/Connection.h"
#include "db/ConnectionString.h"
#include "db/ConnectionText.h"
#include "db/Dialect.h"
#include "db/Literals.h"
#include "db/SharedRoutines.h"
#include "dialogs/UserSeam.h"
#include "dialogs/frmSure.h"
#include "log/AppError.h"
#include "log/ErrorLog.h"

#include <QNetworkInterface>

namespace trv {

namespace {
const QString kCrLf = QStringLiteral("\r\n");
// Every ConnectADO call waits this long between attempts; only SetConnectRetryWait changes it.
double retryWaitSeconds = 1.0;
}

double SetConnectRetryWait(double seconds)
{
    // The earlier wait is returned so that a caller can restore it afterwards.
    const double before = retryWaitSeconds;
    retryWaitSeconds = seconds;
    return before;
}

bool IsDevRun()
{
#ifdef TRV518_DEVELOPMENT
    return true;
#else
    return false;
#endif
}

bool IsNetworkAlive()
{
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &i : interfaces) {
        const auto f = i.flags();
        // Loopback is ignored, and the interface must be both up and running, so an enabled
        // adapter with no link does not count.
        if ((f & QNetworkInterface::IsUp) && (f & QNetworkInterface::IsRunning) && !(f & QNetworkInterface::IsLoopBack))
            return true;
    }
    return false;
}

QString PasswordKey()
{
    return ReadIni(gIniFile, QStringLiteral("PARAM"), QStringLiteral("PwdKey"));
}

QString Encrypt(const QString &text, const QString &key)
{
    try {
        return EncryptText(text, key);
    } catch (...) {
        ErrMsg(QStringLiteral("Encrypt"));
    }
    return {};
}

bool ConnectADO(const QString &connectionString, std::shared_ptr<Connection> &connection, int timeout)
{
    // Counts the failures after the first one. Attempt four fails while retries is already 3, so
    // there are four attempts and three waits before giving up.
    int retries = 0;
    for (;;) {
        try {
            // Each attempt builds a fresh Connection rather than reopening the one that failed.
            connection = std::make_shared<Connection>();
            connection->setConnectionString(connectionString);
            connection->setConnectionTimeout(9);
            connection->setCommandTimeout(timeout);
            connection->open();
            return true;
        } catch (...) {
            CaptureCurrentError();
            if (retries < 3) {
                ++retries;
                WriteLog(QStringLiteral("Retry count = ") + QString::number(retries));
                Delay(retryWaitSeconds);
                continue;
            }
            // The record names the connection, with its passwords masked.
            ErrLog(QStringLiteral("ConnectADO:") + ConnectionString::redacted(connectionString));
            return false;
        }
    }
}

void SetDBType(Connection *connection, const QString &kind)
{
    try {
        // The shared connection stands in when none is given.
        Connection *c = connection ? connection : gConn.get();
        // When there is neither a connection nor a kind, the AppError is caught below and reported
        // through ErrMsg.
        if (!c && kind.isEmpty())
            throw AppError(ErrNo::ObjectRequired, QStringLiteral("Object required"));
        QString key;
        if (c) {
            // The embedded database speaks its own dialect whatever provider
            // name led to it.
            key = c->engine() == Engine::SQLite ? QStringLiteral("SQLITE")
                                                : DialectKey(c->provider(), c->connectionString());
        }
        // An explicit kind overrides the key taken from the connection.
        if (!kind.isEmpty())
            key = kind;
        ApplyDialect(key);
    } catch (...) {
        ErrMsg(QStringLiteral("basADODB_SetDBType"));
    }
}

bool InitGCNT(const QString &apid, int timeout)
{
    try {
        if (IsDevRun()) {
            // A development run takes the string exactly as the settings file holds it: no
            // timeout, no password handling, and the fixed application ID "QM".
            gCntStr = ReadIni(gIniFile, QStringLiteral("PARAM"), QStringLiteral("GCNT"));
            if (!ConnectADO(gCntStr, gConn)) {
                MsgBox(QStringLiteral("連線失敗!") + kCrLf + ConnectionString::redacted(gCntStr), MsgButtons::OK, MsgIcon::None);
                EndProgram(0);
                return false;
            }
            SetDBType();
            gAPID = QStringLiteral("QM");
            return true;
        }

        // The caller's ID wins; an empty one is read from the stored system settings.
        gAPID = apid.isEmpty() ? GetSetting(QStringLiteral("SYS"), QStringLiteral("ID"), QStringLiteral("APID")) : apid;
        gCntStr = GetSetting(QStringLiteral("VO_DUD"), QStringLiteral("ADOCntStr"), gAPID);
        const QString stored = GetSetting(QStringLiteral("VO_DUD"), QStringLiteral("DBPWD"), gAPID);

        if (gCntStr.isEmpty()) {
            gMsg = QStringLiteral("未設定連線字串!") + kCrLf + QStringLiteral("請系統管理人員檢查主選單系統設定");
            MsgBox(gMsg, MsgButtons::OK, MsgIcon::Critical);
            EndProgram(0);
            return false;
        }
        // The check ignores case. A string that already has "Password=" keeps it untouched.
        if (!gCntStr.contains(QLatin1String("Password="), Qt::CaseInsensitive)) {
            // An empty stored password needs no key to read.
            gCntStr = WithPasswordPart(gCntStr, stored.isEmpty() ? QString() : Encrypt(stored, PasswordKey()));
        }

        if (ConnectADO(gCntStr, gConn, timeout)) {
            SetDBType();
            return true;
        }
        // Network status chooses the message: a reachable network shows the masked connection
        // string, while no network asks the user to check the hub or router.
        if (IsNetworkAlive()) {
            gMsg = QStringLiteral("連線失敗!") + kCrLf + ConnectionString::redacted(gCntStr) + kCrLf;
            MsgBox(gMsg, MsgButtons::OK, MsgIcon::Critical);
        } else {
            gMsg = QStringLiteral("連線失敗!") + kCrLf + QStringLiteral("[原因]網路已斷線, 請檢查集線器/路由器!!");
            frmSure sure;
            sure.SHOWMSG(gMsg, QString(), QStringLiteral("N"), nullptr, QStringLiteral("確定"), QStringLiteral("取消"), false);
        }
        EndProgram(0);
        return false;
    } catch (...) {
        ErrMsg(QStringLiteral("basADODB_InitGCNT"));
    }
    return false;
}

void WriteAPLog(const QString &progID, const QString &actionID, const QString &logMsg,
                const std::optional<QString> &remark)
{
    try {
        // The Remark name and its value are added together or not at all, so the column and value
        // counts always match. FileDate takes gDBNow as it stands, without QuotStr.
        gSQL = QStringLiteral("INSERT INTO xxAPLOG ( ") + QStringLiteral(" UserID, ") + QStringLiteral(" LoginWS, ")
            + QStringLiteral(" ProgID, ") + QStringLiteral(" ActionID, ") + QStringLiteral(" LogMsg, ")
            + (remark ? QStringLiteral(" Remark, ") : QString()) + QStringLiteral(" FileDate ")
            + QStringLiteral(" ) VALUES ( ") + QuotStr(gUserID) + QStringLiteral(", ") + QuotStr(gWSName.left(20))
            + QStringLiteral(", ") + QuotStr(progID) + QStringLiteral(", ") + QuotStr(actionID) + QStringLiteral(", ")
            + QuotStr(logMsg) + QStringLiteral(", ")
            + (remark ? QuotStr(*remark) + QStringLiteral(", ") : QString()) + gDBNow + QStringLiteral(") ");
        // gSQL already holds the statement when the connection is missing, and the error log
        // records only the routine name.
        if (!gConn)
            throw AppError(ErrNo::ObjectRequired, QStringLiteral("Object required"));
        gConn->execute(gSQL);
    } catch (...) {
        ErrLog(QStringLiteral("WriteAPLog"));
    }
}

} // namespace trv
