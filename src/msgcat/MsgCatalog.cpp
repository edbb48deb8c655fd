/*
 * Keeps one process-wide message catalogue. InitMsgDB finds the catalogue file, opens a connection
 * to it and prepares a look-up by message id; CloseMsgDB drops both again. LocalMsg and IDMSG go
 * through LookUp, which runs that query, returns the id itself when no row matches and fills up to
 * three placeholders. Both need a successful InitMsgDB first; otherwise LookUp logs under the
 * caller's name and returns empty text.
 */
#include "msgcat/MsgCatalog.h"

#include "config/Globals.h"
#include "config/IniFile.h"
#include "db/Connection.h"
#include "db/Dialect.h"
#include "db/SharedRoutines.h"
#include "base/UserSeam.h"
#include "base/AppError.h"
#include "log/ErrorLog.h"

#include <QDir>
#include <memory>

namespace trv {
namespace {

// Holds the connection together with the query prepared on it, so resetting the struct to a
// default drops both at once.
struct Catalogue {
    std::shared_ptr<Connection> connection;
    PreparedQuery query;
};

// A function-local static created on first use; every function in this file shares this one
// instance.
Catalogue &Cat()
{
    static Catalogue c;
    return c;
}

QString LookUp(const QString &id, const std::optional<QString> &p1, const std::optional<QString> &p2,
               const std::optional<QString> &p3, const QString &name)
{
    try {
        // Without a successful InitMsgDB the query is not valid; the throw is caught below, so the
        // caller gets empty text.
        if (!Cat().query.isValid())
            throw AppError(ErrNo::ObjectRequired, QStringLiteral("Object required"));
        Recordset rs = Cat().query.execute(id);
        // An unknown id comes back as itself, e.g. LocalMsg("E001") gives "E001" when no row has
        // that MsgID.
        if (rs.eof()) {
            rs.close();
            return id;
        }
        const QVariant v = rs.value(QStringLiteral("MsgText"));
        // A null MsgText becomes empty text, so the placeholders then have nothing to replace.
        QString text = v.isNull() ? QString() : v.toString();
        rs.close();
        // The arguments fill in order: a later one counts only when every
        // earlier one is given, so a missing argument leaves the rest alone.
        if (p1) {
            text.replace(QStringLiteral("%%1"), *p1);
            if (p2) {
                text.replace(QStringLiteral("%%2"), *p2);
                if (p3)
                    text.replace(QStringLiteral("%%3"), *p3);
            }
        }
        return text;
    } catch (...) {
        ErrLog(name);
    }
    return {};
}

} // namespace

bool InitMsgDB()
{
    // A catalogue opened earlier does not outlive a failed opening.
    Cat() = Catalogue{};
    try {
        QString file = ReadIni(gIniFile, QStringLiteral("PARAM"), QStringLiteral("IDMSG"));
        if (file.isEmpty())
            file = QStringLiteral("IDMSG.MDB");
        // Backslashes become slashes so the absolute-path check and the joined folder path both
        // see one kind of separator.
        file.replace(u'\\', u'/');
        // A relative name, the default included, is looked for in the program folder, e.g.
        // "IDMSG.MDB" becomes ProgramFolder() + "/IDMSG.MDB".
        const QString path = QDir::isAbsolutePath(file) ? file : ProgramFolder() + u'/' + file;
        if (!IsFile(path)) {
            gMsg = QStringLiteral("Error Open MSGDB") + QStringLiteral(":") + path;
            MsgBox(gMsg, MsgButtons::OK, MsgIcon::Information);
            return false;
        }
        auto connection = std::make_shared<Connection>();
        connection->setConnectionString(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;data source=") + path
                                        + QStringLiteral(";"));
        connection->open();
        connection->setCommandTimeout(5);
        Cat().query = connection->prepare(QStringLiteral("Select * From Msg Where MsgID = ?"), 30);
        // The connection is stored only after open and prepare have succeeded; a throw before this
        // leaves the reset catalogue, and look-ups then fail with "Object required".
        Cat().connection = std::move(connection);
        return true;
    } catch (...) {
        ErrMsg(QStringLiteral("InitMsgDB"));
    }
    return false;
}

void CloseMsgDB()
{
    Cat() = Catalogue{};
}

QString LocalMsg(const QString &id, const std::optional<QString> &p1, const std::optional<QString> &p2,
                 const std::optional<QString> &p3)
{
    return LookUp(id, p1, p2, p3, QStringLiteral("LocalMsg"));
}

QString IDMSG(const QString &id, const std::optional<QString> &p1, const std::optional<QString> &p2,
              const std::optional<QString> &p3)
{
    return LookUp(id, p1, p2, p3, QStringLiteral("IDMSG"));
}

} // namespace trv
