// The shared connection: the password part, the scrambler, the database
// kinds, connecting with retries, the start-up connection and the database
// activity log, on SQLite files and the PostgreSQL server.
#include "ScriptedSeam.h"
#include "StartupFixture.h"
#include "StoreDb.h"
#include "TestEnv.h"
#include "config/Globals.h"
#include "config/IniFile.h"
#include "suite/Rights.h"
#include "config/SettingsStore.h"
#include "db/ConnectionString.h"
#include "db/Connect.h"
#include "startup/bmTRV518.h"
#include "db/Password.h"
#include "db/RunEnvironment.h"
#include "db/ActivityLog.h"
#include "db/Dialect.h"
#include "db/Literals.h"
#include "db/SqliteBackend.h"
#include "db/Connection.h"
#include "base/AppError.h"
#include "dialogs/ElasticPanel.h"
#include "dialogs/frmSure.h"

#include <QDate>
#include <QPushButton>
#include <QRegularExpression>
#include <QtTest>

using namespace trv;
using namespace trv::test;

namespace {

const QString kKey = QStringLiteral("QMKEY5");
const QString kSecret = QStringLiteral("Sup3r'S3cret");

struct Dialect {
    QString type, now, quot, identity;
};

Dialect Current()
{
    return {gDBType, gDBNow, gDateQuot, gNewRNoSQL};
}

void HandOver(const QString &apid, const QString &cntStr, const QString &storedPassword)
{
    SaveSetting(QStringLiteral("SYS"), QStringLiteral("ID"), QStringLiteral("APID"), apid);
    SaveSetting(QStringLiteral("VO_DUD"), QStringLiteral("ADOCntStr"), apid, cntStr);
    SaveSetting(QStringLiteral("VO_DUD"), QStringLiteral("DBPWD"), apid, storedPassword);
}

// Passwords that a connection string must carry whole: the string's own
// separators and quotes, blanks at the ends, a key=value look-alike, Chinese
// (left out with `withChinese` false: the settings store's scrambler, which
// works on code page 950 pairs, does not give this one back).
void NastyPasswordRows(const QStringList &engines = {QString()}, bool withChinese = true)
{
    const QList<QPair<const char *, QString>> passwords = {
        {"semicolon", QStringLiteral("a;b")},
        {"double quote", QStringLiteral("a\"b")},
        {"single quote", QStringLiteral("a'b")},
        {"only a semicolon", QStringLiteral(";")},
        {"only a double quote", QStringLiteral("\"")},
        {"only a single quote", QStringLiteral("'")},
        {"in double quotes", QStringLiteral("\"x;y\"")},
        {"in single quotes", QStringLiteral("'x;y'")},
        {"in braces", QStringLiteral("{x;y}")},
        {"leading blank", QStringLiteral(" lead")},
        {"trailing blank", QStringLiteral("trail ")},
        {"blanks at both ends", QStringLiteral("  both  ")},
        {"equals sign", QStringLiteral("=")},
        {"parts of a string", QStringLiteral("a=b;User ID=sa;Password=x")},
        {"backslashes and quotes", QStringLiteral("a\\'b\\")},
        {"tab inside", QStringLiteral("a\tb")},
        {"chinese", QStringLiteral("總部密碼;測試")},
    };
    for (const QString &engine : engines) {
        for (const auto &[tag, password] : passwords) {
            if (!withChinese && qstrcmp(tag, "chinese") == 0)
                continue;
            if (engine.isEmpty())
                QTest::newRow(tag) << password;
            else
                QTest::addRow("%s, %s", qPrintable(engine), tag) << engine << password;
        }
    }
}

// A login role on the test server whose password the server checks (the
// server script puts members of trv518_pwcheck under password
// authentication; every other role is trusted). Dropped again at the end,
// after the shared connection is closed.
class PasswordRole {
public:
    explicit PasswordRole(const QString &password)
    {
        static int serial = 0;
        m_name = QStringLiteral("trv518_pw_%1_%2").arg(QCoreApplication::applicationPid()).arg(++serial);
        QString literal = password;
        literal.replace(u'\'', QStringLiteral("''"));
        Connection admin;
        admin.setConnectionString(PgConnectionString());
        admin.open();
        admin.execute(QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD '%2' IN ROLE trv518_pwcheck").arg(m_name, literal));
    }
    ~PasswordRole()
    {
        gConn.reset();
        try {
            Connection admin;
            admin.setConnectionString(PgConnectionString());
            admin.open();
            admin.execute(QStringLiteral("DROP ROLE IF EXISTS ") + m_name);
        } catch (...) {
            qWarning("could not drop role %s", qPrintable(m_name));
        }
    }
    const QString &name() const { return m_name; }
    // The server's own database as this role, without a password part.
    QString connectionString() const
    {
        return QStringLiteral("Provider=PostgreSQL OLE DB Provider;Data Source=%1;Port=%2;Location=%3;User ID=%4")
            .arg(qEnvironmentVariable("TRV518_PG_HOST", QStringLiteral("127.0.0.1")),
                 qEnvironmentVariable("TRV518_PG_PORT"), qEnvironmentVariable("TRV518_PG_DB", QStringLiteral("trv518")),
                 m_name);
    }

private:
    QString m_name;
};

bool PasswordCheckingServer()
{
    Connection admin;
    admin.setConnectionString(PgConnectionString());
    admin.open();
    return !admin.execute(QStringLiteral("SELECT 1 FROM pg_roles WHERE rolname = 'trv518_pwcheck'")).eof();
}

} // namespace

class tst_connection : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void passwordPart_data();
    void passwordPart();
    void passwordReadsBack_data();
    void passwordReadsBack();
    void encryptUndoesItself_data();
    void encryptUndoesItself();
    void encryptWithoutKey();
    void databaseKind_data();
    void databaseKind();
    void databaseKindWithoutConnection();
    void connectRetriesThreeTimes();
    void startWithoutConnectionString();
    void startConnectionFails();
    void startConnects_data();
    void startConnects();
    void startConnectsWithAnyPassword_data();
    void startConnectsWithAnyPassword();
    void refusedStartShowsNoPassword_data();
    void refusedStartShowsNoPassword();
    void activityRow_data();
    void activityRow();
    void activityRowWithoutTable_data();
    void activityRowWithoutTable();

private:
    std::unique_ptr<ProgramRoot> m_root;
};

void tst_connection::init()
{
    m_root = std::make_unique<ProgramRoot>();
    m_root->writeIni(QStringLiteral("[PARAM]\r\nCustName=總部\r\nPwdKey=%1\r\n").arg(kKey).toUtf8());
    InitGlobal(QStringLiteral("IDPARAM.INI"));
    SetConnectRetryWait(0);
    gConn.reset();
    gCntStr.clear();
    gAPID.clear();
}

void tst_connection::cleanup()
{
    SetConnectRetryWait(1);
    gConn.reset();
    m_root.reset();
}

void tst_connection::passwordPart_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("expected");

    const QString sql = QStringLiteral("Provider=SQLOLEDB;Data Source=HQ;Initial Catalog=store;User ID=sa");
    const QString jet = QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=C:\\QM\\store.mdb");
    QTest::newRow("server") << sql << "pw" << sql + ";Password=pw;";
    QTest::newRow("jet") << jet << "pw" << jet + ";Jet OLEDB:Database Password=pw;";
    QTest::newRow("jet any case") << jet.toLower() << "pw" << jet.toLower() + ";Jet OLEDB:Database Password=pw;";
    QTest::newRow(".Jet. at the start") << ".Jet.=1;Provider=SQLOLEDB" << "pw" << ".Jet.=1;Provider=SQLOLEDB;Password=pw;";
    QTest::newRow("empty password") << sql << "" << sql + ";Password=;";
    QTest::newRow("empty password, jet") << jet << "" << jet + ";Jet OLEDB:Database Password=;";
    QTest::newRow("has password=") << sql + ";password=x" << "pw" << sql + ";password=x";
    QTest::newRow("has PASSWORD=") << sql + ";PASSWORD=x" << "pw" << sql + ";PASSWORD=x";
    QTest::newRow("has jet password") << jet + ";Jet OLEDB:Database Password=x" << "pw"
                                      << jet + ";Jet OLEDB:Database Password=x";
    // Quoted only where the string would read the password otherwise.
    QTest::newRow("semicolon quoted") << sql << "a;b" << sql + ";Password=\"a;b\";";
    QTest::newRow("jet, semicolon quoted") << jet << "a;b" << jet + ";Jet OLEDB:Database Password=\"a;b\";";
    QTest::newRow("quote inside, bare") << sql << "a\"b'c" << sql + ";Password=a\"b'c;";
    QTest::newRow("leading double quote doubled") << sql << "\"x" << sql + ";Password=\"\"\"x\";";
    QTest::newRow("leading single quote") << sql << "'x" << sql + ";Password=\"'x\";";
    QTest::newRow("leading brace") << sql << "{x}" << sql + ";Password=\"{x}\";";
    QTest::newRow("blank at an end") << sql << "x " << sql + ";Password=\"x \";";
    QTest::newRow("semicolon and quotes") << sql << "\";\"" << sql + ";Password=\"\"\";\"\"\";";
    QTest::newRow("chinese, bare") << sql << "總部密碼" << sql + ";Password=總部密碼;";
}

void tst_connection::passwordPart()
{
    QFETCH(QString, stored);
    QFETCH(QString, password);
    QFETCH(QString, expected);
    QCOMPARE(WithPasswordPart(stored, password), expected);
}

void tst_connection::passwordReadsBack_data()
{
    QTest::addColumn<QString>("password");
    NastyPasswordRows();
}

void tst_connection::passwordReadsBack()
{
    QFETCH(QString, password);
    const QString sql = QStringLiteral("Provider=SQLOLEDB;Data Source=HQ;Initial Catalog=store;User ID=sa");
    const QString jet = QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=C:\\QM\\store.mdb");

    const QString server = WithPasswordPart(sql, password);
    const QString file = WithPasswordPart(jet, password);
    ConnectionString cs;
    ConnectionString js;
    try {
        cs = ConnectionString::parse(server);
        js = ConnectionString::parse(file);
    } catch (const AppError &e) {
        QFAIL(qPrintable(QStringLiteral("the string does not read back: ") + e.description()));
    }
    QCOMPARE(cs.password(), password);
    QCOMPARE(cs.items().size(), 5);
    QCOMPARE(cs.dataSource(), QStringLiteral("HQ"));
    QCOMPARE(cs.database(), QStringLiteral("store"));
    QCOMPARE(cs.user(), QStringLiteral("sa"));
    // Shown, the whole password part is masked and nothing of it is left.
    QCOMPARE(ConnectionString::redacted(server), sql + QStringLiteral(";Password=****;"));

    QCOMPARE(js.value(QStringLiteral("Jet OLEDB:Database Password")), password);
    QCOMPARE(js.items().size(), 3);
    QCOMPARE(js.dataSource(), QStringLiteral("C:\\QM\\store.mdb"));
    QCOMPARE(ConnectionString::redacted(file), jet + QStringLiteral(";Jet OLEDB:Database Password=****;"));
}

void tst_connection::encryptUndoesItself_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("key");
    QTest::newRow("password") << "s3cret" << kKey;
    QTest::newRow("longer than the key") << "a-rather-long-password-0123456789" << kKey;
    QTest::newRow("the key itself") << kKey << kKey;
    QTest::newRow("high bytes") << QString::fromLatin1("\xA4\xA4\xFF\x80") << kKey;
    QTest::newRow("one-letter key") << "abc" << "K";
    QTest::newRow("empty text") << "" << kKey;
}

void tst_connection::encryptUndoesItself()
{
    QFETCH(QString, text);
    QFETCH(QString, key);
    ScriptedSeam seam;
    const QString scrambled = Encrypt(text, key);
    QCOMPARE(scrambled.size(), text.size());
    // Single-byte text: each code XOR the key's code at that place, the key repeating.
    for (qsizetype i = 0; i < text.size(); ++i)
        QCOMPARE(scrambled.at(i).unicode(), char16_t(text.at(i).unicode() ^ key.at(i % key.size()).unicode()));
    QCOMPARE(Encrypt(scrambled, key), text);
    QVERIFY(seam.events.isEmpty());
}

void tst_connection::encryptWithoutKey()
{
    ScriptedSeam seam;
    QCOMPARE(Encrypt(QStringLiteral("abc"), QString()), QString());
    QCOMPARE(seam.messages().size(), 1);
    QVERIFY(seam.messages().first().startsWith(QStringLiteral("處理程序: (Encrypt)\r\n")));
    QCOMPARE(seam.events.last().icon, MsgIcon::Exclamation);
    QVERIFY(ErrLogText().contains(QStringLiteral("處理程序: (Encrypt)\r\n")));
}

void tst_connection::databaseKind_data()
{
    QTest::addColumn<QString>("cntStr");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("now");
    QTest::addColumn<QString>("quot");
    QTest::addColumn<QString>("identity");

    const QString at = QStringLiteral(" SELECT @@IDENTITY AS 'NewRNo' ");
    const QString last = QStringLiteral(" SELECT lastval() AS NewRNo ");
    // FILE stands for a real SQLite file.
    QTest::newRow("SQL Server") << "Provider=SQLOLEDB;Data Source=HQ" << "" << "MS_SQL" << "getDate()" << "'" << at;
    QTest::newRow("Oracle") << "Provider=MSDAORA;Data Source=orcl" << "" << "ORACLE" << "SYSDATE" << "TO_DATE" << at;
    QTest::newRow("ODBC bridge, other source") << "Provider=MSDASQL;DSN=AccessFiles" << "" << "PG_SQL" << "now()" << "'" << last;
    QTest::newRow("ODBC driver, no provider") << "Driver={SQL Server};Server=HQ" << "" << "PG_SQL" << "now()" << "'" << last;
    QTest::newRow("PostgreSQL named, other provider") << "Provider=SQLOLEDB;Data Source=HQ;Extended Properties=postgresql"
                                                      << "" << "PG_SQL" << "now()" << "'" << last;
    QTest::newRow("PostgreSQL provider") << "Provider=PostgreSQL OLE DB Provider;Data Source=h" << "" << "PG_SQL"
                                         << "now()" << "'" << last;
    QTest::newRow("PostgreSQL at the first place") << "PostgreSQL=1;Provider=SQLOLEDB" << "" << "MS_SQL" << "getDate()"
                                                   << "'" << at;
    QTest::newRow("provider cut to seven") << "Provider=sqloledb.1;Data Source=HQ" << "" << "MS_SQL" << "getDate()"
                                           << "'" << at;
    QTest::newRow("other provider") << "Provider=SQLNCLI;Data Source=HQ" << "" << "SQL_DB" << "getDate()" << "'" << at;
    QTest::newRow("SQLite file") << "Provider=SQLite;Data Source=FILE" << "" << "SQLITE" << "now()" << "'" << last;
    QTest::newRow("Jet on a SQLite file") << "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=FILE" << "" << "SQLITE"
                                          << "now()" << "'" << last;
    QTest::newRow("kind given") << "Provider=SQLOLEDB;Data Source=HQ" << "MICROSO" << "ACCESS" << "now()" << "#" << at;
    QTest::newRow("kind given, SQLite file") << "Provider=SQLite;Data Source=FILE" << "POSTGRE" << "PG_SQL" << "now()"
                                             << "'" << last;
}

void tst_connection::databaseKind()
{
    QFETCH(QString, cntStr);
    QFETCH(QString, kind);
    QFETCH(QString, type);
    QFETCH(QString, now);
    QFETCH(QString, quot);
    QFETCH(QString, identity);
    ScriptedSeam seam;
    const QString file = m_root->dat() + QStringLiteral("/kind.db");
    CreateSQLiteFile(file);
    auto c = std::make_shared<Connection>();
    c->setConnectionString(QString(cntStr).replace(QStringLiteral("FILE"), file));
    if (cntStr.contains(QLatin1String("FILE")))
        c->open();
    // The kind comes from the connection given, not from gConn.
    gConn = OpenDb(QStringLiteral("Provider=SQLite;Data Source=") + file);
    ApplyDialect(QStringLiteral("MSDAORA"));
    SetDBType(c.get(), kind);
    QCOMPARE(gDBType, type);
    QCOMPARE(gDBNow, now);
    QCOMPARE(gDateQuot, quot);
    QCOMPARE(gNewRNoSQL, identity);
    QVERIFY(seam.events.isEmpty());
}

void tst_connection::databaseKindWithoutConnection()
{
    ScriptedSeam seam;
    ApplyDialect(QStringLiteral("MSDAORA"));
    const Dialect before = Current();
    SetDBType();
    QCOMPARE(seam.messages().size(), 1);
    QVERIFY(seam.messages().first().startsWith(QStringLiteral("處理程序: (basADODB_SetDBType)\r\n")));
    QCOMPARE(gDBType, before.type);
    QCOMPARE(gDBNow, before.now);
    QCOMPARE(gDateQuot, before.quot);
    QCOMPARE(gNewRNoSQL, before.identity);
}

void tst_connection::connectRetriesThreeTimes()
{
    // The one test that waits the real second between attempts.
    SetConnectRetryWait(1);
    ScriptedSeam seam;
    const QString cntStr = DeadPgString(kSecret);
    std::shared_ptr<Connection> c;
    QVERIFY(!ConnectADO(cntStr, c, 0));
    QVERIFY(seam.events.isEmpty());

    const QString activity = ActivityLogText();
    static const QRegularExpression line(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d => (.*)$"),
                                         QRegularExpression::MultilineOption);
    QStringList entries;
    for (auto it = line.globalMatch(activity); it.hasNext();)
        entries << it.next().captured(1).remove(u'\r');
    QCOMPARE(entries, QStringList({QStringLiteral("Retry count = 1"), QStringLiteral("Retry count = 2"),
                                   QStringLiteral("Retry count = 3")}));

    // One record for the last failure, naming the string with its password masked.
    const QString errors = ErrLogText();
    QCOMPARE(errors.count(QStringLiteral("**記錄時間 - ")), 1);
    const QString masked = ConnectionString::redacted(cntStr);
    QVERIFY(masked.contains(QLatin1String("Password=****")));
    QVERIFY(errors.contains(QStringLiteral("處理程序: (ConnectADO:") + masked + QStringLiteral(")\r\n")));
    QVERIFY(!errors.contains(kSecret));
    QVERIFY(!activity.contains(kSecret));
}

void tst_connection::startWithoutConnectionString()
{
    ScriptedSeam seam;
    HandOver(QStringLiteral("QM"), QString(), QString());
    QVERIFY(!StartConnection());
    QCOMPARE(seam.messages(), QStringList(QStringLiteral("未設定連線字串!\r\n請系統管理人員檢查主選單系統設定")));
    QCOMPARE(seam.events.first().icon, MsgIcon::Critical);
    QCOMPARE(seam.events.first().caption, kAppTitle);
    QVERIFY(seam.ended);
    QVERIFY(!gConn);
    QVERIFY(!ActivityLogText().contains(QLatin1String("Retry")));
}

void tst_connection::startConnectionFails()
{
    ScriptedSeam seam;
    QString shown;
    seam.modalScripts.enqueue([&shown](QDialog &d) {
        auto &sure = static_cast<frmSure &>(d);
        shown = sure.elaMsg->text();
        QVERIFY(sure.cmdCancel->isHidden());
        QCOMPARE(sure.cmdOK->text(), QStringLiteral("確定"));
        sure.cmdOK->click();
    });
    const QString dead = DeadPgString(QString());
    const QString stored = dead.left(dead.indexOf(QLatin1String(";Password=")));
    HandOver(QStringLiteral("QM"), stored, Encrypt(kSecret, kKey));
    QVERIFY(!StartConnection());
    QVERIFY(seam.ended);
    // The connection was tried with the clear password.
    QCOMPARE(gCntStr, stored + QStringLiteral(";Password=") + kSecret + u';');

    if (IsNetworkAlive()) {
        QCOMPARE(seam.messages(), QStringList(QStringLiteral("連線失敗!\r\n") + ConnectionString::redacted(gCntStr)
                                              + QStringLiteral("\r\n")));
        QCOMPARE(seam.events.first().icon, MsgIcon::Critical);
        QVERIFY(seam.messages().first().contains(QLatin1String("Password=****;")));
    } else {
        QCOMPARE(shown, QStringLiteral("連線失敗!\r\n[原因]網路已斷線, 請檢查集線器/路由器!!"));
    }
    for (const QString &m : seam.messages())
        QVERIFY(!m.contains(kSecret));
    QVERIFY(!ErrLogText().contains(kSecret));
    QVERIFY(!ActivityLogText().contains(kSecret));
    QCOMPARE(ActivityLogText().count(QStringLiteral("Retry count = ")), 3);
}

void tst_connection::startConnects_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("provider"); // replaces the SQLite provider name
    QTest::addColumn<QString>("apid");     // the argument; the settings say QM
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("withKey"); // the settings file names the scrambling key
    QTest::newRow("sqlite") << "sqlite" << "" << "" << "s3cret" << "SQLITE" << true;
    QTest::newRow("sqlite, no password") << "sqlite" << "" << "" << "" << "SQLITE" << true;
    QTest::newRow("sqlite, no password, no key") << "sqlite" << "" << "" << "" << "SQLITE" << false;
    QTest::newRow("jet on sqlite") << "sqlite" << "Microsoft.Jet.OLEDB.4.0" << "" << "s3cret" << "SQLITE" << true;
    QTest::newRow("sqlite, application id given") << "sqlite" << "" << "QM2" << "s3cret" << "SQLITE" << true;
    QTest::newRow("postgresql") << "postgresql" << "" << "" << "s3cret" << "PG_SQL" << true;
}

void tst_connection::startConnects()
{
    QFETCH(QString, engine);
    QFETCH(QString, provider);
    QFETCH(QString, apid);
    QFETCH(QString, password);
    QFETCH(QString, type);
    QFETCH(bool, withKey);
    TRV_ENGINE_READY(engine);
    ScriptedSeam seam;
    QString cntStr = FreshDatabase(engine, m_root->dat(), QStringLiteral("start"), QStringLiteral("store"));
    if (!provider.isEmpty())
        cntStr.replace(QStringLiteral("Provider=SQLite"), QStringLiteral("Provider=") + provider);
    const QString app = apid.isEmpty() ? QStringLiteral("QM") : apid;
    HandOver(QStringLiteral("QM"), QString(), QString());
    SaveSetting(QStringLiteral("VO_DUD"), QStringLiteral("ADOCntStr"), app, cntStr);
    SaveSetting(QStringLiteral("VO_DUD"), QStringLiteral("DBPWD"), app, Encrypt(password, kKey));
    if (!withKey) {
        m_root->writeIni("[PARAM]\r\nCustName=HQ\r\n");
        InitGlobal(QStringLiteral("IDPARAM.INI"));
    }
    ApplyDialect(QStringLiteral("MSDAORA"));

    QVERIFY(StartConnection(apid));
    QVERIFY(seam.events.isEmpty());
    QVERIFY(!seam.ended);
    QCOMPARE(gAPID, app);
    QCOMPARE(gDBType, type);
    QVERIFY(gConn && gConn->isOpen());
    QCOMPARE(gConn->connectionTimeout(), 9);
    QCOMPARE(gConn->commandTimeout(), 0);
    // The PostgreSQL string holds its password already; the others get theirs.
    if (engine == QLatin1String("postgresql"))
        QCOMPARE(gCntStr, cntStr);
    else if (provider.isEmpty())
        QCOMPARE(gCntStr, cntStr + QStringLiteral(";Password=") + password + u';');
    else
        QCOMPARE(gCntStr, cntStr + QStringLiteral(";Jet OLEDB:Database Password=") + password + u';');
    QCOMPARE(Scalar(*gConn, QStringLiteral("Select count(*) from xxPARAM")).toInt(), 0);
}

void tst_connection::startConnectsWithAnyPassword_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("password");
    NastyPasswordRows({QStringLiteral("sqlite"), QStringLiteral("postgresql")}, false);
}

void tst_connection::startConnectsWithAnyPassword()
{
    QFETCH(QString, engine);
    QFETCH(QString, password);
    TRV_ENGINE_READY(engine);
    ScriptedSeam seam;
    const QString stored = Encrypt(password, kKey);

    std::unique_ptr<PasswordRole> role;
    QString cntStr;
    if (engine == QLatin1String("postgresql")) {
        QVERIFY2(PasswordCheckingServer(), "the server does not check passwords: start it with scripts/pg-start.sh");
        role = std::make_unique<PasswordRole>(password);
        cntStr = role->connectionString();
    } else {
        cntStr = FreshDatabase(engine, m_root->dat(), QStringLiteral("pw"), QStringLiteral("store"));
    }
    HandOver(QStringLiteral("QM"), cntStr, stored);

    QVERIFY(StartConnection());
    QCOMPARE(seam.messages(), QStringList());
    QVERIFY(!seam.ended);
    QVERIFY(gConn && gConn->isOpen());
    QCOMPARE(gCntStr, WithPasswordPart(cntStr, password));
    QCOMPARE(ConnectionString::parse(gCntStr).password(), password);
    QCOMPARE(ErrLogText(), QString());

    if (role) {
        QCOMPARE(Scalar(*gConn, QStringLiteral("SELECT current_user")).toString(), role->name());
        // The server does check: a password one character longer is refused,
        // and the refusal's record shows neither password.
        std::shared_ptr<Connection> wrong;
        QVERIFY(!ConnectADO(WithPasswordPart(cntStr, password + u'x'), wrong));
        const QString errors = ErrLogText();
        QVERIFY(errors.contains(QStringLiteral("處理程序: (ConnectADO:") + cntStr + QStringLiteral(";Password=****;)")));
        QVERIFY(errors.contains(QLatin1String("password authentication failed")));
        if (password.trimmed().size() > 2)
            QVERIFY2(!errors.contains(password.trimmed()), qPrintable(errors));
    }
}

void tst_connection::refusedStartShowsNoPassword_data()
{
    // SECRET stands for a password with the string's separators in it,
    // PORT for a port nobody listens on; the settings hold the scrambled
    // kSecret as well, which the program appends.
    QTest::addColumn<QString>("stored");
    QTest::newRow("uri") << "postgresql://hq:SECRET@127.0.0.1:PORT/store";
    QTest::newRow("uri, short scheme") << "postgres://hq:SECRET@127.0.0.1:PORT/store?sslmode=disable";
    QTest::newRow("uri, password parameter") << "postgresql://127.0.0.1:PORT/store?user=hq&password=SECRET";
    QTest::newRow("libpq, quoted") << "host=127.0.0.1 port=PORT dbname=store user=hq password='SECRET'";
    QTest::newRow("libpq, bare") << "host=127.0.0.1 port=PORT dbname=store user=hq password=R2mWP9sD";
    QTest::newRow("ole db, quoted") << "Provider=PostgreSQL OLE DB Provider;Data Source=127.0.0.1;Port=PORT;"
                                       "Location=store;User ID=hq;Password=\"SECRET\"";
    QTest::newRow("sqlite file named by a uri") << "Provider=SQLite;Data Source=postgresql://hq:SECRET@127.0.0.1/store";
}

void tst_connection::refusedStartShowsNoPassword()
{
    QFETCH(QString, stored);
    // Each piece stands for itself: none may show, whole or cut at a separator.
    const QStringList pieces = {QStringLiteral("K7vQ"), QStringLiteral("R2mW"), QStringLiteral("P9sD"),
                                QStringLiteral("L4nX"), kSecret};
    const QString secret = QStringLiteral("K7vQ;R2mW'P9sD\"L4nX");
    QString libpqSecret = secret;
    libpqSecret.replace(u'\'', QStringLiteral("\\'"));
    const QString dead = DeadPgString(QString());
    const QString port = dead.section(QStringLiteral("Port="), 1).section(u';', 0, 0);
    QString text = stored;
    text.replace(QStringLiteral("PORT"), port);
    if (text.startsWith(QLatin1String("host=")))
        text.replace(QStringLiteral("SECRET"), libpqSecret);
    else if (text.startsWith(QLatin1String("Provider=PostgreSQL")))
        text.replace(QStringLiteral("SECRET"), QString(secret).replace(u'"', QStringLiteral("\"\"")));
    else
        text.replace(QStringLiteral("SECRET"), secret);

    ScriptedSeam seam;
    QString shown;
    seam.modalScripts.enqueue([&shown](QDialog &d) {
        auto &sure = static_cast<frmSure &>(d);
        shown = sure.elaMsg->text();
        sure.cmdOK->click();
    });
    HandOver(QStringLiteral("QM"), text, Encrypt(kSecret, kKey));
    QVERIFY(!StartConnection());
    QVERIFY(seam.ended);
    QVERIFY(!gConn || !gConn->isOpen());

    const QString masked = ConnectionString::redacted(gCntStr);
    QVERIFY(masked.contains(QLatin1String("****")));
    if (IsNetworkAlive())
        QCOMPARE(seam.messages(), QStringList(QStringLiteral("連線失敗!\r\n") + masked + QStringLiteral("\r\n")));
    const QString errors = ErrLogText();
    QVERIFY(errors.contains(QStringLiteral("處理程序: (ConnectADO:") + masked + QStringLiteral(")\r\n")));
    const QStringList texts = seam.messages() + QStringList{shown, masked, errors, ActivityLogText()};
    for (const QString &t : texts) {
        for (const QString &piece : pieces)
            QVERIFY2(!t.contains(piece), qPrintable(piece + QStringLiteral(" shows in: ") + t));
    }
}

void tst_connection::activityRow_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QVariant>("remark"); // null: no remark given
    for (const char *e : {"sqlite", "postgresql"}) {
        QTest::addRow("%s, no remark", e) << QString::fromLatin1(e) << QVariant();
        QTest::addRow("%s, remark", e) << QString::fromLatin1(e) << QVariant(QStringLiteral("盤點日 2024/05/01 's"));
    }
}

void tst_connection::activityRow()
{
    QFETCH(QString, engine);
    QFETCH(QVariant, remark);
    TRV_ENGINE_READY(engine);
    ScriptedSeam seam;
    gConn = OpenDb(FreshDatabase(engine, m_root->dat(), QStringLiteral("aplog"), QStringLiteral("store")));
    SetDBType();
    gUserID = QStringLiteral("HQ01");
    gWSName = QStringLiteral("HEAD-OFFICE-STOCK-PC-0042");
    const QString message = QStringLiteral("  O'Brien's count 庫存 ");

    if (remark.isNull())
        WriteAPLog(QStringLiteral("TRV518"), QStringLiteral("庫存結算"), message);
    else
        WriteAPLog(QStringLiteral("TRV518"), QStringLiteral("庫存結算"), message, remark.toString());
    QVERIFY(seam.events.isEmpty());
    QCOMPARE(gSQL.contains(QLatin1String(" Remark, ")), !remark.isNull());
    QCOMPARE(ErrLogText(), QString());

    Recordset rs = gConn->execute(QStringLiteral("Select * from xxAPLOG"));
    QVERIFY(!rs.eof());
    QCOMPARE(rs.value(QStringLiteral("UserID")).toString(), QStringLiteral("HQ01"));
    QCOMPARE(rs.value(QStringLiteral("LoginWS")).toString(), gWSName.left(20));
    QCOMPARE(rs.value(QStringLiteral("ProgID")).toString(), QStringLiteral("TRV518"));
    QCOMPARE(rs.value(QStringLiteral("ActionID")).toString(), QStringLiteral("庫存結算"));
    QCOMPARE(rs.value(QStringLiteral("LogMsg")).toString(), message.trimmed());
    QCOMPARE(rs.value(QStringLiteral("Remark")).isNull(), remark.isNull());
    if (!remark.isNull())
        QCOMPARE(rs.value(QStringLiteral("Remark")).toString(), remark.toString());
    const QDateTime stamp = rs.value(QStringLiteral("FileDate")).toDateTime();
    QVERIFY(qAbs(stamp.secsTo(QDateTime::currentDateTime())) < 120);
    rs.moveNext();
    QVERIFY(rs.eof());
}

void tst_connection::activityRowWithoutTable_data()
{
    EngineRows();
}

void tst_connection::activityRowWithoutTable()
{
    QFETCH(QString, engine);
    TRV_ENGINE_READY(engine);
    ScriptedSeam seam;
    gConn = OpenDb(FreshDatabase(engine, m_root->dat(), QStringLiteral("aplog"), QString()));
    SetDBType();
    WriteAPLog(QStringLiteral("TRV518"), QStringLiteral("庫存結算"), QStringLiteral("x"));
    QVERIFY(seam.events.isEmpty());
    QCOMPARE(ErrLogText().count(QStringLiteral("處理程序: (WriteAPLog)\r\n")), 1);
}

QTEST_MAIN(tst_connection)
#include "tst_connection.moc"
