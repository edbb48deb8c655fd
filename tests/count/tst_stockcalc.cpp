// The count calculation on SQLite and PostgreSQL: the cells of hand-made
// materials by both paths, the delivery rule, the category filter, and the
// set-based path against the per-material statements on generated data.
#include "StoreDb.h"
#include "StoreGenerator.h"
#include "TestEnv.h"
#include "config/Globals.h"
#include "db/Connection.h"
#include "dialogs/FlexGrid.h"
#include "count/StockCount.h"
#include "count/basADOFG.h"
#include "support/ScriptedSeam.h"

#include <QtTest>

using namespace trv;
using namespace trv::test;

// Registers CountPath so it can be a QTest data column and be read back with QFETCH in cells_data
// and cells.
Q_DECLARE_METATYPE(trv::CountPath)

namespace {

// Opening date of the counted period. With kSC it spans April 2024, and every row in cells must
// show this date in the BBDate column, whatever the material's own counts hold.
const QString kBB = QStringLiteral("2024/04/01");
const QString kSC = QStringLiteral("2024/04/30");

QString LongName()
{
    // Sixty characters in all: the repeated pattern cut to 59, plus one final character. It holds
    // an apostrophe and double quotes, so both paths must quote it in SQL and still match the
    // count, the movement and the shown row by it.
    return QString(QStringLiteral("O'Neil \"特級\" 咖啡豆-")).repeated(5).left(59) + QStringLiteral("末");
}

// Materials whose figures are worked out by hand, for April 2024.
void InsertFixture(const StoreDb &db)
{
    const QString raw = QStringLiteral("原料");
    db.material(raw, QStringLiteral("A01"), QStringLiteral("前期庫存"));
    // A count closing on 2024/03/31, the day before kBB, supplies the opening of 10. The count of
    // A02 below closes two days before, and its expected row shows no opening at all.
    db.count(QStringLiteral("2024/03/01"), QStringLiteral("2024/03/31"), QStringLiteral("前期庫存"), 10);
    db.material(raw, QStringLiteral("A02"), QStringLiteral("兩天前"));
    db.count(QStringLiteral("2024/03/01"), QStringLiteral("2024/03/30"), QStringLiteral("兩天前"), 7);
    db.material(raw, QStringLiteral("A03"), QStringLiteral("無異動"));

    // Worked row: opening 10, in 5, store-in 2, store-out 1, scrap 0.5 and delivered 3. The stock
    // is 10 + 5 + 2 - 1 - 0.5 - 3 = 12.5. Movements on both the first and the last day of the
    // period count.
    db.material(raw, QStringLiteral("A04"), QStringLiteral("公式"));
    db.count(QStringLiteral("2024/03/01"), QStringLiteral("2024/03/31"), QStringLiteral("公式"), 10);
    db.movement(QStringLiteral("2024/04/01"), QStringLiteral("公式"), 5, 2);
    db.movement(QStringLiteral("2024/04/30"), QStringLiteral("公式"), 0, 0, 1, 0.5);
    db.delivery(QStringLiteral("2024/04/15"), QStringLiteral("TRV"), QStringLiteral("公式"), 3);
    // Outside the period, or not the head office's.
    db.movement(QStringLiteral("2024/03/31"), QStringLiteral("公式"), 100);
    db.movement(QStringLiteral("2024/05/01"), QStringLiteral("公式"), 100);
    // This movement carries 100 like the dated ones, but for store S01. Any of them leaking into
    // the sums would push InQty far from 5.
    db.movement(QStringLiteral("2024/04/10"), QStringLiteral("公式"), 100, 0, 0, 0, QStringLiteral("S01"));
    db.delivery(QStringLiteral("2024/05/01"), QStringLiteral("TRV"), QStringLiteral("公式"), 9);

    db.material(raw, QStringLiteral("A05"), QStringLiteral("千位"));
    // The expected cells show this opening plain as 1000.25 but the stock grouped as 1,000.25.
    // A06's whole stock of 1234 stays without a separator.
    db.count(QStringLiteral("2024/03/01"), QStringLiteral("2024/03/31"), QStringLiteral("千位"), 1000.25);
    db.material(raw, QStringLiteral("A06"), QStringLiteral("整數"));
    db.movement(QStringLiteral("2024/04/10"), QStringLiteral("整數"), 1234);

    int no = 0;
    // All three materials have the reorder level "5" in their remark. Stock 5 and 4.5 get the
    // restock remark, while 5.5 keeps "5". All three carry the tag 5. Their numbers B01 to B03
    // come from ++no.
    for (const auto &[name, stock] : {std::pair{QStringLiteral("補貨5"), 5.0}, std::pair{QStringLiteral("補貨4.5"), 4.5},
                                      std::pair{QStringLiteral("不補貨"), 5.5}}) {
        db.material(raw, QStringLiteral("B0%1").arg(++no), name, QStringLiteral("5"));
        db.count(QStringLiteral("2024/03/01"), QStringLiteral("2024/03/31"), name, stock);
    }
    // The level "1,000" is read past its group separator as 1000. A stock of 20 therefore asks for
    // a restock, and the tag is 1000.
    db.material(raw, QStringLiteral("B04"), QStringLiteral("千"), QStringLiteral("1,000"));
    db.movement(QStringLiteral("2024/04/03"), QStringLiteral("千"), 20);
    // A remark that is no number is shown as it is and leaves the tag invalid.
    db.material(raw, QStringLiteral("B05"), QStringLiteral("冷藏品"), QStringLiteral("冷藏"));

    db.material(raw, QStringLiteral("C01"), QStringLiteral("配送"));
    // With shift N the deliveries marked TRV count whichever store they carry: 3 + 2 = 5. With
    // shift Y only the numbered order TRV0001 counts, giving 7. There is no opening or movement,
    // so the stock is minus that sum.
    db.delivery(QStringLiteral("2024/04/02"), QStringLiteral("TRV"), QStringLiteral("配送"), 3);
    db.delivery(QStringLiteral("2024/04/02"), QStringLiteral("TRV"), QStringLiteral("配送"), 2, QStringLiteral("S02"));
    db.delivery(QStringLiteral("2024/04/03"), QStringLiteral("TRV0001"), QStringLiteral("配送"), 7);

    db.material(raw, QStringLiteral("D01"), LongName());
    db.count(QStringLiteral("2024/03/01"), QStringLiteral("2024/03/31"), LongName(), 3);
    db.movement(QStringLiteral("2024/04/05"), LongName(), 2.5);

    // Opening 10 and in 4 give a stock of 12. The period's own stored count (opening kBB, closing
    // kSC) contributes only its difference of -2, shown as AdjustQty. Its quantity of 99 is not
    // used.
    db.material(raw, QStringLiteral("D02"), QStringLiteral("已盤"));
    db.count(QStringLiteral("2024/03/01"), QStringLiteral("2024/03/31"), QStringLiteral("已盤"), 10);
    db.movement(QStringLiteral("2024/04/05"), QStringLiteral("已盤"), 4);
    db.count(kBB, kSC, QStringLiteral("已盤"), 99, -2);
    db.material(raw, QStringLiteral("D03"), QStringLiteral("他期"));
    // This count opens on 2024/04/02 rather than kBB, so it is not the period's count and its
    // difference of 5 stays hidden.
    db.count(QStringLiteral("2024/04/02"), kSC, QStringLiteral("他期"), 99, 5);

    // Found by the trimmed name, shown as read.
    db.material(raw, QStringLiteral("D04"), QStringLiteral("尾空白"));
    // The stored name gains a trailing space after insertion. The movement below uses the name
    // without it, and cells looks the row up under the name with the space.
    db.exec(QStringLiteral("UPDATE MATLIST SET MatName = '尾空白 ' WHERE MatNo = 'D04'"));
    db.movement(QStringLiteral("2024/04/05"), QStringLiteral("尾空白"), 1);

    // Category PM is left out of the count even with a movement in the period, as categoryFilter
    // and rowsInMaterialOrder check.
    db.material(QStringLiteral("PM"), QStringLiteral("P01"), QStringLiteral("包裝"));
    db.movement(QStringLiteral("2024/04/05"), QStringLiteral("包裝"), 1);
    db.material(QStringLiteral("包材"), QStringLiteral("E01"), QStringLiteral("杯蓋"));
    // Empty category: it sorts first in rowsInMaterialOrder and is what a blank filter selects.
    db.material(QString(), QStringLiteral("F01"), QStringLiteral("無類別"));
}

CountPeriod Period(const QString &matType = {}, const QString &shift = QStringLiteral("N"))
{
    // The defaults select every category and the shift N delivery rule.
    return CountPeriod{kBB, kSC, matType, shift};
}

const CountRow *Find(const CountRows &rows, const QString &name)
{
    // Returns the first row whose shown name equals name exactly, or null. A name stored with a
    // trailing space must be given with it.
    for (const CountRow &r : rows)
        if (r.cells[CountCol::MatName] == name)
            return &r;
    return nullptr;
}

QString Cells3To11(const CountRow &row)
{
    QStringList out;
    // Relies on the CountCol values from BBQty to AdjustQty being consecutive. The nine cells
    // joined give the expected strings of cells_data, with an empty cell showing as nothing
    // between separators.
    for (int c = CountCol::BBQty; c <= CountCol::AdjustQty; ++c)
        out << row.cells[c];
    return out.join(u'|');
}

QString Describe(const CountRow &row)
{
    // Used only in failure text, so a mismatch prints every cell and the tag of both rows.
    QStringList cells(row.cells.begin(), row.cells.end());
    return cells.join(u'|') + QStringLiteral(" tag=") + row.tag.toString();
}

} // namespace

// Each slot runs once per engine row supplied by initTestCase_data, against that engine's
// database.
class tst_stockcalc : public QObject {
    Q_OBJECT
private slots:
    void initTestCase_data();
    void initTestCase();
    void cleanupTestCase();
    void init();

    void cells_data();
    void cells();
    void deliveriesFollowShiftMatRpt_data();
    void deliveriesFollowShiftMatRpt();
    void categoryFilter_data();
    void categoryFilter();
    void rowsInMaterialOrder();
    void fastMatchesReference_data();
    void fastMatchesReference();
    void gridLoaderKeepsCaptions();

private:
    const StoreDb &db();
    StoreDbs m_dbs;
    // Engines whose database currently holds the generated store. init clears the database for
    // other tests, so this set has to follow it.
    QSet<QString> m_generated;
    // Collects the messages and events the code under test would show. Most tests expect it to
    // stay empty.
    ScriptedSeam m_seam;
};

void tst_stockcalc::initTestCase_data()
{
    // Supplies the global engine column that init and fastMatchesReference read with
    // QFETCH_GLOBAL.
    EngineRows();
}

void tst_stockcalc::initTestCase()
{
    m_dbs.open(QStringLiteral("tst_stockcalc"));
}

void tst_stockcalc::cleanupTestCase()
{
    m_dbs.close();
}

const StoreDb &tst_stockcalc::db()
{
    return m_dbs.current();
}

void tst_stockcalc::init()
{
    TRV_REQUIRE_DB(db());
    db().share();
    // The generated store serves every period of the comparison.
    QFETCH_GLOBAL(QString, engine);
    // Only consecutive fastMatchesReference rows share one generated store. Any other test clears
    // the database and forgets the engine, so the next comparison generates the store again.
    const bool generated = QLatin1String(QTest::currentTestFunction()) == QLatin1String("fastMatchesReference");
    if (!generated || !m_generated.contains(engine)) {
        db().clear();
        m_generated.remove(engine);
    }
    // The date globals are set for every test so dates appear in the YYYY/MM/DD form the expected
    // strings use.
    gCalendar = QStringLiteral("YYYY/MM/DD");
    gDateSep = QStringLiteral("/");
    // Cleared so message checks see only this test's output.
    m_seam.clear();
}

void tst_stockcalc::cells_data()
{
    QTest::addColumn<CountPath>("path");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected"); // columns 3 to 11
    QTest::addColumn<double>("tag");       // reorder level, -1 for none

    const struct {
        const char *label;
        QString name, expected;
        double tag;
    } cases[] = {
        {"opening from the day before", QStringLiteral("前期庫存"), QStringLiteral("10|0|0|0|0|0|10||"), -1},
        {"no opening from two days before", QStringLiteral("兩天前"), QStringLiteral("|0|0|0|0|0|0||"), -1},
        {"missing sums show 0", QStringLiteral("無異動"), QStringLiteral("|0|0|0|0|0|0||"), -1},
        {"stock 12.5", QStringLiteral("公式"), QStringLiteral("10|5|2|1|0.5|3|12.5||"), -1},
        {"stock grouped", QStringLiteral("千位"), QStringLiteral("1000.25|0|0|0|0|0|1,000.25||"), -1},
        {"whole stock plain", QStringLiteral("整數"), QStringLiteral("|1234|0|0|0|0|1234||"), -1},
        {"restock at the level", QStringLiteral("補貨5"), QStringLiteral("5|0|0|0|0|0|5|請補貨(5)|"), 5},
        {"restock below the level", QStringLiteral("補貨4.5"), QStringLiteral("4.5|0|0|0|0|0|4.5|請補貨(5)|"), 5},
        {"no restock above the level", QStringLiteral("不補貨"), QStringLiteral("5.5|0|0|0|0|0|5.5|5|"), 5},
        {"grouped reorder level", QStringLiteral("千"), QStringLiteral("|20|0|0|0|0|20|請補貨(1000)|"), 1000},
        {"remark that is no number", QStringLiteral("冷藏品"), QStringLiteral("|0|0|0|0|0|0|冷藏|"), -1},
        {"deliveries to all stores", QStringLiteral("配送"), QStringLiteral("|0|0|0|0|5|-5||"), -1},
        {"long name with quotes", LongName(), QStringLiteral("3|2.5|0|0|0|0|5.5||"), -1},
        {"stored difference of the period", QStringLiteral("已盤"), QStringLiteral("10|4|0|0|0|0|12||-2"), -1},
        {"difference of another period", QStringLiteral("他期"), QStringLiteral("|0|0|0|0|0|0||"), -1},
        {"name found trimmed", QStringLiteral("尾空白 "), QStringLiteral("|1|0|0|0|0|1||"), -1},
    };
    // Every case runs on both paths with the same expectations, and row names are prefixed fast or
    // reference.
    for (CountPath path : {CountPath::Fast, CountPath::Reference}) {
        for (const auto &c : cases) {
            QTest::addRow("%s %s", path == CountPath::Fast ? "fast" : "reference", c.label)
                << path << c.name << c.expected << c.tag;
        }
    }
}

void tst_stockcalc::cells()
{
    QFETCH(CountPath, path);
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QFETCH(double, tag);
    // The fixture is inserted for each row because init cleared the database.
    InsertFixture(db());

    const CountRows rows = CalculateCount(db().conn(), Period(), path);
    const CountRow *row = Find(rows, name);
    QVERIFY2(row, qPrintable(name));
    QCOMPARE(row->cells[CountCol::BBDate], kBB);
    QCOMPARE(Cells3To11(*row), expected);
    // The calculation leaves the order quantity column empty.
    QCOMPARE(row->cells[CountCol::SOQty], QString());
    if (tag < 0)
        QVERIFY(!row->tag.isValid());
    else
        QCOMPARE(row->tag.toDouble(), tag);
    // Neither path may show a message for the fixture.
    QVERIFY(m_seam.events.isEmpty());
}

void tst_stockcalc::deliveriesFollowShiftMatRpt_data()
{
    QTest::addColumn<QString>("shift");
    QTest::addColumn<QString>("deliveries");
    QTest::newRow("N: the mark TRV") << "N" << "5";
    // Any shift but Y follows the TRV mark rule, so "X" gives the same 5 as "N".
    QTest::newRow("anything but Y") << "X" << "5";
    QTest::newRow("Y: numbered TRV orders") << "Y" << "7";
}

void tst_stockcalc::deliveriesFollowShiftMatRpt()
{
    QFETCH(QString, shift);
    QFETCH(QString, deliveries);
    InsertFixture(db());
    for (CountPath path : {CountPath::Fast, CountPath::Reference}) {
        const CountRows rows = CalculateCount(db().conn(), Period({}, shift), path);
        const CountRow *row = Find(rows, QStringLiteral("配送"));
        QVERIFY(row);
        QCOMPARE(row->cells[CountCol::SaleQty], deliveries);
        // C01 has no opening or movement, so its stock is the negated delivery sum, for example -5
        // under shift N.
        QCOMPARE(row->cells[CountCol::SCQty], u'-' + deliveries);
    }
    // The rule on its own: with Y only a numbered TRV order is the head office's, and with N only
    // the plain mark is.
    QVERIFY(IsHeadOfficeDelivery(QStringLiteral("TRV0001"), QStringLiteral("Y")));
    QVERIFY(!IsHeadOfficeDelivery(QStringLiteral("TRV"), QStringLiteral("Y")));
    QVERIFY(IsHeadOfficeDelivery(QStringLiteral("TRV"), QStringLiteral("N")));
    QVERIFY(!IsHeadOfficeDelivery(QStringLiteral("TRV0001"), QStringLiteral("N")));
}

void tst_stockcalc::categoryFilter_data()
{
    QTest::addColumn<QString>("matType");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("one category") << QStringLiteral("包材") << QStringList{QStringLiteral("杯蓋")};
    // The blanks are trimmed away, so the filter selects the material with no category.
    QTest::newRow("blanks mean the empty category") << QStringLiteral("   ") << QStringList{QStringLiteral("無類別")};
    QTest::newRow("PM is never counted") << QStringLiteral("PM") << QStringList{};
    // The apostrophe has to reach the query quoted. No material has this category, so the result
    // is an empty list, not an error.
    QTest::newRow("unknown category") << QStringLiteral("x'y") << QStringList{};
}

void tst_stockcalc::categoryFilter()
{
    QFETCH(QString, matType);
    QFETCH(QStringList, names);
    InsertFixture(db());
    const std::vector<Material> materials = LoadMaterials(db().conn(), matType);
    QStringList got;
    for (const Material &m : materials)
        got << m.matName;
    // Comparing the lists also checks the order in which LoadMaterials returns the materials.
    QCOMPARE(got, names);
}

void tst_stockcalc::rowsInMaterialOrder()
{
    InsertFixture(db());
    // The path is left to its default.
    const CountRows rows = CalculateCount(db().conn(), Period());
    QStringList numbers;
    for (const CountRow &r : rows)
        numbers << r.cells[CountCol::MatNo];
    // By category (the empty one first), then by number within one.
    QCOMPARE(numbers.size(), 18);
    QCOMPARE(numbers.first(), QStringLiteral("F01"));
    QVERIFY(!numbers.contains(QStringLiteral("P01")));
    // All A to D numbers share one category, so within it they must already be in sorted order.
    QStringList raw = numbers.filter(QRegularExpression(QStringLiteral("^[A-D]")));
    QCOMPARE(raw.size(), 16);
    QStringList sorted = raw;
    std::sort(sorted.begin(), sorted.end());
    QCOMPARE(raw, sorted);
}

void tst_stockcalc::fastMatchesReference_data()
{
    QTest::addColumn<QString>("bb");
    QTest::addColumn<QString>("sc");
    QTest::addColumn<QString>("matType");
    QTest::addColumn<QString>("shift");
    QTest::addColumn<bool>("indexed");
    // The generated counts run up to 2024/06/30. These periods start in a counted month, cross
    // counts, span one day, filter one category, use shift Y, or lie after the last count.
    QTest::newRow("a counted month") << "2024/05/01" << "2024/05/31" << "" << "N" << true;
    QTest::newRow("across counts") << "2024/04/10" << "2024/06/20" << "" << "N" << true;
    QTest::newRow("one day") << "2024/06/15" << "2024/06/15" << "" << "N" << true;
    QTest::newRow("one category") << "2024/06/01" << "2024/06/30" << "飲料" << "N" << true;
    QTest::newRow("shifted deliveries") << "2024/04/01" << "2024/04/30" << "" << "Y" << true;
    QTest::newRow("after the last count") << "2024/07/01" << "2024/07/31" << "" << "N" << true;
    // An older store database without the stock tables' indexes.
    QTest::newRow("no indexes") << "2024/05/01" << "2024/05/31" << "" << "N" << false;
    QTest::newRow("no indexes, shifted") << "2024/04/01" << "2024/04/30" << "" << "Y" << false;
}

void tst_stockcalc::fastMatchesReference()
{
    QFETCH(QString, bb);
    QFETCH(QString, sc);
    QFETCH(QString, matType);
    QFETCH(QString, shift);
    QFETCH(bool, indexed);
    QFETCH_GLOBAL(QString, engine);
    // Generation happens once per engine for the whole run of rows, because init keeps the store
    // while only this test runs.
    if (!m_generated.contains(engine)) {
        StoreSize size;
        size.materials = 300;
        size.months = 4;
        size.deliveriesPerMonth = 8;
        size.lastCountDate = QDate(2024, 6, 30);
        GenerateStore(db().conn(), size);
        m_generated.insert(engine);
    }
    // Scope guard: its destructor recreates whatever was dropped even when a QCOMPARE or QVERIFY
    // returns early, so later rows find the indexes again. With indexed the list is empty.
    struct Indexes {
        Connection &conn;
        QStringList dropped;
        ~Indexes() { CreateIndexes(conn, dropped); }
    } indexes{db().conn(), indexed ? QStringList() : DropStockIndexes(db().conn())};
    // Proves the unindexed rows really ran without their indexes and the indexed ones dropped
    // none.
    QCOMPARE(indexes.dropped.isEmpty(), indexed);

    const CountPeriod period{bb, sc, matType, shift};
    const CountRows fast = CalculateCount(db().conn(), period, CountPath::Fast);
    const CountRows reference = CalculateCount(db().conn(), period, CountPath::Reference);
    // Guards against a comparison that passes on too few rows to mean anything.
    QVERIFY(fast.size() > 40);
    QCOMPARE(fast.size(), reference.size());
    int restocks = 0, differences = 0;
    // Rows are compared by position, so both paths must also return materials in the same order.
    // The tag must match as well as the cells.
    for (size_t i = 0; i < fast.size(); ++i) {
        QVERIFY2(fast[i].cells == reference[i].cells && fast[i].tag == reference[i].tag,
                 qPrintable(Describe(fast[i]) + QStringLiteral("\n") + Describe(reference[i])));
        restocks += fast[i].cells[CountCol::Remark].startsWith(QStringLiteral("請補貨"));
        differences += !fast[i].cells[CountCol::AdjustQty].isEmpty();
    }
    // The data set reaches the interesting branches.
    QVERIFY(restocks > 0);
    // Stored differences are required only for the two rows opening on 2024/05/01.
    if (bb == QLatin1String("2024/05/01"))
        QVERIFY(differences > 0);
}

void tst_stockcalc::gridLoaderKeepsCaptions()
{
    InsertFixture(db());
    // The header has three captions, but the query returns four columns, so the loader must widen
    // the grid without touching the captions.
    FlexGridModel grid;
    grid.setCols(3);
    grid.setRows(1);
    grid.setFixedRows(1);
    grid.setTextMatrix(0, 0, QStringLiteral("期初日期"));
    grid.setTextMatrix(0, 1, QStringLiteral("物料名稱"));
    grid.setTextMatrix(0, 2, QStringLiteral("庫存量"));
    // Eight fixture counts close on 2024/03/31 (A01, A04, A05, B01 to B03, D01 and D02). One load
    // therefore gives the header plus 8 rows, 9 in all.
    const QString sql = QStringLiteral("SELECT BBDate, MatName, SCQty, FileDate FROM MATRPT WHERE SCDate = '2024/03/31' "
                                       "ORDER BY MatName");
    // Gives every row the same FileDate so the fourth column's text can be compared.
    db().exec(QStringLiteral("UPDATE MATRPT SET FileDate = '2024/04/01 08:09:10'"));
    QVERIFY(LoadFG(grid, sql, false, &db().conn()));
    QCOMPARE(grid.cols(), 4);
    QCOMPARE(grid.textMatrix(0, 1), QStringLiteral("物料名稱"));
    // The added column gets an empty caption.
    QCOMPARE(grid.textMatrix(0, 3), QString());
    QCOMPARE(grid.rows(), 9);
    QCOMPARE(grid.textMatrix(1, 0), QStringLiteral("2024/03/01"));
    QCOMPARE(grid.textMatrix(1, 3), QStringLiteral("2024/04/01 08:09:10"));
    QCOMPARE(grid.rowData(1).toInt(), 9);

    // With true the loaded rows go after the existing ones: 9 + 8 = 17.
    QVERIFY(LoadFG(grid, sql, true, &db().conn()));
    QCOMPARE(grid.rows(), 17);
    // A query returning no rows makes LoadFG return false and keeps the 17 rows.
    QVERIFY(!LoadFG(grid, sql + QStringLiteral(" LIMIT 0"), true, &db().conn()));
    QCOMPARE(grid.rows(), 17);
    // A query that fails leaves the grid as it was.
    QVERIFY(!LoadFG(grid, QStringLiteral("SELECT nothing FROM nowhere"), false, &db().conn()));
    QCOMPARE(grid.rows(), 17);
    // Exactly one message is shown, and it names the failed SQL after "pvSQL:".
    QCOMPARE(m_seam.messages().size(), 1);
    QVERIFY(m_seam.messages().first().contains(QStringLiteral("pvSQL:SELECT nothing FROM nowhere")));
}

QTEST_MAIN(tst_stockcalc)
#include "tst_stockcalc.moc"
