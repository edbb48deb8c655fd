/*
 * Decides whether the signed-on user may run a program and which actions the user's group may take
 * in it. SetRight takes the menu connection string, group and user handed over in the settings
 * store's SYS/ID section and clears them there. It then connects to the menu database and passes
 * the ids to ReadRights. ReadRights first confirms that the user row exists and then reads the
 * group's rights row for the application id and program. Results land in the globals
 * gIDMenuCntStr, gGrpID, gUserID and gRights, and failures come back as false with a message.
 */
#include "suite/Rights.h"

#include "config/SettingsStore.h"
#include "db/Connection.h"
#include "db/ConnectionString.h"
#include "db/Connect.h"
#include "db/RunEnvironment.h"
#include "db/Dialect.h"
#include "db/Literals.h"
#include "base/UserSeam.h"
#include "base/AppError.h"
#include "log/ErrorLog.h"
#include "msgcat/MsgCatalog.h"

namespace trv {
namespace {

// A missing column and a NULL value both give an empty string, so an absent flag equals neither
// "Y" nor "N".
QString Flag(const Recordset &rs, const QString &name)
{
    const int i = rs.fieldIndex(name);
    if (i < 0)
        return {};
    const QVariant v = rs.value(i);
    return v.isNull() ? QString() : v.toString();
}

} // namespace

bool ReadRights(Connection &menu, const QString &userID, const QString &grpID, const QString &apid,
                const QString &progID, UserRights &rights, QString &msg)
{
    msg.clear();
    // Only whether a row exists matters here; none of the user row's columns are read.
    gSQL = QStringLiteral("Select * from ID_User ") + QStringLiteral(" Where UserID = ") + QuotStr(userID);
    Recordset user = menu.execute(gSQL);
    const bool knownUser = !user.eof();
    user.close();
    if (!knownUser) {
        msg = LocalMsg(QStringLiteral("ErrorNoUserRec"));
        return false;
    }

    // The whole statement is upper-cased, quoted values included, so a progID of "qm501" is sent
    // as 'QM501'; the user query above keeps its case.
    gSQL = (QStringLiteral("Select * from ID_Right ") + QStringLiteral(" Where GrpID = ") + QuotStr(grpID)
                         + QStringLiteral(" And APID = ") + QuotStr(apid) + QStringLiteral(" And ProgID = ")
                         + QuotStr(progID))
                            .toUpper();
    Recordset right = menu.execute(gSQL);
    if (right.eof()) {
        right.close();
        msg = LocalMsg(QStringLiteral("ErrorNoRightRec"));
        return false;
    }
    // Only an exact "N" refuses the run; an empty, NULL or other RFlag lets the program start.
    if (Flag(right, QStringLiteral("RFlag")) == QLatin1String("N")) {
        right.close();
        msg = LocalMsg(QStringLiteral("ErrorNoRunRight"));
        return false;
    }
    // Each action needs an exact "Y", so a missing or NULL flag turns that right off even though
    // UserRights starts with every right on.
    const auto allowed = [&](const char *flag) { return Flag(right, QString::fromLatin1(flag)) == QLatin1String("Y"); };
    rights.add = allowed("AFlag");
    rights.del = allowed("DFlag");
    rights.update = allowed("UFlag");
    rights.query = allowed("QFlag");
    rights.print = allowed("PFlag");
    right.close();
    return true;
}

bool SetRight(const QString &progID, QString &msg)
{
    const QString app = QStringLiteral("SYS");
    const QString section = QStringLiteral("ID");
    try {
        msg.clear();
        // The connection string is read before the development check, so gIDMenuCntStr is set on
        // both paths.
        gIDMenuCntStr = GetSetting(app, section, QStringLiteral("IDMENUCNTSTR"));
        if (IsDevRun()) {
            // A development run neither reads nor clears the hand-over, and every right stays at
            // the all-true default.
            gGrpID = gUserID = QStringLiteral("VODUD");
            gRights = UserRights{};
            return true;
        }
        gGrpID = GetSetting(app, section, QStringLiteral("GrpID"));
        gUserID = GetSetting(app, section, QStringLiteral("UserID"));
        // The hand-over serves one start only.
        SaveSetting(app, section, QStringLiteral("IDMENUCNTSTR"), QString());
        SaveSetting(app, section, QStringLiteral("GrpID"), QString());
        SaveSetting(app, section, QStringLiteral("UserID"), QString());

        std::shared_ptr<Connection> menu;
        if (!ConnectADO(gIDMenuCntStr, menu)) {
            // The message shown and returned holds the redacted form of the connection string, not
            // the raw one.
            gMsg = IDMSG(QStringLiteral("Connect_IDMENU_Fail")) + QStringLiteral("\r\n") + ConnectionString::redacted(gIDMenuCntStr);
            MsgBox(gMsg, MsgButtons::OK, MsgIcon::Critical);
            msg = gMsg;
            return false;
        }

        if (!ReadRights(*menu, gUserID, gGrpID, gAPID, progID, gRights, msg))
            return false;
        return true;
    } catch (...) {
        // Any exception, AppError from the menu database included, is reported here and turned
        // into false; msg keeps whatever it held when the throw came.
        ErrMsg(QStringLiteral("SetRight"));
    }
    return false;
}

} // namespace trv
