/*
 * Reads and writes system parameters in the xxPARAM table through the shared connection, and at
 * start-up loads them into program globals. Each query is built in the global gSQL, so every call
 * overwrites the previous statement text. PostgreSQL gets upper-cased comparisons and its own
 * ALTER syntax. InitQM5 runs after the connection is open; any exception ends it early with an
 * error box and skips the table upkeep at its end.
 */
#include "suite/Params.h"

#include "config/Globals.h"
#include "config/Ports.h"
#include "config/SettingsStore.h"
#include "db/Connection.h"
#include "db/Dialect.h"
#include "db/Literals.h"
#include "base/UserSeam.h"
#include "base/AppError.h"
#include "log/ErrorLog.h"

#include <QDate>
#include <QDir>

namespace trv {
namespace {

const QString kCrLf = QStringLiteral("\r\n");

// Throwing when there is no connection lets every caller's catch block treat a missing connection
// like a failing query.
Connection &Conn()
{
    if (!gConn)
        throw AppError(ErrNo::ObjectRequired, QStringLiteral("Object required"));
    return *gConn;
}

// A NULL field reads as an empty string, so callers only need one emptiness test.
QString Text(const Recordset &rs, const QString &field)
{
    const QVariant v = rs.value(field);
    return v.isNull() ? QString() : v.toString();
}

// Runs a statement and ignores whatever goes wrong.
bool TryExecute(const QString &sql)
{
    try {
        Conn().execute(sql).close();
        return true;
    } catch (...) {
        return false;
    }
}

// Widens MatType to 20 characters, then adds oldvipno only when vippointi exists (first probe
// succeeds) but lacks that column (second probe fails). "Where 1 <> 1" returns no rows, so the
// probes only test that the table and column exist. Every failure is ignored.
void TableUpkeep()
{
    const bool pg = DialectIsPostgreSQL();
    TryExecute(pg ? QStringLiteral("Alter Table MATLIST Alter Column MatType TYPE Varchar(20) ")
                  : QStringLiteral("Alter Table MATLIST Alter Column MatType NVarchar(20) NULL "));
    if (TryExecute(QStringLiteral("Select * from vippointi ") + QStringLiteral(" Where 1 <> 1 "))
        && !TryExecute(QStringLiteral("Select oldvipno from vippointi ") + QStringLiteral(" Where 1 <> 1 "))) {
        TryExecute(pg ? QStringLiteral("ALTER TABLE vippointi ADD COLUMN oldvipno varchar(15) NULL")
                      : QStringLiteral("ALTER TABLE VIPPointI ADD OldVIPNo nvarChar(15) NULL "));
    }
}

} // namespace

// Returns true only when a row exists and its value is non-empty. With no row, value is left
// untouched; an empty or NULL value clears it but still returns false. Errors are only logged,
// never shown.
bool getParamValue(const QString &paramID, QString &value)
{
    try {
        gSQL = QStringLiteral("Select * ") + QStringLiteral(" from xxPARAM");
        if (DialectIsPostgreSQL())
            gSQL += QStringLiteral(" WHERE upper(ParamID) = ") + QuotStr(paramID.toUpper());
        else
            gSQL += QStringLiteral(" WHERE ParamID = ") + QuotStr(paramID);
        Recordset rs = Conn().execute(gSQL);
        bool found = false;
        if (!rs.eof()) {
            value = Text(rs, QStringLiteral("ParamValue"));
            found = !value.isEmpty();
        }
        rs.close();
        return found;
    } catch (...) {
        ErrLog(QStringLiteral("getParamValue"));
    }
    return false;
}

// Updates first; when no row was affected the parameter is inserted instead, and an insert that
// affects no row throws AppError. gDBNow is spliced into the SQL as text.
void StoreParamValue(Connection &conn, const QString &paramID, const QString &value)
{
    gSQL = QStringLiteral("Update xxPARAM ") + QStringLiteral(" Set ParamValue = ") + QuotStr(value)
        + QStringLiteral(" , UpdDate = ") + gDBNow + QStringLiteral(" WHERE ParamID = ") + QuotStr(paramID);
    qint64 affected = 0;
    conn.execute(gSQL, &affected);
    if (affected >= 1)
        return;
    gSQL = QStringLiteral("INSERT INTO xxPARAM (ParamID, ParamValue, FileDate) ") + QStringLiteral(" VALUES ( ")
        + QuotStr(paramID) + QStringLiteral(" , ") + QuotStr(value) + QStringLiteral(" , ") + gDBNow
        + QStringLiteral(")");
    conn.execute(gSQL, &affected);
    if (affected < 1)
        throw AppError(ErrNo::InvalidCall, QStringLiteral("系統參數 %1 沒有寫入").arg(paramID));
}

// Same store, but errors are shown through ErrMsg and reported as false.
bool SetParamValue(const QString &paramID, const QString &value)
{
    try {
        StoreParamValue(Conn(), paramID, value);
        return true;
    } catch (...) {
        ErrMsg(QStringLiteral("SetParamValue"));
    }
    return false;
}

void InitQM5()
{
    try {
        // Electronic invoices.
        QString useInvE;
        getParamValue(QStringLiteral("UseInvE"), useInvE);
        // An InvE setting of "Y" or "DT" forces UseInvE to "Y" in the database; this code never
        // sets it back.
        const QString invE = GetSetting(QStringLiteral("QM5"), QStringLiteral("SYS"), QStringLiteral("InvE")).toUpper();
        if ((invE == QLatin1String("Y") || invE == QLatin1String("DT")) && useInvE != QLatin1String("Y"))
            SetParamValue(QStringLiteral("UseInvE"), QStringLiteral("Y"));

        // Customer display.
        gCDType = GetSetting(QStringLiteral("QM5"), QStringLiteral("CD"), QStringLiteral("CDtype")).trimmed();
        gCDPort = GetSetting(QStringLiteral("QM5"), QStringLiteral("CD"), QStringLiteral("CDport")).trimmed();
        // For example, type SCREEN with no port gets port SCREEN and keeps both; type LED8N with
        // no port has its type cleared; port COM1 with no type has its port cleared, so no COM
        // reset follows.
        if (gCDType == QLatin1String("SCREEN"))
            gCDPort = QStringLiteral("SCREEN");
        if (gCDPort.isEmpty())
            gCDType.clear();
        if (gCDType.isEmpty())
            gCDPort.clear();
        // Only COM ports are checked; one that cannot be opened is just logged, while LED8N ports
        // are reset with "2400" and others with the default call.
        if (gCDPort.startsWith(QLatin1String("COM"))) {
            if (!CanOpenPort(gCDPort))
                WriteLog(QStringLiteral("CD連接埠:") + gCDPort + QStringLiteral("無法開啟"));
            else if (gCDType == QLatin1String("LED8N"))
                ResetComPort(gCDPort, QStringLiteral("2400"));
            else
                ResetComPort(gCDPort);
        }

        // Business date.
        if (!getParamValue(QStringLiteral("OPDATE"), gOPDate))
            gOPDate.clear();
        // A valid stored date is rewritten in StoredDate form in memory only; a missing or invalid
        // one becomes today, is saved back and the user is told.
        if (IsDate(gOPDate)) {
            gOPDate = StoredDate(ToDate(gOPDate)->date());
        } else {
            gOPDate = StoredDate(QDate::currentDate());
            SetParamValue(QStringLiteral("OPDATE"), gOPDate);
            gMsg = QStringLiteral("營業日期設定錯誤") + kCrLf + QStringLiteral("重設為: ") + gOPDate;
            MsgBox(gMsg, MsgButtons::OK, MsgIcon::Exclamation);
        }

        // Store id.
        if (!getParamValue(QStringLiteral("StoreID"), gStoreID))
            gStoreID = gCustName;

        // Workstation id.
        if (GetSetting(QStringLiteral("QM5"), QStringLiteral("SYS"), QStringLiteral("POSID")).isEmpty())
            SaveSetting(QStringLiteral("QM5"), QStringLiteral("SYS"), QStringLiteral("POSID"), QStringLiteral("WS01"));

        // Logo.
        QString logo;
        // The logo lives in DAT beside the program folder; cleanPath folds the "..".
        if (getParamValue(QStringLiteral("LogoFile"), logo))
            gLogoFile = QDir::cleanPath(ProgramFolder() + QStringLiteral("/../DAT/") + logo);

        // Pay type of the stored-value card.
        gSQL = QStringLiteral(" Select * From xxCode ")
            + (DialectIsPostgreSQL() ? QStringLiteral(" WHERE upper(CodeType) = 'PAYTYPE' ")
                                                   : QStringLiteral(" WHERE CodeType = 'PayType' "))
            + QStringLiteral(" And Dscp = '悠遊卡' ");
        QString payCode;
        {
            Recordset rs = Conn().execute(gSQL);
            if (!rs.eof())
                payCode = Text(rs, QStringLiteral("Code"));
            rs.close();
        }
        static const QStringList allowed = {QString(), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                                            QStringLiteral("4")};
        // An empty code, which is also what a missing row gives, is accepted, so only a code
        // outside 1 to 4 raises the notice.
        if (!allowed.contains(payCode))
            Notice(QStringLiteral("悠遊卡付款別設定錯誤!") + kCrLf + QStringLiteral("需設為1/2/3/4(主要付款別)"));

        QString natec;
        getParamValue(QStringLiteral("UseNatecCard"), natec);
        // Empty becomes "N" and other values are upper-cased; "FLM" only raises a notice and is
        // kept.
        gUseNatecCard = natec.isEmpty() ? QStringLiteral("N") : natec.toUpper();
        if (gUseNatecCard == QLatin1String("FLM"))
            Notice(QStringLiteral("UseNatecCard參數已不再支援!"));

        if (!getParamValue(QStringLiteral("BakPath"), gBakPath))
            gBakPath = QStringLiteral("C:\\QM58_SD");
    } catch (...) {
        // Returning here skips TableUpkeep, so the upkeep runs only after all parameters loaded.
        ErrMsg(QStringLiteral("fdQM5_InitQM5"));
        return;
    }
    TableUpkeep();
}

} // namespace trv
