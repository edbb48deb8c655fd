/*
 * Helpers shared by the start-up and rights tests: a connection string to a loopback port where
 * nothing listens, the error and activity logs read back as text, and a SQLite message catalogue.
 * Texts() is the only source for both WriteCatalogue and CatalogueText, so tests compare shown
 * messages with exactly the text that was stored.
 */
#include "StartupFixture.h"

#include "StoreDb.h"
#include "TestEnv.h"
#include "base/Cp950.h"
#include "config/Globals.h"
#include "db/Connection.h"
#include "db/Literals.h"
#include "db/Schema.h"
#include "db/SqliteBackend.h"

#include <QFile>
#include <QTcpServer>

namespace trv::test {
namespace {

const QList<QPair<QString, QString>> &Texts()
{
    static const QList<QPair<QString, QString>> texts = {
        {QStringLiteral("ProgStopRun"), QStringLiteral("程式停止執行")},
        {QStringLiteral("ErrorNoUserRec"), QStringLiteral("查無使用者資料, 請由主選單登入")},
        {QStringLiteral("ErrorNoRightRec"), QStringLiteral("查無本程式的使用權限設定")},
        {QStringLiteral("ErrorNoRunRight"), QStringLiteral("您沒有執行本程式的權限")},
        {QStringLiteral("Connect_IDMENU_Fail"), QStringLiteral("無法連線到主選單資料庫")},
    };
    return texts;
}

} // namespace

QString DeadPgString(const QString &password)
{
    // A port the system just handed out and took back: nobody listens there.
    QTcpServer probe;
    // Port 0 lets the system choose a free port. Closing the probe frees it again, so a connect to
    // it should be refused.
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    // The password is inserted verbatim. For example, M3nu'Pw gives a string ending in
    // Password=M3nu'Pw with no added quoting.
    return QStringLiteral("Provider=PostgreSQL OLE DB Provider;Data Source=127.0.0.1;Port=%1;Location=store;"
                          "User ID=hq;Password=%2")
        .arg(port)
        .arg(password);
}

QString ErrLogText()
{
    // The log files hold CP950 bytes, so they are decoded rather than read as UTF-8.
    return DecodeCp950(ReadBytes(gErrFile));
}

QString ActivityLogText()
{
    return DecodeCp950(ReadBytes(gLogFile));
}

void WriteCatalogue(const QString &path, bool withStop)
{
    // Removing the file first makes each call start from an empty catalogue, not one left by an
    // earlier test.
    QFile::remove(path);
    CreateSQLiteFile(path);
    auto c = OpenDb(QStringLiteral("Provider=SQLite;Data Source=") + path);
    CreateMsgSchema(*c);
    for (const auto &t : Texts()) {
        // Leaving out ProgStopRun lets a test run with that message missing from the catalogue.
        if (!withStop && t.first == QLatin1String("ProgStopRun"))
            continue;
        c->execute(QStringLiteral("INSERT INTO Msg (MsgID, MsgText) VALUES (%1, %2)").arg(QuotStr(t.first), QuotStr(t.second)));
    }
}

QString CatalogueText(const QString &id)
{
    for (const auto &t : Texts())
        if (t.first == id)
            return t.second;
    // An id that is not in Texts() gives an empty string.
    return {};
}

} // namespace trv::test
