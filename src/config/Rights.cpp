/*
 * Decides whether the user handed over through the settings store may run the program named by
 * progID, and trims the window to the rights found. SetRight reads the menu connection string,
 * group and user from the settings store, blanks them there, then checks the user row and the
 * group's rights row in the menu database. Flag reads one column of the current row as text, and
 * Hide hides a named child widget. The results land in the shared globals gUserID, gGrpID,
 * gIDMenuCntStr and gRights, which the rest of the program reads after this call.
 */
#include "config/Rights.h"

#include "config/SettingsStore.h"
#include "db/Connection.h"
#include "db/ConnectionString.h"
#include "db/ConnectionText.h"
#include "db/Dialect.h"
#include "db/Literals.h"
#include "db/basADODB.h"
#include "dialogs/UserSeam.h"
#include "log/AppError.h"
#include "log/ErrorLog.h"
#include "msgcat/MsgCatalog.h"

#include <QWidget>

namespace trv {
namespace {

// Gives the text of the named column in the current row. It is empty when the row has no such
// column or its value is null, so a missing flag compares unequal to both Y and N.
QString Flag(const Recordset &rs, const QString &name)
{
    const int i = rs.fieldIndex(name);
    if (i < 0)
        return {};
    const QVariant v = rs.value(i);
    return v.isNull() ? QString() : v.toString();
}

// Hides the child widget with that object name, if the window has one. Any exception is swallowed,
// so one odd widget does not abort the rights check.
void Hide(QWidget *window, const char *name)
{
    try {
        if (QWidget *w = window->findChild<QWidget *>(QString::fromLatin1(name)))
            w->setVisible(false);
    } catch (...) {
    }
}

} // namespace

bool SetRight(const QString &progID, QString &msg, QWidget *window)
{
    const QString app = QStringLiteral("SYS");
    const QString section = QStringLiteral("ID");
    try {
        msg.clear();
        // This is read before the development-run check, so a development run also gets the menu
        // connection string.
        gIDMenuCntStr = GetSetting(app, section, QStringLiteral("IDMENUCNTSTR"));
        // A development run skips the hand-over and the database: it sets a fixed user and group
        // and resets every right to its default of true. The stored values are left as they are.
        if (IsDevRun()) {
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
        // On failure the message box is shown here, and the same text is also returned in msg. The
        // connection string appears in redacted form.
        if (!ConnectADO(gIDMenuCntStr, menu)) {
            gMsg = IDMSG(QStringLiteral("Connect_IDMENU_Fail")) + QStringLiteral("\r\n") + ConnectionString::redacted(gIDMenuCntStr);
            MsgBox(gMsg, MsgButtons::OK, MsgIcon::Critical);
            msg = gMsg;
            return false;
        }

        gSQL = QStringLiteral("Select * from ID_User ") + QStringLiteral(" Where UserID = ") + QuotStr(gUserID);
        Recordset user = menu->execute(gSQL);
        // Only whether a user row exists matters; none of its columns are read.
        const bool knownUser = !user.eof();
        user.close();
        if (!knownUser) {
            msg = LocalMsg(QStringLiteral("ErrorNoUserRec"));
            return false;
        }

        // The whole statement is upper-cased, values included, so the group, application and
        // program ids are sent in upper case.
        gSQL = (QStringLiteral("Select * from ID_Right ") + QStringLiteral(" Where GrpID = ") + QuotStr(gGrpID)
                + QStringLiteral(" And APID = ") + QuotStr(gAPID) + QStringLiteral(" And ProgID = ") + QuotStr(progID))
                   .toUpper();
        Recordset right = menu->execute(gSQL);
        if (right.eof()) {
            right.close();
            msg = LocalMsg(QStringLiteral("ErrorNoRightRec"));
            return false;
        }
        // Only an explicit N refuses the run; an empty, null or missing RFlag lets it through.
        if (Flag(right, QStringLiteral("RFlag")) == QLatin1String("N")) {
            right.close();
            msg = LocalMsg(QStringLiteral("ErrorNoRunRight"));
            return false;
        }
        // These flags work the other way round: only an exact Y grants the right. For example, an
        // AFlag of lower-case y, or a null one, gives add = false.
        const auto allowed = [&](const char *flag) { return Flag(right, QString::fromLatin1(flag)) == QLatin1String("Y"); };
        gRights.add = allowed("AFlag");
        gRights.del = allowed("DFlag");
        gRights.update = allowed("UFlag");
        gRights.query = allowed("QFlag");
        gRights.print = allowed("PFlag");
        right.close();

        // With no window, the rights are only recorded in gRights. The query right also governs
        // the browse button.
        if (window) {
            if (!gRights.add)
                Hide(window, "cmdAddNew");
            if (!gRights.query) {
                Hide(window, "cmdQuery");
                Hide(window, "cmdBrowse");
            }
            if (!gRights.update)
                Hide(window, "cmdUpdate");
            if (!gRights.del)
                Hide(window, "cmdDelete");
            if (!gRights.print)
                Hide(window, "cmdPrint");
        }
        return true;
    } catch (...) {
        ErrMsg(QStringLiteral("SetRight"));
    }
    return false;
}

} // namespace trv
