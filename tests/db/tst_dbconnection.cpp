// Connection strings, engine choice, failures on opening, and the SQLite
// pieces that stand in for what SQLite lacks.
#include "support/TestEnv.h"
#include "db/AdoTypes.h"
#include "db/Connection.h"
#include "db/ConnectionString.h"
#include "db/QtSqlBackend.h"
#include "db/Schema.h"
#include "db/SqliteBackend.h"
#include "db/SqliteDialect.h"
#include "base/AppError.h"

#include <QFile>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

using namespace trv;

Q_DECLARE_METATYPE(trv::Engine)

class tst_dbconnection : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void parse_data();
    void parse();
    void redacted_data();
    void redacted();
    void redactedMessage_data();
    void redactedMessage();
    void odbcText_data();
    void odbcText();
    void postgresDriverStringOpensThroughLibpq();
    void badConnection_data();
    void badConnection();
    void translateLeftRight_data();
    void translateLeftRight();
    void dateCollation_data();
    void dateCollation();
    void storedDateValue_data();
    void storedDateValue();
    void sqliteDialect();
    void lockedFileWaitsForCommandTimeout();
    void closeEndsStreamsAndPreparedQueries();
    void schemaScriptsSplit();

private:
    QTemporaryDir m_dir;
    QString sqliteFile(const QString &name);
};

void tst_dbconnection::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // A private ODBC set-up: no DSN, and a driver list without the
    // communication log that the system's writes to /tmp.
    QFile ini(m_dir.filePath(QStringLiteral("odbcinst.ini")));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write("[PostgreSQL Unicode]\nDriver=psqlodbcw.so\n");
    ini.close();
    qputenv("ODBCSYSINI", m_dir.path().toLocal8Bit());
    qputenv("ODBCINI", m_dir.filePath(QStringLiteral("odbc.user.ini")).toLocal8Bit());
}

QString tst_dbconnection::sqliteFile(const QString &name)
{
    const QString path = m_dir.filePath(name);
    QFile::remove(path);
    CreateSQLiteFile(path);
    return path;
}

void tst_dbconnection::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<Engine>("engine");
    QTest::addColumn<QString>("provider");
    QTest::addColumn<QString>("dataSource");
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");

    QTest::newRow("embedded") << "Provider=SQLite;Data Source=/srv/store.db" << Engine::SQLite << "SQLite"
                              << "/srv/store.db" << "" << "" << "";
    QTest::newRow("catalogue, keys in any case") << "Provider=Microsoft.Jet.OLEDB.4.0;data source=/bin/IDMSG.MDB;"
                                                 << Engine::SQLite << "Microsoft.Jet.OLEDB.4.0" << "/bin/IDMSG.MDB"
                                                 << "" << "" << "";
    QTest::newRow("postgresql provider") << "Provider=PostgreSQL OLE DB Provider;Data Source=127.0.0.1;Port=5432;"
                                            "Location=store;User ID=hq;Password=\"se;cr\"\"et\""
                                         << Engine::PostgreSQL << "PostgreSQL OLE DB Provider" << "127.0.0.1"
                                         << "store" << "hq" << "se;cr\"et";
    QTest::newRow("odbc postgresql driver") << "provider=msdasql;DRIVER={PostgreSQL Unicode};SERVER=db1;DATABASE=st;UID=u;PWD=p"
                                            << Engine::PostgreSQL << "msdasql" << "db1" << "st" << "u" << "p";
    QTest::newRow("odbc dsn") << "Provider=MSDASQL;Data Source=StoreDsn;User=u" << Engine::Odbc << "MSDASQL"
                              << "StoreDsn" << "" << "u" << "";
    QTest::newRow("sql server") << "Provider=SQLOLEDB.1;Server=srv;Initial Catalog=hq;User ID=sa;Password=x"
                                << Engine::Odbc << "SQLOLEDB.1" << "srv" << "hq" << "sa" << "x";
    QTest::newRow("oracle") << "Provider=MSDAORA;Data Source=tns;User ID=u;Password=p" << Engine::Odbc << "MSDAORA"
                            << "tns" << "" << "u" << "p";
    QTest::newRow("driver without provider") << "Driver={SQL Server};Host=h;Database=d" << Engine::Odbc << "MSDASQL"
                                             << "h" << "d" << "" << "";
    QTest::newRow("workbook") << "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/tmp/r.xls;"
                                 "Extended Properties=\"Excel 8.0;HDR=NO\""
                              << Engine::Workbook << "Microsoft.Jet.OLEDB.4.0" << "/tmp/r.xls" << "" << "" << "";
    QTest::newRow("unknown provider") << "Provider=Foo.1;Data Source=x" << Engine::None << "Foo.1" << "x" << "" << ""
                                      << "";
    QTest::newRow("last value counts") << "Provider=SQLite;Data Source=a;Data Source=b;;" << Engine::SQLite << "SQLite"
                                       << "b" << "" << "" << "";
}

void tst_dbconnection::parse()
{
    QFETCH(QString, text);
    QFETCH(Engine, engine);
    Connection conn;
    conn.setConnectionString(text);
    QCOMPARE(conn.engine(), engine);
    QTEST(conn.provider(), "provider");
    QTEST(conn.dataSource(), "dataSource");
    QCOMPARE(conn.connectionString(), text);
    const ConnectionString cs = ConnectionString::parse(text);
    QTEST(cs.database(), "database");
    QTEST(cs.user(), "user");
    QTEST(cs.password(), "password");
    if (engine == Engine::Workbook)
        QCOMPARE(cs.value(QStringLiteral("extended properties")), QStringLiteral("Excel 8.0;HDR=NO"));
}

void tst_dbconnection::redacted_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << "Provider=P;Password=abc;User ID=u" << "Provider=P;Password=****;User ID=u";
    QTest::newRow("quoted with semicolon") << "pwd=\"a;b\";UID=u" << "pwd=****;UID=u";
    QTest::newRow("jet password") << "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=x;Jet OLEDB:Database Password=s;"
                                  << "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=x;Jet OLEDB:Database Password=****;";
    QTest::newRow("unparsable") << "garbage;Password=abc;x" << "garbage;Password=****;x";
    QTest::newRow("none") << "Provider=SQLite;Data Source=x" << "Provider=SQLite;Data Source=x";

    // OLE DB and ODBC strings: every quoting the string reader knows, masked whole.
    QTest::newRow("double quotes, doubled inside") << "Provider=P;Password=\"a;b\"\"c\";User ID=u"
                                                   << "Provider=P;Password=****;User ID=u";
    QTest::newRow("single quotes, doubled inside") << "Provider=P;Password='a;b''c';User ID=u"
                                                   << "Provider=P;Password=****;User ID=u";
    QTest::newRow("braces, doubled inside") << "Driver={X};PWD={a;b}}c};UID=u" << "Driver={X};PWD=****;UID=u";
    QTest::newRow("blanks around the sign") << "Provider=P; Password = \"x;y\" ;User ID=u"
                                            << "Provider=P; Password = **** ;User ID=u";
    QTest::newRow("blanks inside a bare value") << "Provider=P;Password=my pass word;User ID=u"
                                                << "Provider=P;Password=****;User ID=u";
    QTest::newRow("upper case key") << "Provider=P;PASSWORD=abc" << "Provider=P;PASSWORD=****";
    QTest::newRow("chinese password") << "Provider=P;Password=總部密碼;User ID=u" << "Provider=P;Password=****;User ID=u";
    QTest::newRow("two passwords") << "Provider=P;PWD=a;Password=\"b;c\"" << "Provider=P;PWD=****;Password=****";
    QTest::newRow("empty password") << "Provider=P;Password=;User ID=u" << "Provider=P;Password=;User ID=u";
    QTest::newRow("unclosed quote hides the rest") << "Provider=P;Password=\"abc;User ID=u"
                                                   << "Provider=P;Password=****";
    QTest::newRow("line of a message") << "ConnectADO:Provider=P;Password=abc\r\nnext line"
                                       << "ConnectADO:Provider=P;Password=****\r\nnext line";
    QTest::newRow("quoted value over two lines") << "Password=\"a\r\nb\";x=y" << "Password=****;x=y";
    QTest::newRow("other keys with the word") << "OldPwd=x;Passwords=y;PasswordHint=z" << "OldPwd=x;Passwords=y;PasswordHint=z";

    // libpq keyword strings: blanks between the parts, single quotes with backslashes.
    QTest::newRow("libpq, last") << "host=h port=5432 dbname=d user=u password=secret"
                                 << "host=h port=5432 dbname=d user=u password=****";
    QTest::newRow("libpq, quoted") << "host=h password='se cr\\'et;x' dbname=d" << "host=h password=**** dbname=d";
    QTest::newRow("libpq, blanks around the sign") << "host=h password = 'a b' user=u" << "host=h password = **** user=u";
    QTest::newRow("libpq, bare, hides what follows") << "host=h password=secret dbname=d" << "host=h password=****";
    QTest::newRow("libpq, semicolon in a bare value") << "host=h password=a;b dbname=d" << "host=h password=**** dbname=d";
    QTest::newRow("libpq, escaped blank") << "password=a\\ b;c" << "password=****";
    QTest::newRow("libpq, as Qt hands it on") << "host='127.0.0.1' dbname='store' user='hq' password='it\\'s' port=5432"
                                              << "host='127.0.0.1' dbname='store' user='hq' password=**** port=5432";

    // URIs.
    QTest::newRow("uri") << "postgresql://hq:secret@db1:5432/store" << "postgresql://hq:****@db1:5432/store";
    QTest::newRow("uri, short scheme") << "postgres://hq:secret@db1/store" << "postgres://hq:****@db1/store";
    QTest::newRow("uri, scheme in capitals") << "PostgreSQL://hq:secret@db1/store" << "PostgreSQL://hq:****@db1/store";
    QTest::newRow("uri, @ and ; in the password") << "postgresql://hq:p@s;s@db1/store" << "postgresql://hq:****@db1/store";
    QTest::newRow("uri without password") << "postgresql://hq@db1/store" << "postgresql://hq@db1/store";
    QTest::newRow("uri with a port only") << "postgresql://db1:5432/store" << "postgresql://db1:5432/store";
    QTest::newRow("uri, password parameter") << "postgresql://db1/store?user=hq&password=secret"
                                             << "postgresql://db1/store?user=hq&password=****";
    QTest::newRow("uri, parameter with a semicolon") << "postgresql://db1/store?password=a;b&sslmode=require"
                                                     << "postgresql://db1/store?password=****";
    QTest::newRow("uri in a message") << "could not open \"postgresql://hq:secret@db1/store\"."
                                      << "could not open \"postgresql://hq:****@db1/store\".";
    QTest::newRow("uri as a data source") << "Provider=SQLite;Data Source=postgresql://hq:secret@db1/store;Password=x"
                                          << "Provider=SQLite;Data Source=postgresql://hq:****@db1/store;Password=****";
    QTest::newRow("two uris on a line") << "postgresql://a:x@h1 postgres://b:y@h2" << "postgresql://a:****@h2";
}

void tst_dbconnection::redacted()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(ConnectionString::redacted(text), expected);
    // Masking a masked text changes nothing.
    QCOMPARE(ConnectionString::redacted(expected), expected);
}

void tst_dbconnection::redactedMessage_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("expected");
    QTest::newRow("uri cut at a semicolon") << "postgresql://hq:ab;cd@h/db"
                                            << "not of the form key=value: \"postgresql://hq:ab\"."
                                            << "not of the form key=value: \"****\".";
    QTest::newRow("file named by a cut uri") << "Provider=SQLite;Data Source=postgresql://hq:ab;cd@h/db"
                                             << "Could not find file \"postgresql://hq:ab\"."
                                             << "Could not find file \"****\".";
    QTest::newRow("password echoed") << "Provider=P;Data Source=db1;Password=\"s3;cr3t\""
                                     << "login for s3;cr3t at db1 failed" << "login for **** at db1 failed";
    QTest::newRow("shown values stay") << "Provider=PostgreSQL;Data Source=db1;Password=x"
                                       << "could not translate host name \"db1\"" << "could not translate host name \"db1\"";
    QTest::newRow("password forms in the message") << "Provider=P;Data Source=db1"
                                                   << "bad option password='a b' in postgres://u:v@db1"
                                                   << "bad option password=**** in postgres://u:****@db1";
    QTest::newRow("text that does not parse") << "garbage;Password=abc;x" << "no abc here" << "no **** here";
}

void tst_dbconnection::redactedMessage()
{
    QFETCH(QString, text);
    QFETCH(QString, message);
    QTEST(ConnectionString::redactedMessage(text, message), "expected");
}

void tst_dbconnection::odbcText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("dsn") << "Provider=MSDASQL;User ID=u;Data Source=Store;Password=p"
                         << "DSN=Store;UID=u;PWD=p";
    QTest::newRow("driver") << "Provider=MSDASQL.1;Driver={SQL Server};Data Source=srv;Initial Catalog=hq;Persist Security Info=False"
                            << "Driver={SQL Server};Server=srv;Database=hq";
    QTest::newRow("value needing braces") << "Provider=MSDASQL;Driver={X};Server=s;PWD=a;b}c\"" << "";
    QTest::newRow("registered driver") << "Provider=SQLOLEDB.1;Data Source=srv;Initial Catalog=hq;User ID=sa;Password=p"
                                       << "Driver={ODBC Driver 18 for SQL Server};Server=srv;Database=hq;UID=sa;PWD=p";
    QTest::newRow("quoted value needing braces") << "Provider=MSDASQL;Driver={X};Server=s;PWD=\"a;b}c\""
                                                 << "Driver={X};Server=s;PWD={a;b}}c}";
}

void tst_dbconnection::odbcText()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    if (expected.isEmpty()) {
        // A stray part without "=" is a bad string, not a guess.
        QVERIFY_THROWS_EXCEPTION(AppError, ConnectionString::parse(text));
        return;
    }
    const bool registered = QTest::currentDataTag() == QByteArray("registered driver");
    if (registered)
        SetOdbcDriverForProvider(QStringLiteral("SQLOLEDB"), QStringLiteral("ODBC Driver 18 for SQL Server"));
    const QString odbc = OdbcConnectText(ConnectionString::parse(text));
    if (registered)
        SetOdbcDriverForProvider(QStringLiteral("SQLOLEDB"), QString());
    QCOMPARE(odbc, expected);
}

void tst_dbconnection::postgresDriverStringOpensThroughLibpq()
{
    TRV_REQUIRE_PG();
    Connection conn;
    conn.setConnectionString(QStringLiteral("Provider=MSDASQL;Driver={PostgreSQL Unicode};Server=%1;Port=%2;Database=%3;UID=%4;PWD=%5")
                                 .arg(qEnvironmentVariable("TRV518_PG_HOST", QStringLiteral("127.0.0.1")),
                                      qEnvironmentVariable("TRV518_PG_PORT"),
                                      qEnvironmentVariable("TRV518_PG_DB", QStringLiteral("trv518")),
                                      qEnvironmentVariable("TRV518_PG_USER", QStringLiteral("trv518")),
                                      qEnvironmentVariable("TRV518_PG_PASSWORD")));
    QCOMPARE(conn.engine(), Engine::PostgreSQL);
    conn.setConnectionTimeout(9);
    conn.open();
    QVERIFY(conn.isPostgreSQL());
    QCOMPARE(conn.provider(), QStringLiteral("MSDASQL"));
    QCOMPARE(conn.execute(QStringLiteral("SHOW standard_conforming_strings")).value(0).toString(), QStringLiteral("on"));
}

void tst_dbconnection::badConnection_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint32>("number"); // 0: the engine's own number, whatever it is

    const QString notDb = m_dir.filePath(QStringLiteral("notadb.mdb"));
    QFile f(notDb);
    if (f.open(QIODevice::WriteOnly))
        f.write(QByteArray(4096, 'x'));
    f.close();
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 freePort = probe.serverPort();
    probe.close();

    QTest::newRow("empty") << "" << DbErr::InvalidArgument;
    QTest::newRow("blanks") << "   " << DbErr::InvalidArgument;
    QTest::newRow("garbage") << "garbage;Password=s3cr3t" << DbErr::InvalidArgument;
    QTest::newRow("unclosed quote") << "Provider=SQLite;Data Source=\"x.db;Password=s3cr3t" << DbErr::InvalidArgument;
    QTest::newRow("no provider") << "Data Source=x.db;Password=s3cr3t" << DbErr::ProviderNotFound;
    QTest::newRow("unknown provider") << "Provider=NoSuch.1;Data Source=x;Password=s3cr3t" << DbErr::ProviderNotFound;
    QTest::newRow("no data source") << "Provider=SQLite;Password=s3cr3t" << DbErr::InvalidArgument;
    QTest::newRow("missing file") << "Provider=SQLite;Data Source=" + m_dir.filePath(QStringLiteral("none/x.db"))
                                  << qint32(14);
    QTest::newRow("not a database") << "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + notDb + ";Jet OLEDB:Database Password=s3cr3t"
                                    << qint32(26);
    QTest::newRow("sql server without driver") << "Provider=SQLOLEDB;Data Source=srv;Password=s3cr3t"
                                               << DbErr::ProviderNotFound;
    QTest::newRow("unknown dsn") << "Provider=MSDASQL;Data Source=NoSuchDsn;Password=s3cr3t" << qint32(0);
    QTest::newRow("bad port") << "Provider=PostgreSQL;Data Source=127.0.0.1;Port=54x;Password=s3cr3t"
                              << DbErr::InvalidArgument;
    QTest::newRow("unreachable port") << QStringLiteral("Provider=PostgreSQL OLE DB Provider;Data Source=127.0.0.1;Port=%1;"
                                                        "Location=x;User ID=u;Password=s3cr3t")
                                             .arg(freePort)
                                      << qint32(0);
    QTest::newRow("workbook writer absent") << "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=r.xls;Extended Properties=Excel 8.0"
                                            << DbErr::ProviderNotFound;
    // Other forms of a password reaching the error text.
    QTest::newRow("uri") << "postgresql://u:s3cr3t@127.0.0.1/x" << DbErr::InvalidArgument;
    QTest::newRow("uri as a file name") << "Provider=SQLite;Data Source=postgresql://u:s3cr3t@127.0.0.1/x" << qint32(14);
    QTest::newRow("uri cut at a semicolon as a file name") << "Provider=SQLite;Data Source=postgresql://u:s3cr3t;Mode=x@h/x"
                                                            << qint32(14);
    QTest::newRow("libpq string as a file name") << "Provider=SQLite;Data Source=host=h password=s3cr3t" << qint32(14);
    QTest::newRow("libpq string") << "host=127.0.0.1 password=s3cr3t dbname=x" << DbErr::ProviderNotFound;
}

void tst_dbconnection::badConnection()
{
    QFETCH(QString, text);
    QFETCH(qint32, number);
    Connection conn;
    conn.setConnectionString(text);
    conn.setConnectionTimeout(3);
    try {
        conn.open();
        QFAIL("the connection opened");
    } catch (const AppError &e) {
        if (number != 0)
            QCOMPARE(e.number(), number);
        else
            QVERIFY(e.number() != 0);
        QVERIFY(!e.description().isEmpty());
        QVERIFY2(!e.description().contains(QLatin1String("s3cr3t")), qPrintable(e.description()));
        QVERIFY2(!e.description().contains(u'\n'), qPrintable(e.description()));
    }
    QVERIFY(!conn.isOpen());
    QVERIFY_THROWS_EXCEPTION(AppError, conn.execute(QStringLiteral("SELECT 1")));
}

void tst_dbconnection::translateLeftRight_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("expected");
    QTest::newRow("call") << "Where Left(OrderNo,3) = 'TRV' " << "Where Left_(OrderNo,3) = 'TRV' ";
    QTest::newRow("blank before parenthesis") << "left (x, 2)" << "left_ (x, 2)";
    QTest::newRow("right, upper case") << "SELECT RIGHT(MatNo,2)" << "SELECT RIGHT_(MatNo,2)";
    QTest::newRow("left join") << "From MATRPT r left Join Matlist m On r.MatName = m.MatName"
                               << "From MATRPT r left Join Matlist m On r.MatName = m.MatName";
    QTest::newRow("left outer join of a sub-query") << "FROM a LEFT OUTER JOIN (SELECT Left(x,1) AS y FROM b) c"
                                                     << "FROM a LEFT OUTER JOIN (SELECT Left_(x,1) AS y FROM b) c";
    QTest::newRow("inside a literal") << "Where Remark = 'Left(3)'" << "Where Remark = 'Left(3)'";
    QTest::newRow("after a doubled quote") << "Where a = 'it''s Left(' And Left(b,1) = 'x'"
                                           << "Where a = 'it''s Left(' And Left_(b,1) = 'x'";
    QTest::newRow("longer names") << "SELECT LeftQty(1), MyRight(2), Left_(x,1)" << "SELECT LeftQty(1), MyRight(2), Left_(x,1)";
    QTest::newRow("quoted names") << "SELECT \"Left\"(1), [Right](2)" << "SELECT \"Left\"(1), [Right](2)";
    QTest::newRow("comments") << "-- Left(\nSELECT /* Right( */ Right(a,1)" << "-- Left(\nSELECT /* Right( */ Right_(a,1)";
    QTest::newRow("chinese") << "SELECT Left(名稱,2) || '左Left(' FROM 表" << "SELECT Left_(名稱,2) || '左Left(' FROM 表";
    QTest::newRow("unclosed literal") << "SELECT 'Left(x" << "SELECT 'Left(x";
    QTest::newRow("column named left") << "SELECT t.Left FROM t" << "SELECT t.Left FROM t";
}

void tst_dbconnection::translateLeftRight()
{
    QFETCH(QString, sql);
    QTEST(TranslateLeftRight(sql), "expected");
}

void tst_dbconnection::dateCollation_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("sign");
    QTest::newRow("day against midnight") << "2024/05/01" << "2024/05/01 00:00:00" << 0;
    QTest::newRow("stored days") << "2024/12/31" << "2025/01/01" << -1;
    QTest::newRow("stored day and time") << "2024/12/31 23:59:59" << "2025/01/01" << -1;
    QTest::newRow("no such hour: text") << "2024/12/31 24:00:00" << "2024/12/31 23:00:00" << 1;
    QTest::newRow("no such day against a day") << "2024/02/30" << "2024/03/01" << -1;
    QTest::newRow("no such day and time") << "2024/02/30 00:00:00" << "2024/02/29 23:59:59" << 1;
    QTest::newRow("one-digit month and day") << "2024/5/1" << "2024/05/01" << 0;
    QTest::newRow("dashes") << "2024-05-01 13:00" << "2024/05/01 12:59:59" << 1;
    QTest::newRow("as dates, not texts") << "2024/5/10" << "2024/05/09" << 1;
    QTest::newRow("time of day") << "2024/05/01 09:00:00" << "2024/05/01 10:00:00" << -1;
    QTest::newRow("iso form") << "2024-01-02T03:04:05.000" << "2024/01/02 03:04:05" << 0;
    QTest::newRow("no such day: text") << "2024/02/30" << "2024/02/29" << 1;
    QTest::newRow("mixed separators: text") << "2024/05-01" << "2024/05/01" << -1;
    QTest::newRow("texts") << "abc" << "abd" << -1;
    QTest::newRow("empty text before a date") << "" << "2024/05/01" << -1;
}

void tst_dbconnection::dateCollation()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, sign);
    const QByteArray ua = a.toUtf8();
    const QByteArray ub = b.toUtf8();
    const int c = CompareStoredDates(ua, ub);
    QCOMPARE(c < 0 ? -1 : (c > 0 ? 1 : 0), sign);
    const int r = CompareStoredDates(ub, ua);
    QCOMPARE(r < 0 ? -1 : (r > 0 ? 1 : 0), -sign);
}

void tst_dbconnection::storedDateValue_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDateTime>("expected");
    QTest::newRow("stored form") << "2024/05/01 13:04:05" << QDateTime(QDate(2024, 5, 1), QTime(13, 4, 5));
    QTest::newRow("day") << " 2024/5/1 " << QDateTime(QDate(2024, 5, 1), QTime(0, 0));
    QTest::newRow("leap day") << "2024-02-29 7:05" << QDateTime(QDate(2024, 2, 29), QTime(7, 5));
    QTest::newRow("not a day") << "2023/02/29" << QDateTime();
    QTest::newRow("hour 24") << "2024/05/01 24:00:00" << QDateTime();
    QTest::newRow("two-digit year") << "24/05/01" << QDateTime();
    QTest::newRow("digits only") << "20240501" << QDateTime();
}

void tst_dbconnection::storedDateValue()
{
    QFETCH(QString, text);
    QFETCH(QDateTime, expected);
    const auto value = ReadStoredDate(text.toUtf8());
    QCOMPARE(value.has_value(), expected.isValid());
    if (value)
        QCOMPARE(*value, expected);
}

void tst_dbconnection::sqliteDialect()
{
    const QString path = sqliteFile(QStringLiteral("dialect.db"));
    Connection conn;
    conn.setConnectionString(QStringLiteral("Provider=SQLite;Data Source=") + path);
    conn.open();
    CreateStoreSchema(conn);

    // now() and getDate() give local time in the stored form, and that is
    // what a date column then holds.
    static const QRegularExpression stored(QStringLiteral("^\\d{4}/\\d{2}/\\d{2} \\d{2}:\\d{2}:\\d{2}$"));
    Recordset rs = conn.execute(QStringLiteral("SELECT now() AS A, getDate() AS B"));
    QVERIFY(stored.match(rs.value(0).toString()).hasMatch());
    QVERIFY(stored.match(rs.value(1).toString()).hasMatch());
    conn.execute(QStringLiteral("INSERT INTO xxAPLOG (UserID, FileDate) VALUES ('u', now())"));
    rs = conn.execute(QStringLiteral("SELECT FileDate || '' AS T FROM xxAPLOG"));
    QVERIFY2(stored.match(rs.value(0).toString()).hasMatch(), qPrintable(rs.value(0).toString()));

    // The (name, date) index serves a period range of one material.
    rs = conn.execute(QStringLiteral("EXPLAIN QUERY PLAN SELECT * FROM MATIO WHERE MatName = 'x' "
                                     "AND OPDate >= '2024/05/01' AND OPDate <= '2024/05/31 00:00:00'"));
    const QString plan = rs.value(QStringLiteral("detail")).toString();
    QVERIFY2(plan.contains(QLatin1String("IX_MATIO_MatName_OPDate (MatName=? AND OPDate>? AND OPDate<?)")), qPrintable(plan));

    // Two statements in one text are refused before either runs.
    QVERIFY_THROWS_EXCEPTION(AppError, conn.execute(QStringLiteral("SELECT 1; DELETE FROM xxAPLOG")));
    QCOMPARE(conn.execute(QStringLiteral("SELECT count(*) FROM xxAPLOG")).value(0).toInt(), 1);
    QCOMPARE(conn.execute(QStringLiteral("SELECT 1;  -- done")).value(0).toInt(), 1);

    // lastval() before any insert on a connection fails as on PostgreSQL.
    Connection fresh;
    fresh.setConnectionString(QStringLiteral("Provider=SQLite;Data Source=") + path);
    fresh.open();
    QVERIFY_THROWS_EXCEPTION(AppError, fresh.execute(QStringLiteral(" SELECT lastval() AS NewRNo ")));
}

void tst_dbconnection::lockedFileWaitsForCommandTimeout()
{
    const QString path = sqliteFile(QStringLiteral("locked.db"));
    const QString text = QStringLiteral("Provider=SQLite;Data Source=") + path;
    Connection writer, other;
    writer.setConnectionString(text);
    other.setConnectionString(text);
    writer.open();
    other.open();
    CreateMsgSchema(writer);
    writer.beginTrans();
    writer.execute(QStringLiteral("INSERT INTO Msg VALUES ('a', 'A')"));
    other.setCommandTimeout(1);
    try {
        other.execute(QStringLiteral("INSERT INTO Msg VALUES ('b', 'B')"));
        QFAIL("wrote past another connection's lock");
    } catch (const AppError &e) {
        QCOMPARE(e.number() & 0xff, 5); // SQLITE_BUSY
    }
    writer.commitTrans();
    other.execute(QStringLiteral("INSERT INTO Msg VALUES ('b', 'B')"));
    QCOMPARE(writer.execute(QStringLiteral("SELECT count(*) FROM Msg")).value(0).toInt(), 2);
}

void tst_dbconnection::closeEndsStreamsAndPreparedQueries()
{
    const QString path = sqliteFile(QStringLiteral("close.db"));
    Connection conn;
    conn.setConnectionString(QStringLiteral("Provider=SQLite;Data Source=") + path);
    conn.open();
    CreateMsgSchema(conn);
    conn.execute(QStringLiteral("INSERT INTO Msg VALUES ('a', 'A')"));
    conn.execute(QStringLiteral("INSERT INTO Msg VALUES ('b', 'B')"));
    Recordset buffered = conn.execute(QStringLiteral("SELECT * FROM Msg ORDER BY MsgID"));
    PreparedQuery query = conn.prepare(QStringLiteral("Select * From Msg Where MsgID = ?"));
    QCOMPARE(query.execute(QStringLiteral("b")).value(1).toString(), QStringLiteral("B"));
    Recordset stream = conn.openStream(QStringLiteral("SELECT * FROM Msg ORDER BY MsgID"));
    QVERIFY(stream.isStreamed());

    conn.close();
    QVERIFY(!conn.isOpen());
    conn.close(); // a second close does nothing
    QVERIFY(!stream.isOpen());
    try {
        stream.eof();
        QFAIL("a closed stream was read");
    } catch (const AppError &e) {
        QCOMPARE(e.number(), DbErr::ObjectClosed);
    }
    QVERIFY(!query.isValid());
    QVERIFY_THROWS_EXCEPTION(AppError, query.execute(QStringLiteral("a")));
    // Rows read in full stay readable.
    QCOMPARE(buffered.value(QStringLiteral("msgtext")).toString(), QStringLiteral("A"));

    // The same object opens again, and its file was released.
    conn.open();
    QCOMPARE(conn.execute(QStringLiteral("SELECT count(*) FROM Msg")).value(0).toInt(), 2);
    QVERIFY_THROWS_EXCEPTION(AppError, conn.setConnectionString(QStringLiteral("Provider=SQLite;Data Source=x")));
    QVERIFY_THROWS_EXCEPTION(AppError, conn.open());
}

void tst_dbconnection::schemaScriptsSplit()
{
    const QStringList parts = SplitScript(QStringLiteral(
        "-- heading; with a semicolon\nCREATE TABLE a (x VARCHAR(5) DEFAULT ';');\n/* b; */ INSERT INTO a VALUES ('it''s;');\n  ;\n"));
    QCOMPARE(parts, (QStringList{QStringLiteral("CREATE TABLE a (x VARCHAR(5) DEFAULT ';')"),
                                 QStringLiteral("INSERT INTO a VALUES ('it''s;')")}));
    // Both engines' scripts make the same tables with the same columns.
    auto shape = [](const QString &script) {
        QStringList out;
        for (const QString &statement : SplitScript(script)) {
            if (!statement.startsWith(QLatin1String("CREATE TABLE")))
                continue;
            const QStringList lines = statement.split(u'\n');
            out << lines.first();
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const QString word = lines.at(i).trimmed().section(u' ', 0, 0);
                if (!word.isEmpty() && word != QLatin1String("PRIMARY") && word != QLatin1String(")"))
                    out << word;
            }
        }
        return out;
    };
    for (const QString &name : {QStringLiteral("store"), QStringLiteral("menu"), QStringLiteral("msg")}) {
        const QStringList lite = shape(SchemaScript(name, false));
        QVERIFY(lite.size() > 2);
        QCOMPARE(lite, shape(SchemaScript(name, true)));
    }
}

QTEST_GUILESS_MAIN(tst_dbconnection)
#include "tst_dbconnection.moc"
