// The variance review of a count grid against a small hand-computed
// fixture: counted rows, surplus and shortage in quantity and at the list
// price read from MATLIST on both engines, the two filters, the order by
// difference, the threshold and where the settings store keeps it.
#include "config/Globals.h"
#include "config/SettingsStore.h"
#include "count/StockCount.h"
#include "count/Variance.h"
#include "gridmodel/FlexGridModel.h"
#include "StoreDb.h"
#include "TestEnv.h"

#include <QtTest>

using namespace trv;
using namespace trv::test;

namespace {

// Name, opening, purchases, deliveries, stock, difference. Book quantity,
// difference, list price and value at that price, worked out by hand:
//   1 紅茶葉  book   10, stock   12, diff  +2, price  50, value  +100
//   2 綠茶葉  book  100, stock   80, diff -20, price  60, value -1200  beyond (20 > 10, 1200 >= 1000)
//   3 砂糖    book 1000, stock  950, diff -50, price  30, value -1500  (50 is not over 100)
//   4 奶精    book    0, stock    0, diff   0, price  20               not counted
//   5 可可粉  book    5, stock   30, diff +25, price  40, value +1000  beyond (the value just reaches 1000)
//   6 咖啡豆  book   10, stock    8, diff  -2, no price                 (value 0)
//   7 抹茶粉  book  200, stock  220, diff +20, price 100, value +2000  (20 is 10 %, not more)
// Surplus 2 + 25 + 20 = 47 worth 100 + 1000 + 2000 = 3100; shortage
// 20 + 50 + 2 = 72 worth 1200 + 1500 + 0 = 2700.
FlexGridModel FixtureGrid()
{
    struct R {
        const char16_t *name;
        const char *bb, *in, *sale, *stock, *diff;
    };
    const R rows[] = {
        {u"紅茶葉", "10", "0", "0", "12", "2"},     {u"綠茶葉", "60", "50", "10", "80", "-20"},
        {u"砂糖", "1,000", "0", "0", "950", "-50"}, {u"奶精", "0", "0", "0", "0", "0"},
        {u"可可粉", "8", "0", "3", "30", "25"},      {u"咖啡豆", "10", "0", "0", "8", "-2"},
        {u"抹茶粉", "200", "0", "0", "220", "20"},
    };
    FlexGridModel g;
    g.setRows(1);
    g.setFixedRows(1);
    g.setCols(kCountCols);
    for (const R &r : rows) {
        const int at = g.rows();
        g.setRows(at + 1);
        g.setTextMatrix(at, CountCol::MatName, QString::fromUtf16(r.name));
        g.setTextMatrix(at, CountCol::BBQty, QLatin1String(r.bb));
        g.setTextMatrix(at, CountCol::InQty, QLatin1String(r.in));
        g.setTextMatrix(at, CountCol::SaleQty, QLatin1String(r.sale));
        g.setTextMatrix(at, CountCol::SCQty, QLatin1String(r.stock));
        g.setTextMatrix(at, CountCol::AdjustQty, QLatin1String(r.diff));
    }
    return g;
}

const QSet<int> kCounted = {1, 2, 3, 5, 6, 7};

} // namespace

class tst_variance : public QObject {
    Q_OBJECT
private slots:
    void initTestCase_data() { EngineRows(); }
    void initTestCase()
    {
        SetProgramId(QStringLiteral("TRV518"));
        m_dbs.open(QStringLiteral("tst_variance"), [](const StoreDb &db) {
            const auto price = [&](const QString &name, const QString &price) {
                db.exec(QStringLiteral("INSERT INTO MATLIST (MatType, MatNo, MatName, MatPrice) VALUES ('A', 'X', '%1', %2)")
                            .arg(name, price));
            };
            price(QStringLiteral("紅茶葉"), QStringLiteral("50"));
            price(QStringLiteral("綠茶葉"), QStringLiteral("60"));
            price(QStringLiteral("砂糖"), QStringLiteral("30"));
            price(QStringLiteral("奶精"), QStringLiteral("20"));
            price(QStringLiteral("可可粉"), QStringLiteral("40"));
            price(QStringLiteral("抹茶粉"), QStringLiteral("100"));
            price(QStringLiteral("未用的物料"), QStringLiteral("NULL"));
        });
    }
    void cleanupTestCase() { m_dbs.close(); }

    void prices()
    {
        const StoreDb &db = m_dbs.current();
        TRV_REQUIRE_DB(db);
        const QHash<QString, double> p = ReadMatPrices(db.conn());
        QCOMPARE(p.size(), 7);
        QCOMPARE(p.value(QStringLiteral("綠茶葉")), 60.0);
        QCOMPARE(p.value(QStringLiteral("抹茶粉")), 100.0);
        QVERIFY(p.contains(QStringLiteral("未用的物料")));
        QCOMPARE(p.value(QStringLiteral("未用的物料")), 0.0);
        QVERIFY(!p.contains(QStringLiteral("咖啡豆")));
    }

    void figures()
    {
        const StoreDb &db = m_dbs.current();
        TRV_REQUIRE_DB(db);
        const FlexGridModel g = FixtureGrid();
        const VarianceFigures f = ComputeVariance(g, kCounted, ReadMatPrices(db.conn()));
        QCOMPARE(f.rows, 7);
        QCOMPARE(f.counted, 6);
        QCOMPARE(f.surplusQty, 47.0);
        QCOMPARE(f.shortageQty, 72.0);
        QCOMPARE(f.surplusValue, 3100.0);
        QCOMPARE(f.shortageValue, 2700.0);
        QCOMPARE(f.unpriced, 1);
        QCOMPARE(f.highlighted, (QList<int>{2, 5}));
        QCOMPARE(BookQuantity(g, 2), 100.0);
        QCOMPARE(BookQuantity(g, 3), 1000.0);
        QCOMPARE(BookQuantity(g, 5), 5.0);
    }

    void filtersAndOrder()
    {
        const FlexGridModel g = FixtureGrid();
        QCOMPARE(RowsWithDifference(g), (QList<int>{1, 2, 3, 5, 6, 7}));
        QCOMPARE(UncountedRows(g, kCounted), (QList<int>{4}));
        QCOMPARE(UncountedCommitQuestion(int(UncountedRows(g, kCounted).size())), QStringLiteral("尚有 1 項未盤點，確定寫入?"));
        // 50, 25, then the two of 20 and the two of 2 in grid order, then 0.
        QCOMPARE(RowsByDifference(g), (QList<int>{3, 5, 2, 7, 1, 6, 4}));
        FlexGridModel blank = g;
        blank.setTextMatrix(4, CountCol::SCQty, QString());
        blank.setTextMatrix(6, CountCol::SCQty, QStringLiteral("  "));
        QCOMPARE(UncountedRows(blank, RowsWithCountedCell(blank)), (QList<int>{4, 6}));
        FlexGridModel empty;
        empty.setRows(1);
        empty.setFixedRows(1);
        empty.setCols(kCountCols);
        QVERIFY(RowsByDifference(empty).isEmpty());
        QCOMPARE(ComputeVariance(empty, {}, {}).rows, 0);
    }

    void threshold_data()
    {
        QTest::addColumn<double>("difference");
        QTest::addColumn<double>("book");
        QTest::addColumn<double>("price");
        QTest::addColumn<bool>("beyond");
        QTest::newRow("both beyond") << -20.0 << 100.0 << 60.0 << true;
        QTest::newRow("ten per cent is not more") << 10.0 << 100.0 << 1000.0 << false;
        QTest::newRow("value just reached") << 25.0 << 5.0 << 40.0 << true;
        QTest::newRow("value short by one") << 25.0 << 5.0 << 39.96 << false;
        QTest::newRow("nothing in the book") << 1.0 << 0.0 << 1000.0 << true;
        QTest::newRow("negative book") << -30.0 << -100.0 << 100.0 << true;
        QTest::newRow("no difference") << 0.0 << 0.0 << 1000.0 << false;
        QTest::newRow("no price") << 50.0 << 10.0 << 0.0 << false;
    }
    void threshold()
    {
        QFETCH(double, difference);
        QFETCH(double, book);
        QFETCH(double, price);
        QFETCH(bool, beyond);
        QCOMPARE(ExceedsThreshold(difference, book, price, VarianceThreshold{}), beyond);
    }

    // The threshold is read from and written to the settings store under
    // the program's section; a value that is no number reads as the default.
    void thresholdSettings()
    {
        ProgramRoot root;
        VarianceThreshold t = ReadVarianceThreshold();
        QCOMPARE(t.percent, 10.0);
        QCOMPARE(t.value, 1000.0);
        SaveVarianceThreshold({5, 2500.5});
        QCOMPARE(GetSetting(QStringLiteral("QM5"), QStringLiteral("TRV518"), QStringLiteral("VariancePercent")),
                 QStringLiteral("5"));
        QCOMPARE(GetSetting(QStringLiteral("QM5"), QStringLiteral("TRV518"), QStringLiteral("VarianceValue")),
                 QStringLiteral("2500.5"));
        t = ReadVarianceThreshold();
        QCOMPARE(t.percent, 5.0);
        QCOMPARE(t.value, 2500.5);
        // With 4 %: 砂糖 (50 of 1000, worth 1500) and 抹茶粉 are beyond too, 紅茶葉 (worth 100) is not.
        const FlexGridModel g = FixtureGrid();
        QHash<QString, double> prices{{QStringLiteral("紅茶葉"), 50}, {QStringLiteral("綠茶葉"), 60},
                                      {QStringLiteral("砂糖"), 30}, {QStringLiteral("可可粉"), 40},
                                      {QStringLiteral("抹茶粉"), 100}};
        QCOMPARE(ComputeVariance(g, kCounted, prices, {4, 1000}).highlighted, (QList<int>{2, 3, 5, 7}));
        SaveSetting(QStringLiteral("QM5"), QStringLiteral("TRV518"), QStringLiteral("VariancePercent"), QStringLiteral("abc"));
        SaveSetting(QStringLiteral("QM5"), QStringLiteral("TRV518"), QStringLiteral("VarianceValue"), QStringLiteral("-3"));
        t = ReadVarianceThreshold();
        QCOMPARE(t.percent, 10.0);
        QCOMPARE(t.value, 1000.0);
    }

private:
    StoreDbs m_dbs;
};

QTEST_GUILESS_MAIN(tst_variance)
#include "tst_variance.moc"
