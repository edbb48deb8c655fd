// The count grid's edit steps without a window: a pasted column checked
// before it lands, a group of changes applied and undone with the rows
// recomputed, and the material search.
#include "count/CountEdits.h"
#include "count/StockCount.h"
#include "gridmodel/FlexGridModel.h"
#include "base/AppError.h"

#include <QtTest>

using namespace trv;

namespace {

// Rows 1..n: material A001.. 物料1.., opening 10, purchases 5, stock 15,
// difference 0.
FlexGridModel Grid(int n)
{
    FlexGridModel g;
    g.setCols(kCountCols);
    // Row 0 is the one fixed caption row, so n data rows need n + 1 rows, and data row r is grid
    // row r.
    g.setRows(1 + n);
    g.setFixedRows(1);
    g.setFixedCols(3);
    for (int r = 1; r <= n; ++r) {
        // The number is padded with zeros to three digits, so row 7 gets A007 and row 10 gets
        // A010; the find test relies on a01 matching only A010 to A012.
        g.setTextMatrix(r, CountCol::MatNo, QStringLiteral("A%1").arg(r, 3, 10, QLatin1Char('0')));
        g.setTextMatrix(r, CountCol::MatName, QStringLiteral("物料%1").arg(r));
        g.setTextMatrix(r, CountCol::BBQty, QStringLiteral("10"));
        g.setTextMatrix(r, CountCol::InQty, QStringLiteral("5"));
        // The counted 15 equals opening 10 plus purchases 5, which is why the difference starts at
        // 0.
        g.setTextMatrix(r, CountCol::SCQty, QStringLiteral("15"));
        g.setTextMatrix(r, CountCol::AdjustQty, QStringLiteral("0"));
    }
    return g;
}

QStringList Column(const FlexGridModel &g, int col)
{
    QStringList out;
    // Starts after the fixed rows, so the caption text never enters a compared column.
    for (int r = g.fixedRows(); r < g.rows(); ++r)
        out << g.textMatrix(r, col);
    return out;
}

} // namespace

class tst_countedits : public QObject {
    Q_OBJECT
private slots:
    void paste_data()
    {
        QTest::addColumn<int>("firstRow");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("counted"); // column 9 after the paste, or empty when refused
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("problems");
        // Pasting from grid row 2 fills rows 2 to 4 and leaves row 1 at 15. The final line break
        // adds no value, and the grouped 1,234 is written as typed.
        QTest::newRow("spreadsheet column") << 2 << QStringLiteral("12.5\r\n1,234\r\n-3\r\n") << QStringList{"15", "12.5", "1,234", "-3"} << QString() << QStringList();
        // Blanks around a value are dropped, and the two values cover only rows 1 and 2.
        QTest::newRow("no final break, blanks") << 1 << QStringLiteral(" 7 \n8") << QStringList{"7", "8", "15", "15"} << QString() << QStringList();
        QTest::newRow("letters") << 1 << QStringLiteral("1\nabc\n3\n12x") << QStringList()
                                 << QStringLiteral("貼上的內容有 2 個不是正確的數字，沒有貼上")
                                 << QStringList{"第 2 列 (物料2): 「abc」不是數字", "第 4 列 (物料4): 「12x」不是數字"};
        QTest::newRow("empty line") << 1 << QStringLiteral("1\n\n3") << QStringList()
                                    << QStringLiteral("貼上的內容有 1 個不是正確的數字，沒有貼上")
                                    << QStringList{"第 2 列 (物料2): 空白"};
        // From row 3, Grid(4) has only rows 3 and 4 left, so three values do not fit and nothing
        // is written.
        QTest::newRow("more values than rows") << 3 << QStringLiteral("1\n2\n3") << QStringList()
                                               << QStringLiteral("貼上 3 個數值，但從第 3 列起只有 2 列，沒有貼上") << QStringList();
        // Each comma pair is one field that is not a number, so a two-column CSV is refused line
        // by line.
        QTest::newRow("csv instead of a column") << 1 << QStringLiteral("A001,12\nA002,3") << QStringList()
                                                 << QStringLiteral("貼上的內容有 2 個不是正確的數字，沒有貼上")
                                                 << QStringList{"第 1 列 (物料1): 「A001,12」不是數字", "第 2 列 (物料2): 「A002,3」不是數字"};
        QTest::newRow("several columns") << 1 << QStringLiteral("1\t2\n") << QStringList()
                                         << QStringLiteral("貼上的內容有 1 個不是正確的數字，沒有貼上")
                                         << QStringList{"第 1 列 (物料1): 一列有多欄，只能貼上一欄數字"};
        QTest::newRow("nothing") << 1 << QStringLiteral("\r\n") << QStringList() << QStringLiteral("剪貼簿裡沒有可以貼上的數字") << QStringList();
        // Row 0 is the caption row, so no data row is chosen.
        QTest::newRow("header row current") << 0 << QStringLiteral("1") << QStringList() << QStringLiteral("請先點選要貼上的第一列") << QStringList();
    }
    void paste()
    {
        QFETCH(int, firstRow);
        QFETCH(QString, text);
        QFETCH(QStringList, counted);
        QFETCH(QString, message);
        QFETCH(QStringList, problems);
        FlexGridModel g = Grid(4);
        const PastePlan plan = PlanCountPaste(g, firstRow, text);
        QCOMPARE(plan.message, message);
        QCOMPARE(plan.problems, problems);
        // Applied even when refused. A refused plan must carry no changes, or the untouched column
        // would not match.
        ApplyCellChanges(g, plan.changes);
        const QStringList untouched{"15", "15", "15", "15"};
        QCOMPARE(Column(g, CountCol::SCQty), counted.isEmpty() ? untouched : counted);
    }

    void manyBadValuesListedWithinBound()
    {
        FlexGridModel g = Grid(30);
        // Twenty-five bad values on 30 rows, so the rows suffice and only the numbers fail. The
        // list holds kMaxListed problems and one closing line for the rest; with 25 bad values
        // that line reports 5, which fits a kMaxListed of 20.
        const PastePlan plan = PlanCountPaste(g, 1, QStringLiteral("x\n").repeated(25));
        QCOMPARE(plan.problems.size(), kMaxListed + 1);
        QCOMPARE(plan.problems.last(), QStringLiteral("…另有 5 個"));
        QVERIFY(plan.changes.isEmpty());
    }

    // A group lands with the rows recomputed and undoes to the very texts
    // it replaced, also when it touches one cell twice.
    void applyAndUndo()
    {
        FlexGridModel g = Grid(3);
        // Row 1's counted cell changes twice in one group, 15 to 12.5 and then 12.5 to 16.
        const CellChanges group = {{1, CountCol::SCQty, "15", "12.5"},
                                   {2, CountCol::BBQty, "10", "20"},
                                   {1, CountCol::SCQty, "12.5", "16"},
                                   {3, CountCol::Remark, "", "破損"}};
        ApplyCellChanges(g, group);
        // Row 1 keeps the typed 16, one above its opening plus purchases of 15. Row 2's opening
        // went to 20, and after the rows are recomputed it shows 25 with a difference of 0.
        QCOMPARE(Column(g, CountCol::SCQty), (QStringList{"16", "25", "15"}));
        QCOMPARE(Column(g, CountCol::AdjustQty), (QStringList{"1", "0", "0"}));
        QCOMPARE(Column(g, CountCol::Remark), (QStringList{"", "", "破損"}));

        // Undo must walk the group backwards: 16 to 12.5, then 12.5 to 15. Undone in forward
        // order, row 1 would end at 12.5.
        ApplyCellChanges(g, group, true);
        QCOMPARE(Column(g, CountCol::SCQty), (QStringList{"15", "15", "15"}));
        QCOMPARE(Column(g, CountCol::BBQty), (QStringList{"10", "10", "10"}));
        QCOMPARE(Column(g, CountCol::AdjustQty), (QStringList{"0", "0", "0"}));
        QCOMPARE(Column(g, CountCol::Remark), (QStringList{"", "", ""}));

        // A change naming a row the grid lacks changes nothing at all.
        const CellChanges bad = {{1, CountCol::SCQty, "15", "1"}, {9, CountCol::SCQty, "15", "1"}};
        // Row 9 lies beyond Grid(3). The row 1 change listed before it must not land either, so
        // the whole group is checked before any write.
        QVERIFY_THROWS_EXCEPTION(AppError, ApplyCellChanges(g, bad));
        QCOMPARE(Column(g, CountCol::SCQty), (QStringList{"15", "15", "15"}));
    }

    void find()
    {
        FlexGridModel g = Grid(12);
        g.setTextMatrix(7, CountCol::MatName, QStringLiteral("Soy 醬油"));
        // The search matches part of a name or a material number.
        QCOMPARE(FindCountRow(g, QStringLiteral("醬油"), 1, true), 7);
        // The start row is skipped at first and reached last, after wrapping past row 12. The
        // lower-case query still matches Soy.
        QCOMPARE(FindCountRow(g, QStringLiteral("soy"), 7, true), 7);   // round the end to itself
        QCOMPARE(FindCountRow(g, QStringLiteral("a01"), 9, true), 10);  // number, letter case aside
        QCOMPARE(FindCountRow(g, QStringLiteral("a01"), 12, true), 10); // round the end
        // Going back from row 10, rows 9 to 1 hold no match, so the search wraps to row 12.
        QCOMPARE(FindCountRow(g, QStringLiteral("a01"), 10, false), 12); // backwards round the start
        // 物料1 also matches 物料10 to 物料12, so going back from row 1 wraps to row 12 first.
        QCOMPARE(FindCountRow(g, QStringLiteral("物料1"), 1, false), 12);
        QCOMPARE(FindCountRow(g, QStringLiteral("沒有"), 1, true), -1);
        // A query of blanks alone matches nothing and gives -1.
        QCOMPARE(FindCountRow(g, QStringLiteral("  "), 1, true), -1);
    }
};

QTEST_MAIN(tst_countedits)
#include "tst_countedits.moc"
