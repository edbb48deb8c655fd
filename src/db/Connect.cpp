/*
 * Opens the program's shared connection gConn. ConnectADO makes a fresh Connection for each
 * attempt with a 9-second connection timeout and pauses retryWaitSeconds between attempts.
 * InitGCNT takes the connection string from the settings file in a development run, and otherwise
 * from the settings keyed by the application id. When that string lacks a password part, InitGCNT
 * adds the stored password encrypted, and after a success it calls SetDBType. A failure comes back
 * as a ConnectOutcome that says what the user is told.
 */
#include "db/Connect.h"

#include "base/AppError.h"
#include "config/Globals.h"
#include "config/IniFile.h"
#include "config/SettingsStore.h"
#include "db/Connection.h"
#include "db/ConnectionString.h"
#include "db/Dialect.h"
#include "db/Password.h"
#include "db/RunEnvironment.h"
#include "db/SharedRoutines.h"
#include "log/ErrorLog.h"

namespace trv {

namespace {
const QString kCrLf = QStringLiteral("\r\n");
// Shared by every ConnectADO call; SetConnectRetryWait replaces it and returns the old value so
// the caller can put it back.
double retryWaitSeconds = 1.0;

ConnectOutcome Connected()
{
    ConnectOutcome outcome;
    outcome.result = ConnectOutcome::Result::Connected;
    return outcome;
}

ConnectOutcome Refused(const QString &text, MsgIcon icon)
{
    ConnectOutcome outcome;
    outcome.result = ConnectOutcome::Result::Refused;
    outcome.text = text;
    outcome.icon = icon;
    return outcome;
}
} // namespace

double SetConnectRetryWait(double seconds)
{
    const double before = retryWaitSeconds;
    retryWaitSeconds = seconds;
    return before;
}

bool ConnectADO(const QString &connectionString, std::shared_ptr<Connection> &connection, int timeout)
{
    int retries = 0;
    for (;;) {
        try {
            // A new Connection on each attempt, so one left half-opened by a failed try is dropped
            // when the shared_ptr is reassigned.
            connection = std::make_shared<Connection>();
            connection->setConnectionString(connectionString);
            connection->setConnectionTimeout(9);
            connection->setCommandTimeout(timeout);
            connection->open();
            return true;
        } catch (...) {
            CaptureCurrentError();
            // retries runs 0 to 3. The first three failures wait and try again; the fourth goes to
            // the error log and returns false, four attempts in all.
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

ConnectOutcome InitGCNT(const QString &apid, int timeout)
{
    try {
        if (IsDevRun()) {
            gCntStr = ReadIni(gIniFile, QStringLiteral("PARAM"), QStringLiteral("GCNT"));
            if (!ConnectADO(gCntStr, gConn))
                return Refused(QStringLiteral("連線失敗!") + kCrLf + ConnectionString::redacted(gCntStr), MsgIcon::None);
            SetDBType();
            gAPID = QStringLiteral("QM");
            return Connected();
        }

        gAPID = apid.isEmpty() ? GetSetting(QStringLiteral("SYS"), QStringLiteral("ID"), QStringLiteral("APID")) : apid;
        gCntStr = GetSetting(QStringLiteral("VO_DUD"), QStringLiteral("ADOCntStr"), gAPID);
        const QString stored = GetSetting(QStringLiteral("VO_DUD"), QStringLiteral("DBPWD"), gAPID);

        if (gCntStr.isEmpty()) {
            gMsg = QStringLiteral("未設定連線字串!") + kCrLf + QStringLiteral("請系統管理人員檢查主選單系統設定");
            return Refused(gMsg, MsgIcon::Critical);
        }
        if (!gCntStr.contains(QLatin1String("Password="), Qt::CaseInsensitive)) {
            // An empty stored password needs no key to read.
            gCntStr = WithPasswordPart(gCntStr, stored.isEmpty() ? QString() : Encrypt(stored, PasswordKey()));
        }

        if (ConnectADO(gCntStr, gConn, timeout)) {
            SetDBType();
            return Connected();
        }
        // When the network still answers, the user sees the masked connection string; when it does
        // not, the user is told the line is down, through the notice window (asNotice).
        if (IsNetworkAlive()) {
            gMsg = QStringLiteral("連線失敗!") + kCrLf + ConnectionString::redacted(gCntStr) + kCrLf;
            return Refused(gMsg, MsgIcon::Critical);
        }
        gMsg = QStringLiteral("連線失敗!") + kCrLf + QStringLiteral("[原因]網路已斷線, 請檢查集線器/路由器!!");
        ConnectOutcome down = Refused(gMsg, MsgIcon::None);
        down.asNotice = true;
        return down;
    } catch (...) {
        ErrMsg(QStringLiteral("basADODB_InitGCNT"));
    }
    // Reached only after ErrMsg has reported an exception; the default outcome is Failed, so
    // start-up goes on.
    return {};
}

} // namespace trv
