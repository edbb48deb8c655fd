// Committing a count grid to MATRPT on SQLite and PostgreSQL: what is
// stored and in which order, the category-aware replacement, a failure part
// of the way through, and two workstations committing the same date.
#include "StoreDb.h"
#include "TestEnv.h"
#include "base/AppError.h"
#include "config/Globals.h"
#include "db/Connection.h"
#include "db/Dialect.h"
#include "db/Literals.h"
#include "gridmodel/FlexGridModel.h"
#include "count/StockCommit.h"
#include "count/StockCount.h"
#include "count/StoredCounts.h"
#include "support/ScriptedSeam.h"

#include <QtTest>
#include <future>
#include <thread>

using namespace trv;
using namespace trv::test;

// Registers SaveMode so the batched and row-by-row modes can be QTest data.
Q_DECLARE_METATYPE(trv::SaveMode)

namespace {

// Closing date of almost every commit here; StoredNames reads it by default.
const QString kSC = QStringLiteral("2024/04/30");

// A count grid: the header row and one row per cell list (columns 0 to 12).
FlexGridModel Grid(const QList<QStringList> &rows)
{
    FlexGridModel g;
    g.setRows(1);
    // kCountCols columns, the first three fixed. A cell list shorter than the row leaves the later
    // cells empty, as in the third row of storedValues.
    g.setCols(kCountCols);
    g.setFixedRows(1);
    g.setFixedCols(3);
    for (const QStringList &cells : rows) {
        const int r = g.rows();
        g.setRows(r + 1);
        for (int c = 0; c < cells.size(); ++c)
            g.setTextMatrix(r, c, cells.at(c));
    }
    return g;
}

// n plain rows named prefix + number, opening = number.
FlexGridModel NumberedGrid(const QString &prefix, int n, int failAt = -1)
{
    QList<QStringList> rows;
    for (int i = 0; i < n; ++i) {
        // Zero padding to five digits makes the names compare in numeric order. The row at failAt
        // is named FAIL, which the triggers made in initTestCase refuse on insert. The cells are
        // the opening date, an empty column 1, the name and the opening quantity i.
        const QString name = i == failAt ? QStringLiteral("FAIL") : prefix + QStringLiteral("%1").arg(i, 5, 10, QLatin1Char('0'));
        rows << QStringList{QStringLiteral("2024/04/01"), QString(), name, QString::number(i)};
    }
    return Grid(rows);
}

QStringList StoredNames(const StoreDb &db, const QString &sc = kSC)
{
    QStringList names;
    // Ordered by RNo, so the list shows the order in which the rows were stored.
    Recordset rs = db.conn().execute(QStringLiteral("SELECT MatName FROM MATRPT WHERE SCDate = '%1' ORDER BY RNo").arg(sc));
    while (!rs.eof()) {
        names << rs.value(0).toString();
        rs.moveNext();
    }
    return names;
}

QStringList Names(const QString &prefix, int n)
{
    QStringList out;
    for (int i = 0; i < n; ++i)
        out << prefix + QStringLiteral("%1").arg(i, 5, 10, QLatin1Char('0'));
    return out;
}

} // namespace

// Each slot runs once per engine row from initTestCase_data. init clears the database and disarms
// FAULTS before each one.
class tst_stockcommit : public QObject {
    Q_OBJECT
private slots:
    void initTestCase_data();
    void initTestCase();
    void cleanupTestCase();
    void init();

    void insertStatement();
    void storedValues_data();
    void storedValues();
    void rowsKeepGridOrder_data();
    void rowsKeepGridOrder();
    void categoryCommitKeepsOtherCategories();
    void failureKeepsPreviousCount_data();
    void failureKeepsPreviousCount();
    void notADate();
    void commitLandsWhole_data();
    void commitLandsWhole();
    void deleteLandsWhole_data();
    void deleteLandsWhole();
    void sameDateCommitsDoNotMix();
    void waitForOtherCommitIsBounded();

private:
    const StoreDb &db();
    StoreDbs m_dbs;
    ScriptedSeam m_seam;
};

void tst_stockcommit::initTestCase_data()
{
    EngineRows();
}

void tst_stockcommit::initTestCase()
{
    // A row named FAIL is refused by the database itself.
    m_dbs.open(QStringLiteral("tst_stockcommit"), [](const StoreDb &db) {
        if (db.engine() == QLatin1String("sqlite")) {
            db.exec(QStringLiteral("CREATE TRIGGER refuse_fail BEFORE INSERT ON MATRPT WHEN NEW.MatName = 'FAIL' "
                                   "BEGIN SELECT RAISE(ABORT, 'row refused'); END"));
        } else {
            db.exec(QStringLiteral("CREATE FUNCTION refuse_fail() RETURNS trigger AS $$ BEGIN "
                                   "IF NEW.MatName = 'FAIL' THEN RAISE EXCEPTION 'row refused'; END IF; "
                                   "RETURN NEW; END $$ LANGUAGE plpgsql"));
            db.exec(QStringLiteral("CREATE TRIGGER refuse_fail BEFORE INSERT ON MATRPT FOR EACH ROW "
                                   "EXECUTE FUNCTION refuse_fail()"));
        }
        // A step named in FAULTS fails inside the database: the parameter
        // ("param") or the activity row ("log").
        db.exec(QStringLiteral("CREATE TABLE FAULTS (step varchar(10))"));
        if (db.engine() == QLatin1String("sqlite")) {
            // A SQLite trigger fires on one event only, so the parameter fault needs one trigger
            // for INSERT and one for UPDATE. Both fire only while FAULTS holds 'param'.
            for (const char *when : {"INSERT", "UPDATE"}) {
                db.exec(QStringLiteral("CREATE TRIGGER fault_param_%1 BEFORE %1 ON xxPARAM "
                                       "WHEN EXISTS (SELECT 1 FROM FAULTS WHERE step = 'param') "
                                       "BEGIN SELECT RAISE(ABORT, 'parameter refused'); END").arg(QLatin1String(when)));
            }
            db.exec(QStringLiteral("CREATE TRIGGER fault_log BEFORE INSERT ON xxAPLOG "
                                   "WHEN EXISTS (SELECT 1 FROM FAULTS WHERE step = 'log') "
                                   "BEGIN SELECT RAISE(ABORT, 'activity row refused'); END"));
        } else {
            // One function serves both triggers, taking the step to check from its trigger
            // argument TG_ARGV[0].
            db.exec(QStringLiteral("CREATE FUNCTION fault_step() RETURNS trigger AS $$ BEGIN "
                                   "IF EXISTS (SELECT 1 FROM FAULTS WHERE step = TG_ARGV[0]) THEN "
                                   "RAISE EXCEPTION '% refused', TG_ARGV[0]; END IF; RETURN NEW; END $$ LANGUAGE plpgsql"));
            db.exec(QStringLiteral("CREATE TRIGGER fault_param BEFORE INSERT OR UPDATE ON xxPARAM FOR EACH ROW "
                                   "EXECUTE FUNCTION fault_step('param')"));
            db.exec(QStringLiteral("CREATE TRIGGER fault_log BEFORE INSERT ON xxAPLOG FOR EACH ROW "
                                   "EXECUTE FUNCTION fault_step('log')"));
        }
    });
}

void tst_stockcommit::cleanupTestCase()
{
    m_dbs.close();
}

const StoreDb &tst_stockcommit::db()
{
    return m_dbs.current();
}

void tst_stockcommit::init()
{
    TRV_REQUIRE_DB(db());
    db().share();
    db().clear();
    // Disarms any fault a previous test left.
    db().exec(QStringLiteral("DELETE FROM FAULTS"));
    // Restored for every test because waitForOtherCommitIsBounded lowers it to 1.
    gCountLockWaitSeconds = 30;
    m_seam.clear();
}

void tst_stockcommit::insertStatement()
{
    CountRecord r;
    r.StoreID = QStringLiteral("TRV");
    r.SCDate = kSC;
    r.SCFlag = QStringLiteral("D");
    r.BBDate = QStringLiteral("2024/04/01");
    r.MatName = QStringLiteral(" O'Neil ");
    r.BBQty = QStringLiteral("1,000.5");
    r.SCQty = QStringLiteral("12.5");
    r.AdjustQty = QStringLiteral("-2.5");
    r.SOQty = QStringLiteral("abc");
    r.Remark = QStringLiteral("請補貨(5)");
    // The expected statement shows several conversions. The name is trimmed and its apostrophe
    // doubled, and 1,000.5 loses its group separator. Both dates get 00:00:00, the non-numeric
    // SOQty and every unset quantity are written as 0, and FileDate comes from now().
    QCOMPARE(MatRptInsertSQL(r),
             QStringLiteral("INSERT INTO MATRPT (  StoreID,  SCDate,  SCFlag,  BBDate,  MatName,  BBQty,  InQty,  SInQty, "
                            " SOutQty,  ScrapQty,  SaleQty,  SOQty,  AdjustQty,  SCQty,  Remark,  FileDate  ) VALUES ( "
                            "'TRV', '2024/04/30 00:00:00', 'D', '2024/04/01 00:00:00', 'O''Neil', 1000.5, 0, 0, 0, 0, 0, "
                            "0, -2.5, 12.5, '請補貨(5)', now()) "));
}

void tst_stockcommit::storedValues_data()
{
    QTest::addColumn<SaveMode>("mode");
    QTest::newRow("batched") << SaveMode::Batched;
    QTest::newRow("row by row") << SaveMode::PerRow;
}

void tst_stockcommit::storedValues()
{
    QFETCH(SaveMode, mode);
    const QString longName = QString(QStringLiteral("O'Neil \"特級\" 咖啡豆-")).repeated(5).left(59) + u'末';
    // Columns run BBDate, column 1 (M1 to M3), name, BBQty, InQty, SInQty, SOutQty, ScrapQty,
    // SaleQty, SCQty, Remark, AdjustQty, SOQty. Row one has a padded name and remark and grouped
    // numbers. Row two has no opening date and the order quantity "12 箱". Row three has only four
    // cells, with backslashes, quotes and braces in its name.
    FlexGridModel g = Grid({
        {QStringLiteral("2024/04/01"), QStringLiteral("M1"), QStringLiteral("  奶茶粉 "), QStringLiteral("1,000.25"),
         QStringLiteral("5"), QStringLiteral("2"), QStringLiteral("1"), QStringLiteral("0.5"), QStringLiteral("3"),
         QStringLiteral("1,003.75"), QStringLiteral(" 請補貨(5) "), QStringLiteral("0"), QStringLiteral("abc")},
        {QString(), QStringLiteral("M2"), longName, QString(), QString(), QString(), QString(), QString(), QString(),
         QStringLiteral("-2.5"), QString(), QStringLiteral("-2.5"), QStringLiteral("12 箱")},
        {QString(), QStringLiteral("M3"), QStringLiteral("C:\\豆\\\"x\"{1,2}"), QStringLiteral("7")},
    });
    // Both modes must store the same rows without showing a message.
    QVERIFY(SaveMATRPT(g, kSC, QString(), db().conn(), mode));
    QVERIFY(m_seam.events.isEmpty());

    Recordset rs = db().conn().execute(QStringLiteral(
        "SELECT StoreID, SCFlag, BBDate, MatName, BBQty, InQty, SInQty, SOutQty, ScrapQty, SaleQty, SCQty, Remark, "
        "AdjustQty, SOQty, FileDate, SCDate FROM MATRPT ORDER BY RNo"));
    QVERIFY(!rs.eof());
    QCOMPARE(rs.value(0).toString(), QStringLiteral("TRV"));
    QCOMPARE(rs.value(1).toString(), QStringLiteral("D"));
    QCOMPARE(rs.value(2).toDateTime(), QDateTime(QDate(2024, 4, 1), QTime(0, 0)));
    // Leading and trailing blanks are trimmed before storing.
    QCOMPARE(rs.value(3).toString(), QStringLiteral("奶茶粉"));
    const QList<double> numbers{1000.25, 5, 2, 1, 0.5, 3, 1003.75};
    for (int i = 0; i < numbers.size(); ++i)
        QCOMPARE(rs.value(4 + i).toDouble(), numbers.at(i));
    QCOMPARE(rs.value(11).toString(), QStringLiteral("請補貨(5)"));
    QCOMPARE(rs.value(12).toDouble(), 0.0);
    QCOMPARE(rs.value(13).toDouble(), 0.0);  // an order quantity that is no number
    // FileDate is filled in by the database.
    QVERIFY(!rs.isNull(14));
    QCOMPARE(rs.value(15).toDateTime(), QDateTime(QDate(2024, 4, 30), QTime(0, 0)));
    rs.moveNext();
    QVERIFY(rs.isNull(2));  // no opening date
    QCOMPARE(rs.value(3).toString(), longName);
    QCOMPARE(rs.value(4).toDouble(), 0.0);
    QCOMPARE(rs.value(10).toDouble(), -2.5);
    QCOMPARE(rs.value(12).toDouble(), -2.5);
    // "12 箱" is stored as 12: only its leading number is kept.
    QCOMPARE(rs.value(13).toDouble(), 12.0);
    QVERIFY(!rs.isNull(11));  // an empty remark is an empty text
    QCOMPARE(rs.value(11).toString(), QString());
    rs.moveNext();
    QCOMPARE(rs.value(3).toString(), QStringLiteral("C:\\豆\\\"x\"{1,2}"));
    QCOMPARE(rs.value(4).toDouble(), 7.0);
    rs.moveNext();
    QVERIFY(rs.eof());
    if (!db().conn().isPostgreSQL()) {
        // Numbers are stored as numbers and texts as texts, as literals make them.
        rs = db().conn().execute(QStringLiteral(
            "SELECT typeof(BBQty), typeof(SCQty), typeof(MatName), typeof(SCDate), typeof(Remark) FROM MATRPT ORDER BY RNo"));
        QCOMPARE(rs.value(0).toString(), QStringLiteral("real"));
        QCOMPARE(rs.value(1).toString(), QStringLiteral("real"));
        QCOMPARE(rs.value(2).toString(), QStringLiteral("text"));
        QCOMPARE(rs.value(3).toString(), QStringLiteral("text"));
        QCOMPARE(rs.value(4).toString(), QStringLiteral("text"));
    }
}

void tst_stockcommit::rowsKeepGridOrder_data()
{
    storedValues_data();
}

void tst_stockcommit::rowsKeepGridOrder()
{
    QFETCH(SaveMode, mode);
    // An earlier count of the date (another opening date) goes; others stay.
    db().count(QStringLiteral("2024/04/02"), kSC, QStringLiteral("old"), 1);
    db().count(QStringLiteral("2024/03/01"), QStringLiteral("2024/03/31"), QStringLiteral("march"), 1);

    // Two full batches plus seven rows, so the last batch is a partial one.
    const int n = 2 * kMatRptBatchRows + 7;
    FlexGridModel g = NumberedGrid(QStringLiteral("M"), n);
    std::vector<CountRecord> records = CountRecords(g, kSC);
    // StoreCount writes each stored row's RNo back into records, and the checks below read those
    // values.
    StoreCount(db().conn(), records, kSC, QString(), mode);
    QCOMPARE(StoredNames(db()), Names(QStringLiteral("M"), n));
    QCOMPARE(StoredNames(db(), QStringLiteral("2024/03/31")), QStringList{QStringLiteral("march")});
    // Row numbers rise in grid order in both modes.
    for (int i = 1; i < n; ++i)
        QVERIFY(records[i].RNo > records[i - 1].RNo);
    QCOMPARE(db().scalar(QStringLiteral("SELECT MatName FROM MATRPT WHERE RNo = %1").arg(records[n - 1].RNo)).toString(),
             records[n - 1].MatName);

    // Committing again replaces the rows with new row numbers.
    const qint64 lastRNo = records.back().RNo;
    QVERIFY(SaveMATRPT(g, kSC, QString(), db().conn(), mode));
    QCOMPARE(StoredNames(db()), Names(QStringLiteral("M"), n));
    // Every new row number lies above the last one of the first commit, so the old rows were
    // deleted and not reused.
    QVERIFY(db().scalar(QStringLiteral("SELECT min(RNo) FROM MATRPT WHERE SCDate = '2024/04/30'")).toLongLong() > lastRNo);
}

void tst_stockcommit::categoryCommitKeepsOtherCategories()
{
    db().material(QStringLiteral("A"), QStringLiteral("1"), QStringLiteral("a1"));
    db().material(QStringLiteral("A"), QStringLiteral("2"), QStringLiteral("a2"));
    db().material(QStringLiteral("B"), QStringLiteral("3"), QStringLiteral("b1"));
    for (const char *name : {"a1", "a2", "b1"})
        db().count(QStringLiteral("2024/04/01"), kSC, QLatin1String(name), 1);
    db().count(QStringLiteral("2024/03/01"), QStringLiteral("2024/03/31"), QStringLiteral("a1"), 1);

    // Committing category A with only a1 replaces the A rows of kSC, so a2 disappears. b1 in
    // category B and a1's March count stay.
    FlexGridModel g = Grid({{QStringLiteral("2024/04/01"), QStringLiteral("1"), QStringLiteral("a1"), QStringLiteral("7")}});
    QVERIFY(SaveMATRPT(g, kSC, QStringLiteral("A"), db().conn()));
    QStringList names = StoredNames(db());
    names.sort();
    QCOMPARE(names, (QStringList{QStringLiteral("a1"), QStringLiteral("b1")}));
    QCOMPARE(db().scalar(QStringLiteral("SELECT BBQty FROM MATRPT WHERE SCDate = '2024/04/30' AND MatName = 'a1'")).toDouble(), 7.0);
    QCOMPARE(StoredNames(db(), QStringLiteral("2024/03/31")), QStringList{QStringLiteral("a1")});
}

void tst_stockcommit::failureKeepsPreviousCount_data()
{
    QTest::addColumn<SaveMode>("mode");
    QTest::addColumn<int>("failAt");
    QTest::newRow("batched, first row") << SaveMode::Batched << 0;
    // Fails in the second batch, after a full first batch was sent, so the rollback must undo rows
    // already inserted.
    QTest::newRow("batched, second batch") << SaveMode::Batched << kMatRptBatchRows + 3;
    QTest::newRow("row by row, middle") << SaveMode::PerRow << 2;
    QTest::newRow("row by row, last") << SaveMode::PerRow << 4;
}

void tst_stockcommit::failureKeepsPreviousCount()
{
    QFETCH(SaveMode, mode);
    QFETCH(int, failAt);
    FlexGridModel before = NumberedGrid(QStringLiteral("old"), 3);
    QVERIFY(SaveMATRPT(before, kSC, QString(), db().conn(), mode));
    // The sum of row numbers fingerprints the old rows. An equal sum afterwards means none was
    // deleted and inserted again.
    const QVariant rnos = db().scalar(QStringLiteral("SELECT sum(RNo) FROM MATRPT"));

    // The grid has at least five rows and always holds rows after the one named FAIL.
    FlexGridModel g = NumberedGrid(QStringLiteral("new"), std::max(5, failAt + 5), failAt);
    QVERIFY(!SaveMATRPT(g, kSC, QString(), db().conn(), mode));
    QCOMPARE(StoredNames(db()), Names(QStringLiteral("old"), 3));
    QCOMPARE(db().scalar(QStringLiteral("SELECT sum(RNo) FROM MATRPT")), rnos);
    // No transaction stays open after the rollback.
    QVERIFY(!db().conn().inTransaction());

    // The insert's error report, then the refusal.
    QCOMPARE(m_seam.messages().size(), 2);
    QVERIFY(m_seam.messages().at(0).contains(QStringLiteral("ADD_MATRPT")));
    QVERIFY(m_seam.messages().at(0).contains(QStringLiteral("row refused")));
    QCOMPARE(m_seam.messages().at(1), QStringLiteral("無法存檔"));
    // The refusal is the last event, shown as critical under the count caption.
    QCOMPARE(m_seam.events.last().icon, MsgIcon::Critical);
    QCOMPARE(m_seam.events.last().caption, QStringLiteral("總部庫存盤點作業"));
}

void tst_stockcommit::notADate()
{
    // One stored row proves that neither refused call touched MATRPT.
    db().count(QStringLiteral("2024/02/01"), QStringLiteral("2024/02/29"), QStringLiteral("x"), 1);
    FlexGridModel g = NumberedGrid(QStringLiteral("n"), 2);
    // 2024/02/30 is no date, and an empty date is refused too, both before any message or write.
    QVERIFY(!SaveMATRPT(g, QStringLiteral("2024/02/30"), QString(), db().conn()));
    QVERIFY(!SaveMATRPT(g, QString(), QString(), db().conn()));
    QVERIFY(m_seam.events.isEmpty());
    QCOMPARE(db().scalar(QStringLiteral("SELECT count(*) FROM MATRPT")).toInt(), 1);
}

// A commit is one transaction: the rows, the last count date and the
// activity row are all there afterwards, or none of them and the count
// stored before is as it was.
void tst_stockcommit::commitLandsWhole_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("failAt");
    QTest::newRow("nothing fails") << QString() << -1;
    QTest::newRow("an insert in the middle") << QString() << 2;
    QTest::newRow("the last count date") << QStringLiteral("param") << -1;
    QTest::newRow("the activity row") << QStringLiteral("log") << -1;
}

void tst_stockcommit::commitLandsWhole()
{
    QFETCH(QString, fault);
    QFETCH(int, failAt);
    // With this note each successful commit adds an activity row, as the check after the first
    // save shows.
    const CountCommitNote note{QStringLiteral("TRV518"), std::nullopt};
    FlexGridModel before = NumberedGrid(QStringLiteral("old"), 3);
    QVERIFY(SaveMATRPT(before, kSC, QString(), db().conn(), SaveMode::Batched, {}, &note));
    // Sets the last count date back, so a failed commit is seen by its staying at 2024/03/31
    // rather than becoming kSC.
    db().param(QStringLiteral("SCDate"), QStringLiteral("2024/03/31"));
    const int logRows = db().scalar(QStringLiteral("SELECT count(*) FROM xxAPLOG")).toInt();
    QCOMPARE(logRows, 1);
    if (!fault.isEmpty())
        db().exec(QStringLiteral("INSERT INTO FAULTS (step) VALUES ('%1')").arg(fault));

    FlexGridModel g = NumberedGrid(QStringLiteral("new"), 5, failAt);
    const bool landed = SaveMATRPT(g, kSC, QString(), db().conn(), SaveMode::Batched, {}, &note);
    QVERIFY(!db().conn().inTransaction());
    const QString scDate = db().scalar(QStringLiteral("SELECT ParamValue FROM xxPARAM WHERE ParamID = 'SCDate'")).toString();
    const int logAfter = db().scalar(QStringLiteral("SELECT count(*) FROM xxAPLOG")).toInt();
    if (fault.isEmpty() && failAt < 0) {
        QVERIFY(landed);
        QCOMPARE(StoredNames(db()), Names(QStringLiteral("new"), 5));
        QCOMPARE(scDate, kSC);
        QCOMPARE(logAfter, logRows + 1);
        // The newest activity row holds the fixed prefix followed by the closing date.
        QCOMPARE(db().scalar(QStringLiteral("SELECT LogMsg FROM xxAPLOG ORDER BY RNo DESC")).toString(),
                 QStringLiteral("結算日期") + kSC);
        return;
    }
    QVERIFY(!landed);
    QCOMPARE(StoredNames(db()), Names(QStringLiteral("old"), 3));
    QCOMPARE(scDate, QStringLiteral("2024/03/31"));
    QCOMPARE(logAfter, logRows);
    // The failure is told as a failed commit is: the report, then the refusal.
    QCOMPARE(m_seam.messages().size(), 2);
    // A refused insert is reported under ADD_MATRPT. A fault in the parameter or the activity row
    // is reported under SaveMATRPT.
    QVERIFY(m_seam.messages().at(0).contains(failAt >= 0 ? QStringLiteral("ADD_MATRPT") : QStringLiteral("SaveMATRPT")));
    QCOMPARE(m_seam.messages().at(1), QStringLiteral("無法存檔"));
}

// A delete is one transaction too: the rows, the last count date and the
// activity row go together.
void tst_stockcommit::deleteLandsWhole_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("nothing fails") << QString();
    QTest::newRow("the last count date") << QStringLiteral("param");
    QTest::newRow("the activity row") << QStringLiteral("log");
}

void tst_stockcommit::deleteLandsWhole()
{
    QFETCH(QString, fault);
    // Two counts of the last year; the newer one goes.
    const QString older = StoredDate(QDate::currentDate().addDays(-40));
    const QString newer = StoredDate(QDate::currentDate().addDays(-10));
    const QString opening = StoredDate(QDate::currentDate().addDays(-39));
    db().count(StoredDate(QDate::currentDate().addDays(-70)), older, QStringLiteral("a"), 1);
    db().count(opening, newer, QStringLiteral("a"), 2);
    db().count(opening, newer, QStringLiteral("b"), 3);
    db().param(QStringLiteral("SCDate"), newer);
    if (!fault.isEmpty())
        db().exec(QStringLiteral("INSERT INTO FAULTS (step) VALUES ('%1')").arg(fault));

    const auto scDate = [&] {
        return db().scalar(QStringLiteral("SELECT ParamValue FROM xxPARAM WHERE ParamID = 'SCDate'")).toString();
    };
    if (fault.isEmpty()) {
        // Deleting the newer count removes its 2 rows and leaves the older one. It also moves the
        // last count date back to the older closing date and logs the period.
        QCOMPARE(DeleteStoredCount(db().conn(), opening, newer, QStringLiteral("TRV518")), qint64(2));
        QCOMPARE(db().scalar(QStringLiteral("SELECT count(*) FROM MATRPT")).toInt(), 1);
        QCOMPARE(scDate(), older);
        QCOMPARE(db().scalar(QStringLiteral("SELECT LogMsg FROM xxAPLOG")).toString(),
                 QStringLiteral("清除庫存盤點表:") + opening + u'-' + newer);
        // A count no longer there deletes nothing and changes nothing.
        QCOMPARE(DeleteStoredCount(db().conn(), opening, newer, QStringLiteral("TRV518")), qint64(0));
        QCOMPARE(db().scalar(QStringLiteral("SELECT count(*) FROM xxAPLOG")).toInt(), 1);
    } else {
        // A fault throws AppError and everything rolls back: 3 rows remain, the last count date is
        // still newer, and there is no activity row.
        QVERIFY_THROWS_EXCEPTION(AppError, DeleteStoredCount(db().conn(), opening, newer, QStringLiteral("TRV518")));
        QCOMPARE(db().scalar(QStringLiteral("SELECT count(*) FROM MATRPT")).toInt(), 3);
        QCOMPARE(scDate(), newer);
        QCOMPARE(db().scalar(QStringLiteral("SELECT count(*) FROM xxAPLOG")).toInt(), 0);
    }
    QVERIFY(!db().conn().inTransaction());
}

// Another workstation commits the same date and is half-way through when
// this one starts: this one waits, then replaces that count whole.
void tst_stockcommit::sameDateCommitsDoNotMix()
{
    std::promise<void> started;
    std::atomic<bool> otherOk{false};
    const QString cs = db().connectionString();
    // The other workstation: its own connection, committing two full batches plus one row.
    std::thread t([&] {
        try {
            Connection c;
            c.setConnectionString(cs);
            c.setCommandTimeout(0);
            c.open();
            FlexGridModel g = NumberedGrid(QStringLiteral("B"), 2 * kMatRptBatchRows + 1);
            std::vector<CountRecord> records = CountRecords(g, kSC);
            bool signalled = false;
            // On its first progress call it signals, then sleeps 800 ms inside its open commit
            // before going on.
            StoreCount(c, records, kSC, QString(), SaveMode::Batched, nullptr, [&](int) {
                if (!signalled) {
                    signalled = true;
                    started.set_value();
                    std::this_thread::sleep_for(std::chrono::milliseconds(800));
                }
            });
            otherOk = true;
        } catch (...) {
        }
    });
    started.get_future().wait();
    const bool overlapped = !otherOk;  // the other commit is still open
    FlexGridModel mine = NumberedGrid(QStringLiteral("A"), 3);
    // Runs while the other commit is open. It must wait for that commit, then replace its rows.
    const bool saved = SaveMATRPT(mine, kSC, QString(), db().conn());
    t.join();
    QVERIFY(overlapped);
    QVERIFY(otherOk);
    QVERIFY(saved);
    // Only this commit's three rows remain; none of the other's are left.
    QCOMPARE(StoredNames(db()), Names(QStringLiteral("A"), 3));
    QVERIFY(m_seam.events.isEmpty());
}

// When the other commit takes too long, this one gives up cleanly and the
// other's count is stored whole.
void tst_stockcommit::waitForOtherCommitIsBounded()
{
    std::promise<void> started;
    std::atomic<bool> otherOk{false};
    const QString cs = db().connectionString();
    std::thread t([&] {
        try {
            Connection c;
            c.setConnectionString(cs);
            c.setCommandTimeout(0);
            c.open();
            // One full batch plus one row, so the pause comes while the commit is still open.
            FlexGridModel g = NumberedGrid(QStringLiteral("B"), kMatRptBatchRows + 1);
            std::vector<CountRecord> records = CountRecords(g, kSC);
            bool signalled = false;
            StoreCount(c, records, kSC, QString(), SaveMode::Batched, nullptr, [&](int) {
                if (!signalled) {
                    signalled = true;
                    started.set_value();
                    // Sleeps 2500 ms, far beyond the one-second wait allowed below.
                    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
                }
            });
            otherOk = true;
        } catch (...) {
        }
    });
    started.get_future().wait();
    const bool overlapped = !otherOk;
    // Lowered only after the other commit has started; init sets it back.
    gCountLockWaitSeconds = 1;
    auto mine = db().connect();
    // A separate connection keeps the shared one's settings. On SQLite its command timeout is also
    // 1.
    mine->setCommandTimeout(db().engine() == QLatin1String("sqlite") ? 1 : 0);
    FlexGridModel g = NumberedGrid(QStringLiteral("A"), 3);
    const bool saved = SaveMATRPT(g, kSC, QString(), *mine);
    t.join();
    QVERIFY(overlapped);
    QVERIFY(otherOk);
    QVERIFY(!saved);
    QCOMPARE(m_seam.messages().size(), 2);
    QVERIFY(m_seam.messages().at(0).contains(QStringLiteral("SaveMATRPT")));
    QCOMPARE(m_seam.messages().at(1), QStringLiteral("無法存檔"));
    // The other commit finished whole: all its rows are stored.
    QCOMPARE(StoredNames(db()), Names(QStringLiteral("B"), kMatRptBatchRows + 1));
}

QTEST_MAIN(tst_stockcommit)
#include "tst_stockcommit.moc"
