// Importing a counts file into the count grid: what the preview lists for a
// table of files (encodings, separators, names and numbers, unknowns,
// refusals, duplicates, files that are no text of counts), and the apply
// that writes it all or nothing and hands back what it changed.
#include "base/Cp950.h"
#include "count/CountEdits.h"
#include "count/CountsImport.h"
#include "count/StockCount.h"
#include "gridmodel/FlexGridModel.h"

#include <QtTest>

using namespace trv;

// Registers the enum so that the preview table can carry the duplicate rule for each row.
Q_DECLARE_METATYPE(trv::DuplicateRule)

namespace {

// A count grid as the calculation leaves it: a caption row, then
// number, name, opening, purchases, transfers in and out, scrap,
// deliveries, stock (the book quantity), remark, difference, order.
FlexGridModel FixtureGrid()
{
    FlexGridModel g;
    // Starts with the caption row alone. Each material below adds the next row, so the six
    // materials land on rows 1 to 6.
    g.setRows(1);
    g.setFixedRows(1);
    g.setCols(kCountCols);
    g.setFixedCols(3);
    // Two rows share number C100 for the two-names case. The 砂糖 row holds its stock as the grouped
    // text 1,234.5, which previews quote as written, and the 可可粉 row starts with a remark.
    const QList<QStringList> rows = {
        {QStringLiteral("A001"), QStringLiteral("紅茶葉"), QStringLiteral("10"), QStringLiteral("5"), QStringLiteral("0"),
         QStringLiteral("2"), QStringLiteral("1"), QStringLiteral("3"), QStringLiteral("9"), QString(), QStringLiteral("0"), QString()},
        {QStringLiteral("A002"), QStringLiteral("綠茶葉"), QStringLiteral("20"), QStringLiteral("0"), QStringLiteral("0"),
         QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("20"), QString(), QStringLiteral("0"), QString()},
        {QStringLiteral("B001"), QStringLiteral("砂糖"), QStringLiteral("1234.5"), QStringLiteral("0"), QStringLiteral("0"),
         QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("1,234.5"), QString(), QStringLiteral("0"), QString()},
        {QStringLiteral("C100"), QStringLiteral("奶精"), QStringLiteral("4"), QStringLiteral("0"), QStringLiteral("0"),
         QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("4"), QString(), QStringLiteral("0"), QString()},
        {QStringLiteral("C100"), QStringLiteral("咖啡豆"), QStringLiteral("6"), QStringLiteral("0"), QStringLiteral("0"),
         QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("6"), QString(), QStringLiteral("0"), QString()},
        {QStringLiteral("D7"), QStringLiteral("可可粉"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"),
         QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("請補貨(5)"),
         QStringLiteral("0"), QString()},
    };
    for (const QStringList &cells : rows) {
        const int r = g.rows();
        g.setRows(r + 1);
        // Column 0 holds a date, and each fixture row's twelve cells fill columns 1 onward.
        g.setTextMatrix(r, 0, QStringLiteral("2024/04/01"));
        for (int c = 0; c < cells.size(); ++c)
            g.setTextMatrix(r, c + 1, cells.at(c));
    }
    return g;
}

QList<QStringList> Cells(const FlexGridModel &g)
{
    QList<QStringList> all;
    // Takes every cell, including the caption row and column 0, so a comparison catches any stray
    // write.
    for (int r = 0; r < g.rows(); ++r) {
        QStringList row;
        for (int c = 0; c < g.cols(); ++c)
            row << g.textMatrix(r, c);
        all << row;
    }
    return all;
}

QString Lines(const QList<int> &lines)
{
    QStringList parts;
    for (int l : lines)
        parts << QString::number(l);
    return parts.join(u' ');
}

QString Pair(const QString &from, const QString &to)
{
    // = marks an unchanged value. A text such as >3 means the cell was empty before.
    return from == to ? QStringLiteral("=") : from + u'>' + to;
}

// The preview in short lines: "row|name|lines|count|order|remark" for a
// change, "?line|text" for an unknown material, "!line|reason" for a refused
// line, "dup|name|lines" for a duplicate, "same N" for materials the grid
// already holds, "fault|text" for a refused file.
QStringList Describe(const CountsImportPreview &p)
{
    // A refused file is described by its fault alone, since it has no changes to list.
    if (!p.ok())
        return {QStringLiteral("fault|") + p.fault};
    QStringList out;
    // Sections come in a fixed order: changes, unknowns, refused lines, duplicates, then the count
    // of unchanged materials.
    for (const ImportChange &c : p.changes)
        out << QStringLiteral("%1|%2|%3|%4|%5|%6")
                   .arg(c.row)
                   .arg(c.matName, Lines(c.lines), Pair(c.oldCount, c.newCount), Pair(c.oldOrder, c.newOrder),
                        Pair(c.oldRemark, c.newRemark));
    for (const ImportUnknown &u : p.unknown)
        out << QStringLiteral("?%1|%2").arg(u.line).arg(u.text);
    for (const CountsProblem &r : p.refused)
        out << QStringLiteral("!%1|%2").arg(r.line).arg(r.reason);
    for (const ImportDuplicate &d : p.duplicateLines)
        out << QStringLiteral("dup|") + d.matName + u'|' + Lines(d.lines);
    if (p.unchanged > 0)
        out << QStringLiteral("same %1").arg(p.unchanged);
    return out;
}

QByteArray Utf16(const QString &text, bool bigEndian, bool bom)
{
    QByteArray out;
    if (bom)
        out += bigEndian ? QByteArray("\xFE\xFF") : QByteArray("\xFF\xFE");
    // Writes each UTF-16 code unit as two bytes in the chosen order. Without a BOM, the reader
    // must tell UTF-16 from the bytes alone.
    for (const QChar c : text) {
        const char hi = char(c.unicode() >> 8), lo = char(c.unicode() & 0xFF);
        out += bigEndian ? QByteArray{1, hi} + QByteArray{1, lo} : QByteArray{1, lo} + QByteArray{1, hi};
    }
    return out;
}

// Bytes of a picture file's sort: a header and every byte value in turn.
QByteArray BinaryBytes()
{
    // After the header come four rounds of all 256 byte values, so NUL and control bytes appear
    // throughout.
    QByteArray out("\x89PNG\r\n\x1A\n");
    for (int k = 0; k < 4; ++k) {
        for (int b = 0; b < 256; ++b)
            out += char(b);
    }
    return out;
}

// The advice that ends each fault about encoding or binary content.
const QString kSaveAs = QStringLiteral("請另存為 UTF-8 或 Big5 (950) 編碼的 CSV 文字檔");

} // namespace

class tst_countsimport : public QObject {
    Q_OBJECT
private slots:
    void preview_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<DuplicateRule>("rule");
        QTest::addColumn<QString>("encoding");
        QTest::addColumn<QString>("separator");
        QTest::addColumn<QStringList>("expected");
        const auto R = DuplicateRule::Refuse;
        const auto S = DuplicateRule::Sum;
        const auto u8 = [](const QString &t) { return t.toUtf8(); };
        const QString utf8 = QStringLiteral("UTF-8");

        // 綠茶葉 already holds 20 in the grid, so it is counted under same and not listed as a
        // change.
        QTest::newRow("comma, names, one the grid holds already")
            << u8(QStringLiteral("紅茶葉,12\r\n綠茶葉,20\r\n")) << R << utf8 << QStringLiteral(",")
            << QStringList{QStringLiteral("1|紅茶葉|1|9>12|=|="), QStringLiteral("same 1")};
        QTest::newRow("BOM, captions, grouped quantity, order and remark")
            << QByteArray("\xEF\xBB\xBF") + u8(QStringLiteral("物料名稱,盤點數量,訂貨,備註\r\n紅茶葉,\"1,234\",3,A區\r\n"))
            << R << QStringLiteral("UTF-8 (BOM)") << QStringLiteral(",")
            << QStringList{QStringLiteral("1|紅茶葉|2|9>1234|>3|>A區")};
        // With tab as separator, the unquoted 1,234.5 is one field. The old count of 砂糖 shows as
        // its grid text 1,234.5.
        QTest::newRow("code page 950, tabs, grouped quantity unquoted")
            << EncodeCp950(QStringLiteral("紅茶葉\t1,234.5\t\t盤點OK\r\n砂糖\t7\r\n")) << R << QStringLiteral("Big5 (950)")
            << QStringLiteral("\t")
            << QStringList{QStringLiteral("1|紅茶葉|1|9>1234.5|=|>盤點OK"), QStringLiteral("3|砂糖|2|1,234.5>7|=|=")};
        // The separator is found to be a semicolon, so the comma in A,B stays inside the remark.
        QTest::newRow("semicolons, a comma in the remark")
            << u8(QStringLiteral("紅茶葉;5;2;A,B\n綠茶葉;-1.5\n")) << R << utf8 << QStringLiteral(";")
            << QStringList{QStringLiteral("1|紅茶葉|1|9>5|>2|>A,B"), QStringLiteral("2|綠茶葉|2|20>-1.5|=|=")};
        QTest::newRow("semicolons in code page 950 with CR line ends")
            << EncodeCp950(QStringLiteral("可可粉;3;;已補貨\r")) << R << QStringLiteral("Big5 (950)") << QStringLiteral(";")
            << QStringList{QStringLiteral("6|可可粉|1|0>3|=|請補貨(5)>已補貨")};
        // The numbers A001 and B001 find rows 1 and 3, and the empty fields at the end pass.
        QTest::newRow("material numbers")
            << u8(QStringLiteral("A001,11\nB001,8,,\n")) << R << utf8 << QStringLiteral(",")
            << QStringList{QStringLiteral("1|紅茶葉|1|9>11|=|="), QStringLiteral("3|砂糖|2|1,234.5>8|=|=")};
        QTest::newRow("name and number of one material refused as duplicates")
            << u8(QStringLiteral("A001,1\n紅茶葉,2\n綠茶葉,3\n")) << R << utf8 << QStringLiteral(",")
            << QStringList{QStringLiteral("2|綠茶葉|3|20>3|=|="), QStringLiteral("dup|紅茶葉|1 2")};
        QTest::newRow("name and number of one material summed")
            << u8(QStringLiteral("A001,1\n紅茶葉,2.5\n")) << S << utf8 << QStringLiteral(",")
            << QStringList{QStringLiteral("1|紅茶葉|1 2|9>3.5|=|="), QStringLiteral("dup|紅茶葉|1 2")};
        QTest::newRow("a number of two names")
            << u8(QStringLiteral("C100,5\n紅茶葉,1\n")) << R << utf8 << QStringLiteral(",")
            << QStringList{QStringLiteral("1|紅茶葉|2|9>1|=|="), QStringLiteral("!1|料號 C100 對應多個物料: 奶精, 咖啡豆")};
        QTest::newRow("unknown materials")
            << u8(QStringLiteral("紅茶葉,1\n不存在的物料,2\nZ999,3\n不存在的物料,x\n")) << R << utf8 << QStringLiteral(",")
            << QStringList{QStringLiteral("1|紅茶葉|1|9>1|=|="), QStringLiteral("?2|不存在的物料"), QStringLiteral("?3|Z999"),
                           QStringLiteral("?4|不存在的物料"), QStringLiteral("!4|盤點數量不對, 請輸入正確數字: x")};
        // Each line fails in its own way, so nothing changes and each reason is listed by line.
        QTest::newRow("refused lines")
            << u8(QStringLiteral("紅茶葉,x\n綠茶葉,1,12x\n,3\n砂糖,1,2,3,4\n奶精\n可可粉,1000000000000000\n")) << R << utf8
            << QStringLiteral(",")
            << QStringList{QStringLiteral("!1|盤點數量不對, 請輸入正確數字: x"),
                           QStringLiteral("!2|訂貨數量不對, 請輸入正確數字: 12x"), QStringLiteral("!3|沒有物料名稱"),
                           QStringLiteral("!4|欄位太多: 只有物料名稱, 盤點數量, 訂貨數量, 備註四欄"),
                           QStringLiteral("!5|沒有盤點數量"),
                           QStringLiteral("!6|盤點數量超出範圍: 1000000000000000 (最多 ±999,999,999,999,999)")};
        // Under the refuse rule both 紅茶葉 lines are dropped, remarks and all.
        QTest::newRow("duplicates refused: none of their lines taken")
            << u8(QStringLiteral("紅茶葉,1,,A區\n綠茶葉,2\n紅茶葉,3,,B區\n")) << R << utf8 << QStringLiteral(",")
            << QStringList{QStringLiteral("2|綠茶葉|2|20>2|=|="), QStringLiteral("dup|紅茶葉|1 3")};
        QTest::newRow("duplicates summed: quantities added, remarks joined")
            << u8(QStringLiteral("紅茶葉,1,1,A區\n綠茶葉,2\n紅茶葉,3,,B區\nA001,0.5,2,A區\n")) << S << utf8 << QStringLiteral(",")
            << QStringList{QStringLiteral("1|紅茶葉|1 3 4|9>4.5|>3|>A區; B區"), QStringLiteral("2|綠茶葉|2|20>2|=|="),
                           QStringLiteral("dup|紅茶葉|1 3 4")};
        QTest::newRow("a refused line is left out of a sum")
            << u8(QStringLiteral("紅茶葉,x\n紅茶葉,4\n")) << S << utf8 << QStringLiteral(",")
            << QStringList{QStringLiteral("1|紅茶葉|2|9>4|=|="), QStringLiteral("!1|盤點數量不對, 請輸入正確數字: x"),
                           QStringLiteral("dup|紅茶葉|1 2")};
        QTest::newRow("a sum beyond the range")
            << u8(QStringLiteral("紅茶葉,999999999999999\n紅茶葉,1\n綠茶葉,1\n")) << S << utf8 << QStringLiteral(",")
            << QStringList{QStringLiteral("2|綠茶葉|3|20>1|=|="),
                           QStringLiteral("!2|重複物料的盤點數量合計超出範圍: 紅茶葉 (第 1 行, 第 2 行)"),
                           QStringLiteral("dup|紅茶葉|1 2")};
        QTest::newRow("a quote that never closes")
            << u8(QStringLiteral("紅茶葉,1\n綠茶葉,2,,\"note\n砂糖,3\n")) << R << utf8 << QStringLiteral(",")
            << QStringList{QStringLiteral("1|紅茶葉|1|9>1|=|="), QStringLiteral("!2|引號沒有結束")};
        QTest::newRow("a lone quote on the last line")
            << u8(QStringLiteral("紅茶葉,1\n\"")) << R << utf8 << QStringLiteral(",")
            << QStringList{QStringLiteral("1|紅茶葉|1|9>1|=|="), QStringLiteral("!2|引號沒有結束")};

        // Files that are no text of counts: one message, nothing to apply.
        const auto bad = [&](const char *name, const QByteArray &bytes, const QString &fault) {
            // A refused file has no encoding or separator to report, so both expected values are
            // empty.
            QTest::newRow(name) << bytes << R << QString() << QString() << QStringList{QStringLiteral("fault|") + fault};
        };
        const QString utf16 = QStringLiteral("檔案是 UTF-16 (Unicode) 編碼, 無法匯入: ") + kSaveAs;
        const QString text = QStringLiteral("紅茶葉,1\r\n綠茶葉,2\r\n");
        bad("empty", QByteArray(), QStringLiteral("盤點數量檔沒有任何物料"));
        bad("captions only", u8(QStringLiteral("物料名稱,盤點數量\r\n\r\n")), QStringLiteral("盤點數量檔沒有任何物料"));
        bad("UTF-16 little-endian with BOM", Utf16(text, false, true), utf16);
        bad("UTF-16 big-endian with BOM", Utf16(text, true, true), utf16);
        bad("UTF-16 little-endian without BOM", Utf16(text, false, false), utf16);
        // Both byte orders are recognised without a BOM, including text made mostly of long names.
        bad("UTF-16 big-endian without BOM, long names",
            Utf16(QStringLiteral("很長很長的物料名稱之一,1\r\n很長很長的物料名稱之二,2\r\n"), true, false), utf16);
        bad("binary", BinaryBytes(), QStringLiteral("這不是文字檔 (含有二進位資料), 無法匯入: ") + kSaveAs);
        // A NUL inside a line is refused and named with its line.
        bad("a NUL byte", u8(QStringLiteral("紅茶葉,1,,第一區的盤點結果\r\n綠茶葉,2,,第二區的盤點結果") + QChar(0) + QStringLiteral("\r\n")),
            QStringLiteral("第 2 行: 含有 NUL 字元, 不是文字檔, 無法匯入"));
        bad("a control byte", u8(QStringLiteral("紅茶葉,1,,第一區的盤點結果\r\n\r\n綠茶葉,2,,第二區") + QChar(0x1B) + QStringLiteral("\r\n")),
            QStringLiteral("第 3 行: 含有控制字元 (0x1B), 不是文字檔, 無法匯入"));
        bad("a line of a megabyte", u8(QStringLiteral("紅茶葉,1\r\n綠茶葉,5,,") + QString(1024 * 1024, u'x')),
            QStringLiteral("第 2 行: 這一行太長 (1,048,589 位元組, 最多 16,384 位元組), 不是盤點數量檔"));
        // Each line reads on its own, but a file may use only one encoding, and the message names
        // both lines.
        bad("UTF-8 and code page 950 mixed", u8(QStringLiteral("紅茶葉,1\r\n")) + EncodeCp950(QStringLiteral("綠茶葉,2\r\n")),
            QStringLiteral("檔案混用 UTF-8 (第 1 行) 與 Big5 (950) (第 2 行) 兩種編碼: 一個檔案只能用一種編碼, ") + kSaveAs);
        // A UTF-8 BOM binds the whole file, so a code page 950 line after it is refused at that
        // line.
        bad("BOM of UTF-8 over code page 950",
            QByteArray("\xEF\xBB\xBF") + u8(QStringLiteral("紅茶葉,1\r\n")) + EncodeCp950(QStringLiteral("綠茶葉,2\r\n")),
            QStringLiteral("第 2 行: 檔案開頭標明 UTF-8, 這一行卻是 Big5 (950) 編碼: 一個檔案只能用一種編碼, ") + kSaveAs);
        bad("neither UTF-8 nor code page 950", QByteArray("A001,1\r\nA002,2\x80\x80\r\n"),
            QStringLiteral("第 2 行: 不是 UTF-8 也不是 Big5 (950) 編碼的文字, 無法匯入: ") + kSaveAs);
    }
    void preview()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(DuplicateRule, rule);
        QFETCH(QString, encoding);
        QFETCH(QString, separator);
        QFETCH(QStringList, expected);
        const FlexGridModel grid = FixtureGrid();
        CountsImportOptions options;
        options.duplicates = rule;
        // Options other than the duplicate rule keep their defaults.
        const CountsImportPreview p = PreviewCountsImport(bytes, grid, options);
        QCOMPARE(Describe(p), expected);
        QCOMPARE(p.encoding, encoding);
        // The separator is compared only for a file that was read.
        QCOMPARE(p.ok() ? QString(p.separator) : QString(), separator);
        if (!p.ok()) {
            QVERIFY(p.changes.isEmpty());
            // A refused file also shows as exactly one problem for the batch tool.
            QCOMPARE(p.problems.size(), 1);
            // Applying a refused file writes nothing.
            FlexGridModel g = FixtureGrid();
            // Applying a refused preview must fail, give the fault as its reason, and leave every
            // cell as built.
            const CountsImportApplied applied = ApplyCountsImport(g, p);
            QVERIFY(!applied.ok);
            QCOMPARE(applied.reason, p.fault);
            QCOMPARE(Cells(g), Cells(FixtureGrid()));
        }
    }

    // The batch tool's list: every line that keeps the file from being
    // taken whole, its reasons joined, in line order.
    void problems()
    {
        const FlexGridModel grid = FixtureGrid();
        const QByteArray bytes =
            QStringLiteral("紅茶葉,1\n不存在的物料,x\nC100,2\n紅茶葉,3\n綠茶葉,4\n").toUtf8();
        QStringList lines;
        for (const CountsProblem &p : PreviewCountsImport(bytes, grid).problems)
            lines << QStringLiteral("%1: %2").arg(p.line).arg(p.reason);
        QCOMPARE(lines, (QStringList{QStringLiteral("2: 不在本次盤點中的物料: 不存在的物料; 盤點數量不對, 請輸入正確數字: x"),
                                     QStringLiteral("3: 料號 C100 對應多個物料: 奶精, 咖啡豆"),
                                     QStringLiteral("4: 重複的物料: 紅茶葉 (第 1 行, 第 4 行)")}));
        CountsImportOptions sum;
        sum.duplicates = DuplicateRule::Sum;
        QCOMPARE(PreviewCountsImport(bytes, grid, sum).problems.size(), 2);
        // A line that matches by number alone raises nothing.
        QVERIFY(PreviewCountsImport(QByteArrayLiteral("A001,1\n"), grid).problems.isEmpty());
    }

    // The apply writes the counted quantity, the order quantity and the
    // remark, recomputes the difference, and hands back the cells it wrote
    // as one group that the grid's undo puts back exactly.
    void applyAndUndo()
    {
        FlexGridModel grid = FixtureGrid();
        const QList<QStringList> before = Cells(grid);
        const CountsImportPreview p =
            PreviewCountsImport(QStringLiteral("紅茶葉,12,3,A區\nB001,1000\n綠茶葉,20,5\n可可粉,0,,已補\n").toUtf8(), grid);
        // Four changes: 綠茶葉 keeps its count of 20 but gains order 5, and 可可粉 keeps its count of 0
        // but gets a new remark.
        QCOMPARE(p.changes.size(), 4);
        const CountsImportApplied applied = ApplyCountsImport(grid, p);
        QVERIFY2(applied.ok, qPrintable(applied.reason));
        QStringList cells;
        // Each written cell as row,col:before>after.
        for (const CellChange &c : applied.cells)
            cells << QStringLiteral("%1,%2:%3>%4").arg(c.row).arg(c.col).arg(c.before, c.after);
        // Only cells whose text changes are written, and within a row the count comes before the
        // order and the remark. The cells follow grid row order, so B001's row 3 comes after row 2
        // although it was second in the file.
        QCOMPARE(cells, (QStringList{QStringLiteral("1,9:9>12"), QStringLiteral("1,12:>3"), QStringLiteral("1,10:>A區"),
                                     QStringLiteral("2,12:>5"), QStringLiteral("3,9:1,234.5>1000"),
                                     QStringLiteral("6,10:請補貨(5)>已補")}));
        // Differences are recomputed: 12 - 9 = 3 on row 1 and 1000 - 1,234.5 = -234.5 on row 3.
        // These cells are not in the returned group.
        QCOMPARE(grid.textMatrix(1, CountCol::AdjustQty), QStringLiteral("3"));
        QCOMPARE(grid.textMatrix(3, CountCol::AdjustQty), QStringLiteral("-234.5"));
        // An unchanged count is not rewritten, so row 2 keeps the text 20.
        QCOMPARE(grid.textMatrix(2, CountCol::SCQty), QStringLiteral("20"));

        // The window's undo of the group, and its redo.
        const QList<QStringList> after = Cells(grid);
        // Undo through the shared edit path brings back every cell, differences included, although
        // the group holds no difference cells, so that path recomputes the rows. Redo then gives
        // back the applied grid.
        ApplyCellChanges(grid, applied.cells, true);
        QCOMPARE(Cells(grid), before);
        ApplyCellChanges(grid, applied.cells);
        QCOMPARE(Cells(grid), after);
    }

    // A grid that changed after the preview takes nothing, not even the
    // changes before the one that no longer fits.
    void applyAllOrNothing_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("col");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("reason");
        // Each row alters 砂糖's row 3 after the preview, and the reason names that material.
        QTest::newRow("counted cell typed in")
            << 3 << int(CountCol::SCQty) << QStringLiteral("77") << QStringLiteral("砂糖");
        QTest::newRow("remark typed in") << 3 << int(CountCol::Remark) << QStringLiteral("x") << QStringLiteral("砂糖");
        QTest::newRow("rows reordered") << 3 << int(CountCol::MatName) << QStringLiteral("綠茶葉") << QStringLiteral("砂糖");
        // A row of -1 stands for cutting the grid to three rows, which removes 砂糖's row 3.
        QTest::newRow("rows removed") << -1 << 0 << QString() << QStringLiteral("砂糖");
    }
    void applyAllOrNothing()
    {
        QFETCH(int, row);
        QFETCH(int, col);
        QFETCH(QString, text);
        QFETCH(QString, reason);
        FlexGridModel grid = FixtureGrid();
        const CountsImportPreview p = PreviewCountsImport(QStringLiteral("紅茶葉,12\n砂糖,1\n").toUtf8(), grid);
        QCOMPARE(p.changes.size(), 2);
        if (row < 0)
            grid.setRows(3);
        else
            grid.setTextMatrix(row, col, text);
        const QList<QStringList> before = Cells(grid);
        const CountsImportApplied applied = ApplyCountsImport(grid, p);
        // The 紅茶葉 change on row 1 still fits, yet nothing is written and no cells come back.
        QVERIFY(!applied.ok);
        QVERIFY(applied.cells.isEmpty());
        QCOMPARE(applied.reason,
                 QStringLiteral("盤點表在預覽之後已經變動 (%1), 沒有匯入任何資料: 請重新匯入").arg(reason));
        QCOMPARE(Cells(grid), before);
    }

    // Names win over numbers; a name listed on two rows of the grid is
    // refused as a number of two names is.
    void matching()
    {
        FlexGridModel grid = FixtureGrid();
        grid.setTextMatrix(2, CountCol::MatNo, QStringLiteral("紅茶葉"));  // a number that is another's name
        grid.setRows(grid.rows() + 1);
        grid.setTextMatrix(grid.rows() - 1, CountCol::MatName, QStringLiteral("砂糖"));
        const CountsImportPreview p = PreviewCountsImport(QStringLiteral("紅茶葉,1\n砂糖,2\n").toUtf8(), grid);
        QCOMPARE(Describe(p), (QStringList{QStringLiteral("1|紅茶葉|1|9>1|=|="),
                                           QStringLiteral("!2|物料名稱 砂糖 在盤點表中有多列: 砂糖")}));
    }

    // The batch tool's reader of names stays as it was over the shared one.
    void namesAlone()
    {
        // The file reader on its own, with default options, still takes tabs and reads the
        // unquoted grouped 1,500 as 1500.
        const CountsFileOutcome out = ReadCountsFile(QStringLiteral("紅茶葉\t3\n砂糖\t1,500\n").toUtf8(),
                                                     {QStringLiteral("紅茶葉"), QStringLiteral("砂糖")});
        QVERIFY(out.ok());
        QCOMPARE(out.rows.size(), 2);
        QCOMPARE(out.rows.at(1).scQty, 1500.0);
    }
};

QTEST_GUILESS_MAIN(tst_countsimport)
#include "tst_countsimport.moc"
