// The message catalogue: opening it, look-ups with placeholders, and what
// happens when the file is missing or is no database.
#include "ScriptedSeam.h"
#include "StartupFixture.h"
#include "StoreDb.h"
#include "TestEnv.h"
#include "config/IniFile.h"
#include "msgcat/MsgCatalog.h"

#include <QDir>
#include <QFile>
#include <QtTest>

using namespace trv;
using namespace trv::test;

namespace {

std::optional<QString> Arg(const QVariant &v)
{
    if (v.isNull())
        return std::nullopt;
    return v.toString();
}

} // namespace

class tst_msgcat : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void missingFile();
    void notADatabase();
    void lookUp_data();
    void lookUp();
    void whereTheFileIs_data();
    void whereTheFileIs();

private:
    std::unique_ptr<ProgramRoot> m_root;
};

void tst_msgcat::init()
{
    m_root = std::make_unique<ProgramRoot>();
    m_root->writeIni("[PARAM]\r\nCustName=HQ\r\n");
    InitGlobal(QStringLiteral("IDPARAM.INI"));
}

void tst_msgcat::cleanup()
{
    CloseMsgDB();
    m_root.reset();
}

void tst_msgcat::missingFile()
{
    ScriptedSeam seam;
    // A catalogue that opened earlier must not answer once the file is gone.
    const QString file = m_root->bin() + QStringLiteral("/IDMSG.MDB");
    WriteCatalogue(file);
    QVERIFY(InitMsgDB());
    QVERIFY(QFile::remove(file));

    QVERIFY(!InitMsgDB());
    QCOMPARE(seam.messages(), QStringList(QStringLiteral("Error Open MSGDB:") + file));
    QCOMPARE(seam.events.first().icon, MsgIcon::Information);
    QCOMPARE(ErrLogText(), QString());
    QCOMPARE(LocalMsg(QStringLiteral("ProgStopRun")), QString());
    QCOMPARE(ErrLogText().count(QStringLiteral("處理程序: (LocalMsg)\r\n")), 1);
}

void tst_msgcat::notADatabase()
{
    ScriptedSeam seam;
    QFile bad(m_root->bin() + QStringLiteral("/IDMSG.MDB"));
    QVERIFY(bad.open(QIODevice::WriteOnly | QIODevice::Truncate));
    bad.write(QByteArray("Standard Jet DB, but not really\0\0\0\0", 36).repeated(40));
    bad.close();

    QVERIFY(!InitMsgDB());
    QCOMPARE(seam.messages().size(), 1);
    QVERIFY(seam.messages().first().startsWith(QStringLiteral("處理程序: (InitMsgDB)\r\n")));
    QCOMPARE(seam.beeps(), 1);
    QCOMPARE(ErrLogText().count(QStringLiteral("處理程序: (InitMsgDB)\r\n")), 1);

    seam.clear();
    QCOMPARE(LocalMsg(QStringLiteral("ProgStopRun")), QString());
    QCOMPARE(IDMSG(QStringLiteral("ProgStopRun"), QStringLiteral("a")), QString());
    QVERIFY(seam.events.isEmpty());
    QCOMPARE(ErrLogText().count(QStringLiteral("處理程序: (LocalMsg)\r\n")), 1);
    QCOMPARE(ErrLogText().count(QStringLiteral("處理程序: (IDMSG)\r\n")), 1);
}

void tst_msgcat::lookUp_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QVariant>("p1"); // null: not given
    QTest::addColumn<QVariant>("p2");
    QTest::addColumn<QVariant>("p3");
    QTest::addColumn<QString>("expected");
    const QVariant none;
    const QVariant five(QStringLiteral("5"));
    const QVariant nine(QStringLiteral("9"));
    QTest::newRow("plain text") << "ProgStopRun" << none << none << none << "程式停止執行";
    QTest::newRow("id missing") << "NoSuchMessage" << none << none << none << "NoSuchMessage";
    QTest::newRow("id with a quote") << "it's' OR '1'='1" << none << none << none << "it's' OR '1'='1";
    QTest::newRow("first only") << "Rows" << five << none << none << "第5筆, 共%%2筆";
    QTest::newRow("second without first") << "Rows" << none << nine << none << "第%%1筆, 共%%2筆";
    QTest::newRow("both") << "Rows" << five << nine << none << "第5筆, 共9筆";
    QTest::newRow("first and third") << "Three" << QVariant("a") << none << QVariant("c") << "a-%%2-%%3 a";
    QTest::newRow("all three") << "Three" << QVariant("a") << QVariant("b") << QVariant("c") << "a-b-c a";
    QTest::newRow("empty argument is given") << "Rows" << QVariant(QString()) << nine << none << "第筆, 共9筆";
    QTest::newRow("null text") << "Empty" << five << none << none << "";
}

void tst_msgcat::lookUp()
{
    QFETCH(QString, id);
    QFETCH(QVariant, p1);
    QFETCH(QVariant, p2);
    QFETCH(QVariant, p3);
    QFETCH(QString, expected);
    ScriptedSeam seam;
    const QString file = m_root->bin() + QStringLiteral("/IDMSG.MDB");
    WriteCatalogue(file);
    {
        auto c = OpenDb(QStringLiteral("Provider=SQLite;Data Source=") + file);
        c->execute(QStringLiteral("INSERT INTO Msg (MsgID, MsgText) VALUES ('Rows', '第%%1筆, 共%%2筆'), "
                                  "('Three', '%%1-%%2-%%3 %%1'), ('Empty', NULL)"));
    }
    QVERIFY(InitMsgDB());
    QCOMPARE(LocalMsg(id, Arg(p1), Arg(p2), Arg(p3)), expected);
    QCOMPARE(IDMSG(id, Arg(p1), Arg(p2), Arg(p3)), expected);
    QVERIFY(seam.events.isEmpty());
    QCOMPARE(ErrLogText(), QString());
}

void tst_msgcat::whereTheFileIs_data()
{
    QTest::addColumn<QString>("key");  // the settings file's IDMSG
    QTest::addColumn<QString>("file"); // where the catalogue is, under the root
    QTest::newRow("default") << "" << "bin/IDMSG.MDB";
    QTest::newRow("other name") << "MSG.DB" << "bin/MSG.DB";
    QTest::newRow("sub-folder") << "msg\\IDMSG.MDB" << "bin/msg/IDMSG.MDB";
    QTest::newRow("beside the program folder") << "..\\DAT\\IDMSG.MDB" << "DAT/IDMSG.MDB";
}

void tst_msgcat::whereTheFileIs()
{
    QFETCH(QString, key);
    QFETCH(QString, file);
    ScriptedSeam seam;
    m_root->writeIni((QStringLiteral("[PARAM]\r\nIDMSG=") + key + QStringLiteral("\r\n")).toUtf8());
    InitGlobal(QStringLiteral("IDPARAM.INI"));
    const QString path = m_root->root() + u'/' + file;
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    WriteCatalogue(path);
    QVERIFY(InitMsgDB());
    QCOMPARE(LocalMsg(QStringLiteral("ErrorNoRunRight")), CatalogueText(QStringLiteral("ErrorNoRunRight")));
    QVERIFY(seam.events.isEmpty());
}

QTEST_MAIN(tst_msgcat)
#include "tst_msgcat.moc"
