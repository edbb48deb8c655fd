#include "StartupFixture.h"

#include "TestEnv.h"
#include "config/Globals.h"
#include "db/Literals.h"
#include "db/Schema.h"
#include "db/SqliteBackend.h"
#include "base/Cp950.h"

#include <QFile>
#include <QTcpServer>
#include <QtTest>

namespace trv::test {
namespace {

void CreateSchema(Connection &conn, const QString &schema)
{
    if (schema == QLatin1String("store"))
        CreateStoreSchema(conn);
    else if (schema == QLatin1String("menu"))
        CreateMenuSchema(conn);
    else if (schema == QLatin1String("msg"))
        CreateMsgSchema(conn);
}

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

QString FreshDatabase(const QString &engine, const QString &folder, const QString &name, const QString &schema)
{
    QString text;
    if (engine == QLatin1String("sqlite")) {
        const QString file = folder + u'/' + name + QStringLiteral(".db");
        QFile::remove(file);
        CreateSQLiteFile(file);
        text = QStringLiteral("Provider=SQLite;Data Source=") + file;
    } else {
        const QString database = QStringLiteral("trv518_") + name.toLower();
        CreatePgDatabase(database);
        text = PgDatabaseString(database);
    }
    if (!schema.isEmpty())
        CreateSchema(*OpenDb(text), schema);
    return text;
}

std::shared_ptr<Connection> OpenDb(const QString &connectionString)
{
    auto c = std::make_shared<Connection>();
    c->setConnectionString(connectionString);
    c->open();
    return c;
}

QVariant Scalar(Connection &conn, const QString &sql)
{
    Recordset rs = conn.execute(sql);
    if (rs.eof())
        return {};
    return rs.value(0);
}

QString DeadPgString(const QString &password)
{
    // A port the system just handed out and took back: nobody listens there.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("Provider=PostgreSQL OLE DB Provider;Data Source=127.0.0.1;Port=%1;Location=store;"
                          "User ID=hq;Password=%2")
        .arg(port)
        .arg(password);
}

QString ErrLogText()
{
    return DecodeCp950(ReadBytes(gErrFile));
}

QString ActivityLogText()
{
    return DecodeCp950(ReadBytes(gLogFile));
}

void EngineRows()
{
    QTest::addColumn<QString>("engine");
    QTest::newRow("sqlite") << QStringLiteral("sqlite");
    QTest::newRow("postgresql") << QStringLiteral("postgresql");
}

void WriteCatalogue(const QString &path, bool withStop)
{
    QFile::remove(path);
    CreateSQLiteFile(path);
    auto c = OpenDb(QStringLiteral("Provider=SQLite;Data Source=") + path);
    CreateMsgSchema(*c);
    for (const auto &t : Texts()) {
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
    return {};
}

} // namespace trv::test
