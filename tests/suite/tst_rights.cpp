// The user's rights for this program, read from the menu database on a
// SQLite file and on the PostgreSQL server, and the buttons they hide.
#include "ScriptedSeam.h"
#include "StartupFixture.h"
#include "StoreDb.h"
#include "TestEnv.h"
#include "config/IniFile.h"
#include "dialogs/RightsButtons.h"
#include "suite/Rights.h"
#include "config/SettingsStore.h"
#include "db/ConnectionString.h"
#include "db/Dialect.h"
#include "db/Literals.h"
#include "db/Connect.h"
#include "msgcat/MsgCatalog.h"
#include "mainwindow/fmTRV518.h"

#include <QPushButton>
#include <QTabWidget>
#include <QtTest>

using namespace trv;
using namespace trv::test;

namespace {

// Reads the rights as start-up does and hides the window's forbidden buttons.
bool SetRightOn(QString &msg, QWidget *window)
{
    // SetRight receives the program id and fills msg. HideForbiddenButtons reads gRights only
    // after SetRight has returned, and only when the run is allowed, so a refusal leaves every
    // button as it was.
    const bool allowed = SetRight(QStringLiteral("TRV518"), msg);
    if (allowed)
        HideForbiddenButtons(window, gRights);
    return allowed;
}

// These are the button names the rights flags govern. In the test data the Q flag covers both
// cmdQuery and cmdBrowse.
const QStringList kGoverned = {QStringLiteral("cmdAddNew"), QStringLiteral("cmdQuery"), QStringLiteral("cmdBrowse"),
                               QStringLiteral("cmdUpdate"), QStringLiteral("cmdDelete"), QStringLiteral("cmdPrint")};

// A window with every governed button, spread over the pages of a tab
// control the way the suite's windows have them, and one button no flag
// governs.
struct ButtonWindow {
    // The window owns the tab control, its pages and every button through Qt parenting, while the
    // buttons map only points at them.
    QWidget window;
    QMap<QString, QPushButton *> buttons;

    ButtonWindow()
    {
        auto *tabs = new QTabWidget(&window);
        // The pages start without a parent; addTab reparents them into the tab control.
        QWidget *pages[2] = {new QWidget, new QWidget};
        tabs->addTab(pages[0], QStringLiteral("設定"));
        tabs->addTab(pages[1], QStringLiteral("庫存盤點表"));
        // i % 2 alternates the pages: cmdAddNew, cmdBrowse and cmdDelete go on page 0, and
        // cmdQuery, cmdUpdate and cmdPrint on page 1. This puts hidden buttons both on the current
        // page and on one not shown.
        for (int i = 0; i < kGoverned.size(); ++i)
            add(kGoverned.at(i), pages[i % 2]);
        // cmdExit is in no expected hidden list, so each row also checks that a button no flag
        // governs is left alone.
        add(QStringLiteral("cmdExit"), &window);
    }
    void add(const QString &name, QWidget *parent)
    {
        auto *b = new QPushButton(name, parent);
        // Caption, object name and map key are all the same string, so expected hidden lists name
        // buttons directly.
        b->setObjectName(name);
        buttons.insert(name, b);
    }
};

// The "(missing)" default tells an absent key from one saved empty. Tests expect an empty QString,
// so after a start the key must still be there but empty.
QString HandOverValue(const QString &key)
{
    return GetSetting(QStringLiteral("SYS"), QStringLiteral("ID"), key, QStringLiteral("(missing)"));
}

// This writes the three values start-up reads: the menu connection string, the group and the user.
void HandOver(const QString &menu, const QString &group, const QString &user)
{
    SaveSetting(QStringLiteral("SYS"), QStringLiteral("ID"), QStringLiteral("IDMENUCNTSTR"), menu);
    SaveSetting(QStringLiteral("SYS"), QStringLiteral("ID"), QStringLiteral("GrpID"), group);
    SaveSetting(QStringLiteral("SYS"), QStringLiteral("ID"), QStringLiteral("UserID"), user);
}

QString Flag(const QVariant &v)
{
    // A null QVariant becomes an unquoted SQL NULL, while "" becomes a quoted empty string, so
    // rows can store NULL and an empty flag separately.
    return v.isNull() ? QStringLiteral("NULL") : QuotStr(v);
}

} // namespace

class tst_rights : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void flags_data();
    void flags();
    void noUserOrNoRights_data();
    void noUserOrNoRights();
    void menuUnreachable_data();
    void menuUnreachable();
    void menuWithoutTables_data();
    void menuWithoutTables();
    void mainWindowButtons();

private:
    // A menu database with the user HQ01 of group ADMIN; gives its string.
    QString menuDb(const QString &engine);
    // The root is recreated in init, so each test function runs in a new program folder.
    std::unique_ptr<ProgramRoot> m_root;
};

void tst_rights::init()
{
    // The INI file must exist before InitGlobal reads it, and the catalogue before InitMsgDB opens
    // it.
    m_root = std::make_unique<ProgramRoot>();
    m_root->writeIni("[PARAM]\r\nCustName=HQ\r\n");
    InitGlobal(QStringLiteral("IDPARAM.INI"));
    WriteCatalogue(m_root->bin() + QStringLiteral("/IDMSG.MDB"));
    QVERIFY(InitMsgDB());
    // A retry wait of 0 keeps the retries against an unreachable menu database from slowing the
    // tests.
    SetConnectRetryWait(0);
    // QM is the APID the stored rights rows must carry to match.
    gAPID = QStringLiteral("QM");
}

void tst_rights::cleanup()
{
    SetConnectRetryWait(1);
    CloseMsgDB();
    // The root goes last, after CloseMsgDB has let go of the catalogue file.
    m_root.reset();
}

QString tst_rights::menuDb(const QString &engine)
{
    // The menu database lives in the root's data folder as menu.db on SQLite, or as trv518_menu on
    // PostgreSQL.
    const QString cs = FreshDatabase(engine, m_root->dat(), QStringLiteral("menu"), QStringLiteral("menu"));
    // Only the user row is stored here; each test adds the ID_Right row it needs.
    OpenDb(cs)->execute(QStringLiteral("INSERT INTO ID_User (UserID, UserName, GrpID) VALUES ('HQ01', '總部主管', 'ADMIN')"));
    return cs;
}

void tst_rights::flags_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QVariantList>("flags"); // R, A, D, U, Q, P; null for NULL
    QTest::addColumn<bool>("allowed");
    QTest::addColumn<QString>("reason"); // message id
    QTest::addColumn<QStringList>("hidden");
    // none is a null QVariant, which Flag turns into an SQL NULL.
    const QVariant Y(QStringLiteral("Y")), N(QStringLiteral("N")), none;
    for (const char *e : {"sqlite", "postgresql"}) {
        const QString engine = QString::fromLatin1(e);
        QTest::addRow("%s, all Y", e) << engine << QVariantList{Y, Y, Y, Y, Y, Y} << true << "" << QStringList();
        // Only an upper-case N in the run flag refuses; empty, NULL and a lower-case n still allow
        // the run.
        QTest::addRow("%s, run flag empty", e) << engine << QVariantList{"", Y, Y, Y, Y, Y} << true << "" << QStringList();
        QTest::addRow("%s, run flag null", e) << engine << QVariantList{none, Y, Y, Y, Y, Y} << true << "" << QStringList();
        QTest::addRow("%s, run flag n", e) << engine << QVariantList{"n", Y, Y, Y, Y, Y} << true << "" << QStringList();
        // A refused run hides nothing, because HideForbiddenButtons is never reached.
        QTest::addRow("%s, run flag N", e) << engine << QVariantList{N, N, N, N, N, N} << false << "ErrorNoRunRight"
                                           << QStringList();
        // For the other flags the rule is reversed: anything but Y hides, so y, empty, NULL and N
        // all hide the button.
        QTest::addRow("%s, add y", e) << engine << QVariantList{Y, "y", Y, Y, Y, Y} << true << ""
                                      << QStringList{"cmdAddNew"};
        QTest::addRow("%s, delete empty", e) << engine << QVariantList{Y, Y, "", Y, Y, Y} << true << ""
                                             << QStringList{"cmdDelete"};
        QTest::addRow("%s, update null", e) << engine << QVariantList{Y, Y, Y, none, Y, Y} << true << ""
                                            << QStringList{"cmdUpdate"};
        QTest::addRow("%s, query N", e) << engine << QVariantList{Y, Y, Y, Y, N, Y} << true << ""
                                        << QStringList{"cmdQuery", "cmdBrowse"};
        QTest::addRow("%s, print N", e) << engine << QVariantList{Y, Y, Y, Y, Y, N} << true << ""
                                        << QStringList{"cmdPrint"};
        // With only the run flag set and the rest NULL, all six governed buttons are hidden while
        // cmdExit stays.
        QTest::addRow("%s, only run", e) << engine << QVariantList{Y, none, none, none, none, none} << true << ""
                                         << kGoverned;
    }
}

void tst_rights::flags()
{
    QFETCH(QString, engine);
    QFETCH(QVariantList, flags);
    QFETCH(bool, allowed);
    QFETCH(QString, reason);
    QFETCH(QStringList, hidden);
    TRV_ENGINE_READY(engine);
    // Refusals must reach the caller through msg alone; the seam expects no message box in any
    // row.
    ScriptedSeam seam;
    const QString cs = menuDb(engine);
    OpenDb(cs)->execute(QStringLiteral("INSERT INTO ID_Right (GrpID, APID, ProgID, RFlag, AFlag, DFlag, UFlag, QFlag, PFlag) "
                                       "VALUES ('ADMIN', 'QM', 'TRV518', %1, %2, %3, %4, %5, %6)")
                            .arg(Flag(flags[0]), Flag(flags[1]), Flag(flags[2]), Flag(flags[3]), Flag(flags[4]),
                                 Flag(flags[5])));
    HandOver(cs, QStringLiteral("ADMIN"), QStringLiteral("HQ01"));
    ButtonWindow w;

    // Starting msg with text proves SetRight overwrites it, clearing it to empty when the run is
    // allowed.
    QString msg = QStringLiteral("(stale)");
    QCOMPARE(SetRightOn(msg, &w.window), allowed);
    QCOMPARE(msg, reason.isEmpty() ? QString() : CatalogueText(reason));
    QVERIFY(seam.events.isEmpty());
    // The statement went out in upper case as a whole.
    QCOMPARE(gSQL, gSQL.toUpper());
    // Because the statement is upper-cased, this checks the program id went into it as a quoted
    // literal.
    QVERIFY(gSQL.contains(QLatin1String("'TRV518'")));

    for (auto it = w.buttons.cbegin(); it != w.buttons.cend(); ++it) {
        QCOMPARE(it.value()->isHidden(), hidden.contains(it.key()));
        // A button that stays has not been touched at all.
        if (!hidden.contains(it.key()))
            QVERIFY(!it.value()->testAttribute(Qt::WA_WState_ExplicitShowHide));
    }
    // The hand-over served this start only.
    QCOMPARE(gIDMenuCntStr, cs);
    QCOMPARE(gGrpID, QStringLiteral("ADMIN"));
    QCOMPARE(gUserID, QStringLiteral("HQ01"));
    // The keys were saved back empty rather than removed; a removed key would read "(missing)".
    for (const char *key : {"IDMENUCNTSTR", "GrpID", "UserID"})
        QCOMPARE(HandOverValue(QString::fromLatin1(key)), QString());
}

void tst_rights::noUserOrNoRights_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("user");     // handed over
    QTest::addColumn<QStringList>("right"); // stored GrpID, APID, ProgID
    QTest::addColumn<QString>("reason");    // empty: allowed
    const QStringList ours = {"ADMIN", "QM", "TRV518"};
    for (const char *e : {"sqlite", "postgresql"}) {
        const QString engine = QString::fromLatin1(e);
        const bool pg = engine == QLatin1String("postgresql");
        QTest::addRow("%s, unknown user", e) << engine << "HQ02" << ours << "ErrorNoUserRec";
        // The user is expected to stay a single quoted value, so no row is found, rather than the
        // OR clause matching every user.
        QTest::addRow("%s, user with a quote", e) << engine << "HQ01' OR '1'='1" << ours << "ErrorNoUserRec";
        // Each key of the rights row must match: the application from gAPID, the handed-over
        // group, and program TRV518.
        QTest::addRow("%s, other application", e) << engine << "HQ01" << QStringList{"ADMIN", "POS", "TRV518"}
                                                  << "ErrorNoRightRec";
        QTest::addRow("%s, other group", e) << engine << "HQ01" << QStringList{"CLERK", "QM", "TRV518"}
                                            << "ErrorNoRightRec";
        QTest::addRow("%s, other program", e) << engine << "HQ01" << QStringList{"ADMIN", "QM", "TRV519"}
                                              << "ErrorNoRightRec";
        // The statement is sent in upper case: a row stored in lower case
        // matches only where text compares without regard to case.
        QTest::addRow("%s, program stored in lower case", e) << engine << "HQ01" << QStringList{"ADMIN", "QM", "trv518"}
                                                             << (pg ? "ErrorNoRightRec" : "");
    }
}

void tst_rights::noUserOrNoRights()
{
    QFETCH(QString, engine);
    QFETCH(QString, user);
    QFETCH(QStringList, right);
    QFETCH(QString, reason);
    TRV_ENGINE_READY(engine);
    ScriptedSeam seam;
    const QString cs = menuDb(engine);
    // All flags are Y, so an allowed start hides nothing either and the button check holds in
    // every row.
    OpenDb(cs)->execute(QStringLiteral("INSERT INTO ID_Right (GrpID, APID, ProgID, RFlag, AFlag, DFlag, UFlag, QFlag, PFlag) "
                                       "VALUES (%1, %2, %3, 'Y', 'Y', 'Y', 'Y', 'Y', 'Y')")
                            .arg(QuotStr(right[0]), QuotStr(right[1]), QuotStr(right[2])));
    HandOver(cs, QStringLiteral("ADMIN"), user);
    ButtonWindow w;

    QString msg;
    QCOMPARE(SetRightOn(msg, &w.window), reason.isEmpty());
    QCOMPARE(msg, reason.isEmpty() ? QString() : CatalogueText(reason));
    QVERIFY(seam.events.isEmpty());
    for (QPushButton *b : w.buttons)
        QVERIFY(!b->isHidden());
    // A missing user or missing rights is reported only through msg and is not written to the
    // error log.
    QCOMPARE(ErrLogText(), QString());
}

void tst_rights::menuUnreachable_data()
{
    QTest::addColumn<QString>("menu");
    QTest::newRow("nothing listens") << DeadPgString(QStringLiteral("M3nu'Pw"));
    // This password is double-quoted and holds a semicolon and a doubled quote, so redaction has
    // to read the quoted value as one piece.
    QTest::newRow("quoted password with a semicolon") << DeadPgString(QStringLiteral("\"M3nu'Pw;x\"\"y\""));
    // A start without the menu program finds the hand-over empty.
    QTest::newRow("empty string") << QString();
}

void tst_rights::menuUnreachable()
{
    // No engine check is needed: the dead port or empty string makes the connection fail without a
    // server.
    QFETCH(QString, menu);
    ScriptedSeam seam;
    HandOver(menu, QStringLiteral("ADMIN"), QStringLiteral("HQ01"));

    QString msg;
    // A null window is fine because a refused run never reaches HideForbiddenButtons.
    QVERIFY(!SetRightOn(msg, nullptr));
    // The same text, the catalogue message, a CRLF and the connection string with its password
    // masked, is shown once as a critical message and also returned in msg.
    const QString expected = CatalogueText(QStringLiteral("Connect_IDMENU_Fail")) + QStringLiteral("\r\n")
        + ConnectionString::redacted(menu);
    QCOMPARE(seam.messages(), QStringList(expected));
    QCOMPARE(seam.events.first().icon, MsgIcon::Critical);
    QCOMPARE(msg, expected);
    // Three "Retry count = " lines show the connection was retried before giving up; the zero wait
    // from init keeps this quick.
    QCOMPARE(ActivityLogText().count(QStringLiteral("Retry count = ")), 3);
    if (!menu.isEmpty()) {
        QVERIFY(expected.contains(QLatin1String("Password=****")));
        // Both passwords contain M3nu'Pw, so this checks that neither form reaches the error log.
        QVERIFY(!ErrLogText().contains(QLatin1String("M3nu'Pw")));
    }
    // A failed start still clears the hand-over.
    for (const char *key : {"IDMENUCNTSTR", "GrpID", "UserID"})
        QCOMPARE(HandOverValue(QString::fromLatin1(key)), QString());
}

void tst_rights::menuWithoutTables_data()
{
    EngineRows();
}

void tst_rights::menuWithoutTables()
{
    QFETCH(QString, engine);
    TRV_ENGINE_READY(engine);
    ScriptedSeam seam;
    // With an empty schema name the database has no tables, so the rights query itself fails.
    HandOver(FreshDatabase(engine, m_root->dat(), QStringLiteral("menu"), QString()), QStringLiteral("ADMIN"),
             QStringLiteral("HQ01"));
    QString msg = QStringLiteral("(stale)");
    // An error in the query ends up as one message box and one error-log entry, each headed with
    // the SetRight procedure name, while msg is cleared to empty.
    QVERIFY(!SetRightOn(msg, nullptr));
    QCOMPARE(msg, QString());
    QCOMPARE(seam.messages().size(), 1);
    QVERIFY(seam.messages().first().startsWith(QStringLiteral("處理程序: (SetRight)\r\n")));
    QCOMPARE(ErrLogText().count(QStringLiteral("處理程序: (SetRight)\r\n")), 1);
}

void tst_rights::mainWindowButtons()
{
    ScriptedSeam seam;
    // Only SQLite is used, so this test runs without a server.
    const QString cs = menuDb(QStringLiteral("sqlite"));
    // A clerk may not add, delete or print.
    OpenDb(cs)->execute(QStringLiteral("INSERT INTO ID_Right (GrpID, APID, ProgID, RFlag, AFlag, DFlag, UFlag, QFlag, PFlag) "
                                       "VALUES ('ADMIN', 'QM', 'TRV518', 'Y', 'N', 'N', 'Y', 'Y', 'N')"));
    HandOver(cs, QStringLiteral("ADMIN"), QStringLiteral("HQ01"));
    fmTRV518 form;
    QString msg;
    QVERIFY(SetRightOn(msg, &form));
    QVERIFY(form.cmdAddNew->isHidden());
    QVERIFY(form.cmdPrint->isHidden());
    QVERIFY(!form.cmdUpdate->isHidden());
    // cmdPrintOrder is not a governed name, so the P flag that hides cmdPrint leaves it alone.
    QVERIFY(!form.cmdPrintOrder->isHidden());

    // Still hidden when their page comes up in the shown window.
    form.show();
    // Qt keeps an explicitly hidden child hidden when its parent is shown, so showing the count
    // page must not bring back cmdAddNew or cmdPrint.
    form.tabPage->setTabEnabled(fmTRV518::TabCount, true);
    form.tabPage->setCurrentIndex(fmTRV518::TabCount);
    QVERIFY(form.cmdPrintOrder->isVisible());
    QVERIFY(!form.cmdAddNew->isVisible());
    QVERIFY(!form.cmdPrint->isVisible());
    QVERIFY(seam.messages().isEmpty());
}

QTEST_MAIN(tst_rights)
#include "tst_rights.moc"
