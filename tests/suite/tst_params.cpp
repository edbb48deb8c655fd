// System parameters of xxPARAM and the suite's start-up routine InitQM5, on
// a SQLite file and on the PostgreSQL server.
#include "ScriptedSeam.h"
#include "StartupFixture.h"
#include "StoreDb.h"
#include "TestEnv.h"
#include "config/Globals.h"
#include "config/IniFile.h"
#include "suite/Params.h"
#include "config/SettingsStore.h"
#include "db/Dialect.h"
#include "db/Literals.h"
#include "dialogs/ElasticPanel.h"
#include "dialogs/frmSure.h"

#include <QDate>
#include <QPushButton>
#include <QtTest>

using namespace trv;
using namespace trv::test;

namespace {

// Preset into the out argument, this sentinel shows whether getParamValue wrote to it at all.
const QString kUntouched = QStringLiteral("(untouched)");
// StoredValue returns this when no row matches, so it can be told apart from an empty value.
const QString kNoRow = QStringLiteral("(no row)");

QString Today()
{
    // The date in the form the start-up stores and keeps in gOPDate, so reset rows can compare
    // against it.
    return StoredDate(QDate::currentDate());
}

bool RecentlyStamped(const QVariant &v)
{
    // A null value fails. Otherwise the stamp must lie within 120 seconds of now, in either
    // direction, to allow for slow servers.
    return !v.isNull() && qAbs(v.toDateTime().secsTo(QDateTime::currentDateTime())) < 120;
}

QString StoredValue(const QString &id)
{
    // An invalid QVariant means no row. The id goes through QuotStr, so ids holding apostrophes
    // still match.
    const QVariant v = Scalar(*gConn, QStringLiteral("Select ParamValue from xxPARAM where ParamID = ") + QuotStr(id));
    return v.isValid() ? v.toString() : kNoRow;
}

} // namespace

class tst_params : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void readOne_data();
    void readOne();
    void writeOne_data();
    void writeOne();
    void valuesRoundTrip_data();
    void valuesRoundTrip();
    void businessDateAndStore_data();
    void businessDateAndStore();
    void payTypeOfCard_data();
    void payTypeOfCard();
    void tableUpkeep_data();
    void tableUpkeep();

private:
    // A fresh store database on the engine, shared as gConn.
    void openStore(const QString &engine, bool fullSchema = true);
    std::unique_ptr<ProgramRoot> m_root;
};

void tst_params::init()
{
    // Each test gets its own root and an INI holding CustName, which InitQM5 later uses as the
    // fallback store ID.
    m_root = std::make_unique<ProgramRoot>();
    m_root->writeIni(QStringLiteral("[PARAM]\r\nCustName=示範總部\r\n").toUtf8());
    InitGlobal(QStringLiteral("IDPARAM.INI"));
    // The globals are cleared so that a value left by an earlier row cannot satisfy a later
    // comparison.
    gOPDate.clear();
    gStoreID.clear();
    gBakPath.clear();
}

void tst_params::cleanup()
{
    // The connection is closed before the root goes, since the database lives under the root's dat
    // folder.
    gConn.reset();
    m_root.reset();
}

void tst_params::openStore(const QString &engine, bool fullSchema)
{
    // With fullSchema false, the database starts empty and only the two tables below are made.
    const QString cs = FreshDatabase(engine, m_root->dat(), QStringLiteral("params"),
                                     fullSchema ? QStringLiteral("store") : QString());
    gConn = OpenDb(cs);
    if (!fullSchema) {
        // Only the two tables the start-up routine cannot do without.
        gConn->execute(QStringLiteral("CREATE TABLE xxPARAM (ParamID varchar(30) PRIMARY KEY, ParamValue varchar(255), "
                                      "Remark varchar(255), FileDate timestamp, UpdDate timestamp)"));
        gConn->execute(QStringLiteral("CREATE TABLE xxCode (CodeType varchar(20), Code varchar(20), Dscp varchar(50))"));
    }
    // Runs only after gConn is assigned, so the dialect matches the engine just opened.
    SetDBType();
}

void tst_params::readOne_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("value");
    // Every case runs on both engines, and TRV_ENGINE_READY decides in the test body whether an
    // engine is available.
    for (const char *e : {"sqlite", "postgresql"}) {
        const QString engine = QString::fromLatin1(e);
        const bool pg = engine == QLatin1String("postgresql");
        QTest::addRow("%s, exact", e) << engine << "OPDATE" << true << "2024/05/01";
        // Only PostgreSQL matches without regard to case; SQLite compares as stored.
        QTest::addRow("%s, lower case", e) << engine << "opdate" << pg << (pg ? "2024/05/01" : kUntouched);
        QTest::addRow("%s, missing", e) << engine << "NoSuchParam" << false << kUntouched;
        // A row whose value is NULL or empty counts as not found, yet out is cleared to "". Only a
        // missing row leaves out untouched.
        QTest::addRow("%s, null value", e) << engine << "NullParam" << false << "";
        QTest::addRow("%s, empty value", e) << engine << "EmptyParam" << false << "";
        // The quote stays inside the literal, so no row matches and nothing is written to out.
        QTest::addRow("%s, injection", e) << engine << "x' OR '1'='1" << false << kUntouched;
    }
}

void tst_params::readOne()
{
    QFETCH(QString, engine);
    QFETCH(QString, id);
    QFETCH(bool, found);
    QFETCH(QString, value);
    TRV_ENGINE_READY(engine);
    ScriptedSeam seam;
    openStore(engine);
    gConn->execute(QStringLiteral("INSERT INTO xxPARAM (ParamID, ParamValue) VALUES ('OPDATE', '2024/05/01'), "
                                  "('NullParam', NULL), ('EmptyParam', '')"));
    QString out = kUntouched;
    QCOMPARE(getParamValue(id, out), found);
    QCOMPARE(out, value);
    // No path of the read shows a box or writes to the error log.
    QVERIFY(seam.events.isEmpty());
    QCOMPARE(ErrLogText(), QString());
}

void tst_params::writeOne_data()
{
    EngineRows();
}

void tst_params::writeOne()
{
    QFETCH(QString, engine);
    TRV_ENGINE_READY(engine);
    ScriptedSeam seam;
    openStore(engine);
    // FileDate is fixed in the past, so the update below can be shown to leave it alone.
    gConn->execute(QStringLiteral("INSERT INTO xxPARAM (ParamID, ParamValue, FileDate) "
                                  "VALUES ('SCDate', '2024/04/30', '2020/01/02 03:04:05')"));

    // An existing row: the value and UpdDate change, FileDate stays.
    QVERIFY(SetParamValue(QStringLiteral("SCDate"), QStringLiteral("2024/05/31")));
    Recordset rs = gConn->execute(QStringLiteral("Select * from xxPARAM where ParamID = 'SCDate'"));
    QCOMPARE(rs.value(QStringLiteral("ParamValue")).toString(), QStringLiteral("2024/05/31"));
    QCOMPARE(rs.value(QStringLiteral("FileDate")).toDateTime(), QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5)));
    QVERIFY(RecentlyStamped(rs.value(QStringLiteral("UpdDate"))));

    // A new row: FileDate only.
    QVERIFY(SetParamValue(QStringLiteral("BakPath"), QStringLiteral("D:\\BAK")));
    rs = gConn->execute(QStringLiteral("Select * from xxPARAM where ParamID = 'BakPath'"));
    QCOMPARE(rs.value(QStringLiteral("ParamValue")).toString(), QStringLiteral("D:\\BAK"));
    QVERIFY(RecentlyStamped(rs.value(QStringLiteral("FileDate"))));
    QVERIFY(rs.value(QStringLiteral("UpdDate")).isNull());
    // Two rows prove the update changed SCDate in place instead of adding a second row.
    QCOMPARE(Scalar(*gConn, QStringLiteral("Select count(*) from xxPARAM")).toInt(), 2);
    QVERIFY(seam.events.isEmpty());
}

void tst_params::valuesRoundTrip_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("value");
    for (const char *e : {"sqlite", "postgresql"}) {
        const QString engine = QString::fromLatin1(e);
        // Each value must come back unchanged on both engines, so quoting has to cope with
        // apostrophes, backslashes, a backslash before an apostrophe, SQL text and wildcards.
        QTest::addRow("%s, apostrophes", e) << engine << "Remark" << "O'Brien's 'count'";
        QTest::addRow("%s, backslashes", e) << engine << "BakPath" << "C:\\QM58_SD\\";
        QTest::addRow("%s, backslash quote", e) << engine << "BakPath" << "a\\' OR 1=1 --";
        QTest::addRow("%s, statement in value", e) << engine << "X" << "'; DELETE FROM xxPARAM; --";
        QTest::addRow("%s, Chinese", e) << engine << "Title" << "總部庫存盤點作業「盤點」";
        QTest::addRow("%s, wildcards and quotes", e) << engine << "Mask" << "100% _x_ \"y\" *";
        QTest::addRow("%s, quote in id", e) << engine << "it's" << "v\\'";
    }
}

void tst_params::valuesRoundTrip()
{
    QFETCH(QString, engine);
    QFETCH(QString, id);
    QFETCH(QString, value);
    TRV_ENGINE_READY(engine);
    ScriptedSeam seam;
    openStore(engine);
    // The Keep row must survive every write, which rules out a statement that spills over to other
    // rows.
    gConn->execute(QStringLiteral("INSERT INTO xxPARAM (ParamID, ParamValue) VALUES ('Keep', 'kept')"));

    QVERIFY(SetParamValue(id, value)); // inserts
    QString out;
    QVERIFY(getParamValue(id, out));
    QCOMPARE(out, value);
    // Doubling the value makes the update distinguishable from the insert.
    QVERIFY(SetParamValue(id, value + value)); // updates
    QVERIFY(getParamValue(id, out));
    QCOMPARE(out, value + value);

    QCOMPARE(Scalar(*gConn, QStringLiteral("Select count(*) from xxPARAM")).toInt(), 2);
    QCOMPARE(StoredValue(QStringLiteral("Keep")), QStringLiteral("kept"));
    QVERIFY(seam.events.isEmpty());
}

void tst_params::businessDateAndStore_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QVariant>("opdate");  // null: no row
    QTest::addColumn<QVariant>("storeId"); // null: no row
    QTest::addColumn<bool>("reset");       // the date is replaced by today's
    QTest::addColumn<QString>("gOPDateIs"); // when not reset
    for (const char *e : {"sqlite", "postgresql"}) {
        const QString engine = QString::fromLatin1(e);
        QTest::addRow("%s, no row", e) << engine << QVariant() << QVariant() << true << "";
        // The short form is accepted, and gOPDate becomes 2024/05/01 while the stored row keeps
        // 2024/5/1.
        QTest::addRow("%s, short date", e) << engine << QVariant("2024/5/1") << QVariant("S001") << false << "2024/05/01";
        QTest::addRow("%s, stored form", e) << engine << QVariant("2024/12/31") << QVariant() << false << "2024/12/31";
        // Eight digits without slashes, an empty value and February 30 are all rejected and
        // replaced by today's date.
        QTest::addRow("%s, eight digits", e) << engine << QVariant("20240501") << QVariant("S001") << true << "";
        QTest::addRow("%s, empty", e) << engine << QVariant("") << QVariant("") << true << "";
        QTest::addRow("%s, no such day", e) << engine << QVariant("2024/02/30") << QVariant() << true << "";
    }
}

void tst_params::businessDateAndStore()
{
    QFETCH(QString, engine);
    QFETCH(QVariant, opdate);
    QFETCH(QVariant, storeId);
    QFETCH(bool, reset);
    QFETCH(QString, gOPDateIs);
    TRV_ENGINE_READY(engine);
    ScriptedSeam seam;
    openStore(engine);
    if (!opdate.isNull())
        gConn->execute(QStringLiteral("INSERT INTO xxPARAM (ParamID, ParamValue) VALUES ('OPDATE', %1)").arg(QuotStr(opdate)));
    if (!storeId.isNull())
        gConn->execute(QStringLiteral("INSERT INTO xxPARAM (ParamID, ParamValue) VALUES ('StoreID', %1)").arg(QuotStr(storeId)));

    InitQM5();
    if (reset) {
        QCOMPARE(gOPDate, Today());
        QCOMPARE(StoredValue(QStringLiteral("OPDATE")), Today());
        // Exactly one box, showing the reset date.
        QCOMPARE(seam.messages(), QStringList(QStringLiteral("營業日期設定錯誤\r\n重設為: ") + Today()));
        QCOMPARE(seam.events.first().icon, MsgIcon::Exclamation);
        // A missing row is inserted (FileDate), a bad one updated (UpdDate).
        Recordset rs = gConn->execute(QStringLiteral("Select * from xxPARAM where ParamID = 'OPDATE'"));
        QCOMPARE(RecentlyStamped(rs.value(QStringLiteral("FileDate"))), opdate.isNull());
        QCOMPARE(RecentlyStamped(rs.value(QStringLiteral("UpdDate"))), !opdate.isNull());
    } else {
        QCOMPARE(gOPDate, gOPDateIs);
        // Without a reset the stored text is left as written, even in its short form.
        QCOMPARE(StoredValue(QStringLiteral("OPDATE")), opdate.toString());
        QVERIFY(seam.events.isEmpty());
    }
    // A missing or empty StoreID falls back to gCustName. For example, the "no row" case yields
    // 示範總部.
    QCOMPARE(gStoreID, storeId.toString().isEmpty() ? gCustName : storeId.toString());
    QCOMPARE(gCustName, QStringLiteral("示範總部"));
    // Every case leaves the POSID setting at WS01.
    QCOMPARE(GetSetting(QStringLiteral("QM5"), QStringLiteral("SYS"), QStringLiteral("POSID")), QStringLiteral("WS01"));
    QCOMPARE(ErrLogText(), QString());
}

void tst_params::payTypeOfCard_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QVariant>("code"); // null: no row for the card
    QTest::addColumn<bool>("notice");
    for (const char *e : {"sqlite", "postgresql"}) {
        const QString engine = QString::fromLatin1(e);
        // Only code 5 on the card row draws the notice, because the notice text asks for 1 to 4;
        // code 3 or no card row pass silently.
        QTest::addRow("%s, code 5", e) << engine << QVariant("5") << true;
        QTest::addRow("%s, code 3", e) << engine << QVariant("3") << false;
        QTest::addRow("%s, no row", e) << engine << QVariant() << false;
    }
}

void tst_params::payTypeOfCard()
{
    QFETCH(QString, engine);
    QFETCH(QVariant, code);
    QFETCH(bool, notice);
    TRV_ENGINE_READY(engine);
    ScriptedSeam seam;
    openStore(engine);
    gConn->execute(QStringLiteral("INSERT INTO xxPARAM (ParamID, ParamValue) VALUES ('OPDATE', '2024/05/01')"));
    // The cash row with code 1 is always present, so only the card row varies.
    gConn->execute(QStringLiteral("INSERT INTO xxCode (CodeType, Code, Dscp) VALUES ('PayType', '1', '現金')"));
    if (!code.isNull())
        gConn->execute(QStringLiteral("INSERT INTO xxCode (CodeType, Code, Dscp) VALUES ('PayType', %1, '悠遊卡')")
                           .arg(QuotStr(code)));

    QString shown, title;
    bool cancelHidden = false;
    // Runs when the first modal dialog opens: it records the message, the title and whether only
    // an OK labelled 確定 is shown. It then clicks OK so InitQM5 can go on.
    seam.modalScripts.enqueue([&](QDialog &d) {
        auto &sure = static_cast<frmSure &>(d);
        shown = sure.elaMsg->text();
        title = sure.windowTitle();
        cancelHidden = sure.cmdCancel->isHidden() && sure.cmdOK->text() == QStringLiteral("確定");
        sure.cmdOK->click();
    });
    InitQM5();

    QStringList modals;
    // Modal events carry the dialog's class name as their text.
    for (const SeamEvent &ev : seam.events)
        if (ev.kind == QLatin1String("modal"))
            modals << ev.text;
    QCOMPARE(modals, notice ? QStringList(QStringLiteral("trv::frmSure")) : QStringList());
    if (notice) {
        QCOMPARE(shown, QStringLiteral("悠遊卡付款別設定錯誤!\r\n需設為1/2/3/4(主要付款別)"));
        QCOMPARE(title, QString());
        QVERIFY(cancelHidden);
    }
    // Start-up went on to the end.
    QVERIFY(seam.messages().isEmpty());
    // Without a BakPath row, gBakPath ends as C:\QM58_SD, which shows the routine ran past the
    // notice.
    QCOMPARE(gBakPath, QStringLiteral("C:\\QM58_SD"));
    QCOMPARE(gOPDate, QStringLiteral("2024/05/01"));
}

void tst_params::tableUpkeep_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<bool>("fullSchema");
    for (const char *e : {"sqlite", "postgresql"}) {
        QTest::addRow("%s, store schema", e) << QString::fromLatin1(e) << true;
        // Only xxPARAM and xxCode exist, so the upkeep statements meet missing tables.
        QTest::addRow("%s, tables missing", e) << QString::fromLatin1(e) << false;
    }
}

void tst_params::tableUpkeep()
{
    QFETCH(QString, engine);
    QFETCH(bool, fullSchema);
    TRV_ENGINE_READY(engine);
    ScriptedSeam seam;
    openStore(engine, fullSchema);
    gConn->execute(QStringLiteral("INSERT INTO xxPARAM (ParamID, ParamValue) VALUES ('OPDATE', '2024/05/01')"));

    InitQM5();
    // Whatever the upkeep statements meet, nobody hears of it.
    QVERIFY(seam.events.isEmpty());
    QCOMPARE(ErrLogText(), QString());
    QCOMPARE(gBakPath, QStringLiteral("C:\\QM58_SD"));
    if (fullSchema) {
        // The card table gained its column, which now takes values.
        gConn->execute(QStringLiteral("INSERT INTO VIPPointI (vipno, oldvipno) VALUES ('V1', 'OLD-1')"));
        QCOMPARE(Scalar(*gConn, QStringLiteral("Select oldvipno from vippointi")).toString(), QStringLiteral("OLD-1"));
        // A second start finds the column and leaves it be.
        InitQM5();
        // A second run on the changed table still shows nothing and logs nothing.
        QVERIFY(seam.events.isEmpty());
        QCOMPARE(ErrLogText(), QString());
    }
}

QTEST_MAIN(tst_params)
#include "tst_params.moc"
