// The whole start-up, Main, on a small seeded root: settings file, message
// catalogue, an embedded store database and a menu database.
#include "ScriptedSeam.h"
#include "StartupFixture.h"
#include "StoreDb.h"
#include "TestEnv.h"
#include "suite/Params.h"
#include "suite/Rights.h"
#include "config/SettingsStore.h"
#include "db/Dialect.h"
#include "msgcat/MsgCatalog.h"
#include "startup/bmTRV518.h"
#include "mainwindow/fmTRV518.h"

#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace trv;
using namespace trv::test;

namespace {

// Writes what the menu program and the installer leave behind for a start.
void SeedRoot(const ProgramRoot &root, const QString &group, const QString &user, bool stopText, bool menuTables)
{
    // The settings file names the message catalogue IDMSG.MDB, and the next line writes a
    // catalogue of that same name into the bin folder.
    root.writeIni(QStringLiteral("[PARAM]\r\nCustName=示範總部\r\nIDMSG=IDMSG.MDB\r\nPwdKey=QMKEY5\r\n").toUtf8());
    // With stopText false the catalogue lacks the "ProgStopRun" text, and the data rows then
    // expect the bare key "ProgStopRun" at the end of the stop box instead of "程式停止執行".
    WriteCatalogue(root.bin() + QStringLiteral("/IDMSG.MDB"), stopText);

    const QString store = FreshDatabase(QStringLiteral("sqlite"), root.dat(), QStringLiteral("store"), QStringLiteral("store"));
    // OPDATE is stored in the short form 2024/5/1, while both tests expect gOPDate as 2024/05/01.
    // A start that reached the store parameters therefore shows the normalised date.
    OpenDb(store)->execute(QStringLiteral("INSERT INTO xxPARAM (ParamID, ParamValue) VALUES ('OPDATE', '2024/5/1'), "
                                          "('StoreID', 'HQ')"));
    // Without menuTables the menu database exists but has no schema, so the rights check
    // (SetRight) fails on a missing table.
    const QString menu = FreshDatabase(QStringLiteral("sqlite"), root.dat(), QStringLiteral("menu"),
                                       menuTables ? QStringLiteral("menu") : QString());
    if (menuTables) {
        auto c = OpenDb(menu);
        c->execute(QStringLiteral("INSERT INTO ID_User (UserID, GrpID) VALUES ('HQ01', 'ADMIN'), ('CLERK', 'CLERK'), "
                                  "('GUEST', 'STOP')"));
        // CLERK has RFlag Y, AFlag N, DFlag N, UFlag Y, QFlag Y and PFlag N. startShowsTheWindow
        // checks this row as add and print hidden, update shown. STOP has RFlag N, which the "no
        // run right" row turns into ErrorNoRunRight.
        c->execute(QStringLiteral("INSERT INTO ID_Right (GrpID, APID, ProgID, RFlag, AFlag, DFlag, UFlag, QFlag, PFlag) "
                                  "VALUES ('ADMIN', 'QM', 'TRV518', 'Y', 'Y', 'Y', 'Y', 'Y', 'Y'), "
                                  "('CLERK', 'QM', 'TRV518', 'Y', 'N', 'N', 'Y', 'Y', 'N'), "
                                  "('STOP', 'QM', 'TRV518', 'N', 'Y', 'Y', 'Y', 'Y', 'Y')"));
    }
    // The APID QM selects the VO_DUD keys below; store and menu are reached only through these
    // connection strings, and group and user come from the data row.
    SaveSetting(QStringLiteral("SYS"), QStringLiteral("ID"), QStringLiteral("APID"), QStringLiteral("QM"));
    SaveSetting(QStringLiteral("VO_DUD"), QStringLiteral("ADOCntStr"), QStringLiteral("QM"), store);
    SaveSetting(QStringLiteral("VO_DUD"), QStringLiteral("DBPWD"), QStringLiteral("QM"), QString());
    SaveSetting(QStringLiteral("SYS"), QStringLiteral("ID"), QStringLiteral("IDMENUCNTSTR"), menu);
    SaveSetting(QStringLiteral("SYS"), QStringLiteral("ID"), QStringLiteral("GrpID"), group);
    // startShowsTheWindow finds this UserID setting empty after a successful Main, so each start
    // must seed it again.
    SaveSetting(QStringLiteral("SYS"), QStringLiteral("ID"), QStringLiteral("UserID"), user);
}

} // namespace

class tst_main : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void rightsStopTheStart_data();
    void rightsStopTheStart();
    void startShowsTheWindow();
};

void tst_main::initTestCase()
{
    // The one-instance lock of these starts stays apart from any running
    // program; the folder outlives the lock, which goes at process exit.
    static QTemporaryDir lockDir;
    QVERIFY(lockDir.isValid());
    // Set before any Main runs in this process, so every start in the suite takes its lock in
    // lockDir.
    qputenv("TMPDIR", lockDir.path().toLocal8Bit());
}

void tst_main::cleanup()
{
    // Main leaves gMainForm alive even when it refuses to start. Deleting it here, and closing the
    // connection and catalogue, keeps one data row from seeing another's state.
    delete gMainForm;
    gMainForm = nullptr;
    gConn.reset();
    CloseMsgDB();
}

void tst_main::rightsStopTheStart_data()
{
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("user");
    QTest::addColumn<bool>("stopText");   // the catalogue holds "ProgStopRun"
    QTest::addColumn<bool>("menuTables");
    QTest::addColumn<QString>("firstBox"); // the start of a box shown before the stop box
    QTest::addColumn<QString>("stopBox");
    // NOBODY has no ID_User row, so no earlier box is shown and the stop box joins the
    // ErrorNoUserRec text and the stop text with CRLF.
    QTest::newRow("unknown user") << "ADMIN" << "NOBODY" << true << true << ""
                                  << CatalogueText(QStringLiteral("ErrorNoUserRec")) + "\r\n" + "程式停止執行";
    QTest::newRow("no run right, catalogue without the stop text")
        << "STOP" << "GUEST" << false << true << ""
        << CatalogueText(QStringLiteral("ErrorNoRunRight")) + "\r\nProgStopRun";
    // Here the failing SQL first shows a box starting with the procedure name, and the stop box
    // has nothing before its line break.
    QTest::newRow("menu database without tables") << "ADMIN" << "HQ01" << true << false
                                                  << "處理程序: (SetRight)\r\n" << "\r\n程式停止執行";
}

void tst_main::rightsStopTheStart()
{
    QFETCH(QString, group);
    QFETCH(QString, user);
    QFETCH(bool, stopText);
    QFETCH(bool, menuTables);
    QFETCH(QString, firstBox);
    QFETCH(QString, stopBox);
    ProgramRoot root;
    SeedRoot(root, group, user, stopText, menuTables);
    ScriptedSeam seam;

    QVERIFY(!Main());
    QVERIFY(seam.ended);
    const QStringList boxes = seam.messages();
    // One box when firstBox is empty, otherwise the earlier box plus the stop box.
    QCOMPARE(boxes.size(), firstBox.isEmpty() ? 1 : 2);
    if (!firstBox.isEmpty())
        QVERIFY(boxes.first().startsWith(firstBox));
    QCOMPARE(boxes.last(), stopBox);
    QCOMPARE(seam.events.last().kind, QStringLiteral("end"));
    // The last event is the end, so the one before it must be the stop box itself.
    const SeamEvent &box = seam.events.at(seam.events.size() - 2);
    QCOMPARE(box.icon, MsgIcon::Critical);
    QCOMPARE(box.buttons, MsgButtons::OK);
    QCOMPARE(box.caption, kAppTitle);
    // The start got as far as the rights check, and no further.
    QCOMPARE(gOPDate, QStringLiteral("2024/05/01"));
    // The main form was built but never shown.
    QVERIFY(gMainForm);
    QVERIFY(!gMainForm->isVisible());
}

void tst_main::startShowsTheWindow()
{
    ProgramRoot root;
    SeedRoot(root, QStringLiteral("CLERK"), QStringLiteral("CLERK"), true, true);
    ScriptedSeam seam;

    QVERIFY(Main());
    QVERIFY(!seam.ended);
    QVERIFY(seam.messages().isEmpty());
    // The engine name of the connection string comes back in upper case.
    QCOMPARE(gDBType, QStringLiteral("SQLITE"));
    QCOMPARE(gOPDate, QStringLiteral("2024/05/01"));
    QCOMPARE(gStoreID, QStringLiteral("HQ"));
    QVERIFY(gMainForm && gMainForm->isVisible());
    // The window loaded after the rights check and shows who signed in.
    QCOMPARE(gMainForm->lblStatus->text(), QStringLiteral("CLERK"));
    // Buttons follow the CLERK rights row: AFlag N hides add, PFlag N hides print, and UFlag Y
    // keeps update.
    QVERIFY(gMainForm->cmdAddNew->isHidden());
    QVERIFY(gMainForm->cmdPrint->isHidden());
    QVERIFY(!gMainForm->cmdUpdate->isHidden());
    QVERIFY(GetSetting(QStringLiteral("SYS"), QStringLiteral("ID"), QStringLiteral("UserID")).isEmpty());
}

QTEST_MAIN(tst_main)
#include "tst_main.moc"
