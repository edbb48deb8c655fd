// The counts file of the batch commit: the quantity grammar, and the lines
// a file is refused for (with their numbers) or read into.
#include "base/Cp950.h"
#include "count/CountsFile.h"

#include <QtTest>

using namespace trv;

// Registers the enum so that addColumn and QFETCH can carry it in the grammar table.
Q_DECLARE_METATYPE(trv::CountQtyFault)

namespace {

// The materials of this count. Any other name in a file is refused as unknown.
const QSet<QString> kMaterials = {QStringLiteral("紅茶葉"), QStringLiteral("綠茶葉"), QStringLiteral("砂糖")};

// "line: reason" for each problem, to compare with a table.
QStringList Problems(const CountsFileOutcome &out)
{
    QStringList lines;
    for (const CountsProblem &p : out.problems)
        lines << QString::number(p.line) + QStringLiteral(": ") + p.reason;
    return lines;
}

// "name|counted|order|remark|lines" for each row.
QStringList Rows(const CountsFileOutcome &out)
{
    QStringList rows;
    for (const CountsLine &r : out.rows) {
        QStringList lines;
        for (int l : r.lines)
            lines << QString::number(l);
        // Seventeen significant digits show any rounding left in a summed double. An absent order
        // quantity prints as -, and the last part lists every file line that fed the row.
        rows << r.matName + u'|' + QString::number(r.scQty, 'g', 17) + u'|'
                + (r.soQty ? QString::number(*r.soQty, 'g', 17) : QStringLiteral("-")) + u'|' + r.remark + u'|'
                + lines.join(u' ');
    }
    return rows;
}

} // namespace

class tst_countsfile : public QObject {
    Q_OBJECT
private slots:
    void grammar_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<CountQtyFault>("fault");
        QTest::addColumn<double>("value");
        // ok rows carry the expected value. bad rows carry 0.0, which grammar never compares,
        // because a fault must leave the output alone.
        const auto ok = [](const char *name, const QString &text, double value) {
            QTest::newRow(name) << text << CountQtyFault::None << value;
        };
        const auto bad = [](const char *name, const QString &text, CountQtyFault fault) {
            QTest::newRow(name) << text << fault << 0.0;
        };
        ok("whole", QStringLiteral("12"), 12);
        ok("decimals", QStringLiteral("12.5"), 12.5);
        // Grouping is optional. When it is used, the first group holds one to three digits and
        // each later group exactly three.
        ok("grouped", QStringLiteral("1,234.5"), 1234.5);
        ok("grouped twice", QStringLiteral("12,345,678"), 12345678);
        ok("ungrouped thousands", QStringLiteral("1234.5"), 1234.5);
        ok("minus", QStringLiteral("-3.25"), -3.25);
        ok("plus", QStringLiteral("+7"), 7);
        ok("leading point", QStringLiteral(".5"), 0.5);
        ok("minus leading point", QStringLiteral("-.5"), -0.5);
        ok("trailing point", QStringLiteral("5."), 5);
        ok("blanks around", QStringLiteral(" \t8 "), 8);
        ok("leading zeros", QStringLiteral("007"), 7);
        ok("zero", QStringLiteral("0"), 0);
        // The range is ±999,999,999,999,999 inclusive, grouped or not.
        ok("top of range", QStringLiteral("999,999,999,999,999"), 999999999999999.0);
        ok("bottom of range", QStringLiteral("-999999999999999"), -999999999999999.0);
        ok("many decimals", QStringLiteral("0.125000000000000000000"), 0.125);
        bad("empty", QString(), CountQtyFault::Empty);
        bad("blanks", QStringLiteral("  \t"), CountQtyFault::Empty);
        // A comma only ever separates thousands; it is never a decimal point.
        bad("comma as decimal point", QStringLiteral("1,5"), CountQtyFault::Form);
        bad("group of two", QStringLiteral("1,23"), CountQtyFault::Form);
        bad("group of four", QStringLiteral("1,2345"), CountQtyFault::Form);
        bad("first group of four", QStringLiteral("1234,567"), CountQtyFault::Form);
        bad("first group zero", QStringLiteral("0,123"), CountQtyFault::Form);
        bad("trailing comma", QStringLiteral("1,"), CountQtyFault::Form);
        bad("leading comma", QStringLiteral(",123"), CountQtyFault::Form);
        bad("comma in decimals", QStringLiteral("1.234,5"), CountQtyFault::Form);
        // Exponents are refused whatever their size, so 1e3 fails like 1e309, and NaN and the
        // infinities are refused as form faults.
        bad("exponent", QStringLiteral("1e309"), CountQtyFault::Form);
        bad("small exponent", QStringLiteral("1e3"), CountQtyFault::Form);
        bad("NaN", QStringLiteral("NaN"), CountQtyFault::Form);
        bad("inf", QStringLiteral("inf"), CountQtyFault::Form);
        bad("minus inf", QStringLiteral("-inf"), CountQtyFault::Form);
        bad("trailing letters", QStringLiteral("12x"), CountQtyFault::Form);
        bad("point alone", QStringLiteral("."), CountQtyFault::Form);
        bad("sign alone", QStringLiteral("-"), CountQtyFault::Form);
        bad("two signs", QStringLiteral("--1"), CountQtyFault::Form);
        bad("two points", QStringLiteral("1.2.3"), CountQtyFault::Form);
        bad("inner blank", QStringLiteral("1 234"), CountQtyFault::Form);
        bad("hex", QStringLiteral("0x10"), CountQtyFault::Form);
        // Only ASCII digits count, so full-width digits are a form fault.
        bad("full-width digits", QStringLiteral("１２"), CountQtyFault::Form);
        bad("beyond range", QStringLiteral("1,000,000,000,000,000"), CountQtyFault::Range);
        bad("just beyond range", QStringLiteral("999999999999999.5"), CountQtyFault::Range);
        bad("below range", QStringLiteral("-1000000000000000"), CountQtyFault::Range);
        // Four hundred nines overflow a double, and this is still reported as a range fault, not a
        // form fault.
        bad("beyond a double", QString(400, u'9'), CountQtyFault::Range);
    }
    void grammar()
    {
        QFETCH(QString, text);
        QFETCH(CountQtyFault, fault);
        QFETCH(double, value);
        // -12345.0 is a sentinel. On any fault the output must keep it, so a failed read writes
        // nothing.
        double read = -12345.0;
        QCOMPARE(ReadCountQty(text, read), fault);
        QCOMPARE(read, fault == CountQtyFault::None ? value : -12345.0);
    }

    void columnChars()
    {
        QCOMPARE(ColumnChars(QStringLiteral("盤點OK")), 4);
        // Counts code points, not UTF-16 units. The emoji is a surrogate pair of two QChars but
        // counts once, giving 2 with the a.
        QCOMPARE(ColumnChars(QString::fromUcs4(U"\U0001F600a")), 2);
        QCOMPARE(ColumnChars(QString()), 0);
    }

    // Files that are refused: every bad line with its number and reason.
    void refused_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("sum");
        QTest::addColumn<QStringList>("problems");
        // 101 characters, one past the remark limit of 100.
        const QString longRemark(101, u'備');
        QTest::newRow("empty") << QString() << false << QStringList{QStringLiteral("0: 盤點數量檔沒有任何物料")};
        // A line of separators only, such as ,,, counts as blank.
        QTest::newRow("blank lines only") << QStringLiteral("\r\n \r\n,,,\r\n") << false
                                          << QStringList{QStringLiteral("0: 盤點數量檔沒有任何物料")};
        // A caption line at the top is skipped, which leaves no material.
        QTest::newRow("captions only") << QStringLiteral("物料名稱,庫存量,訂貨,備註\r\n") << false
                                       << QStringList{QStringLiteral("0: 盤點數量檔沒有任何物料")};
        QTest::newRow("no counted quantity")
            << QStringLiteral("紅茶葉,5\r\n綠茶葉\r\n砂糖,,3\r\n") << false
            << QStringList{QStringLiteral("2: 沒有盤點數量"), QStringLiteral("3: 沒有盤點數量")};
        QTest::newRow("bad quantities")
            << QStringLiteral("物料名稱,庫存量\n紅茶葉,\"1,5\"\n綠茶葉,1e309\n砂糖,NaN\n") << false
            << QStringList{QStringLiteral("2: 盤點數量不對, 請輸入正確數字: 1,5"),
                           QStringLiteral("3: 盤點數量不對, 請輸入正確數字: 1e309"),
                           QStringLiteral("4: 盤點數量不對, 請輸入正確數字: NaN")};
        QTest::newRow("out of range")
            << QStringLiteral("紅茶葉,1000000000000000\r\n") << false
            << QStringList{QStringLiteral("1: 盤點數量超出範圍: 1000000000000000 (最多 ±999,999,999,999,999)")};
        QTest::newRow("bad order quantity")
            << QStringLiteral("紅茶葉,5,inf\r\n綠茶葉,5,12x,備註\r\n") << false
            << QStringList{QStringLiteral("1: 訂貨數量不對, 請輸入正確數字: inf"),
                           QStringLiteral("2: 訂貨數量不對, 請輸入正確數字: 12x")};
        QTest::newRow("unknown and nameless")
            << QStringLiteral("紅茶葉,1\r\n不存在的物料,2\r\n,3\r\n") << false
            << QStringList{QStringLiteral("2: 不在本次盤點中的物料: 不存在的物料"), QStringLiteral("3: 沒有物料名稱")};
        // Both its unknown name and its bad count are reported, joined with a semicolon on one
        // line, so it was read as data and not skipped as captions.
        QTest::newRow("a first line that is a count is no caption")
            << QStringLiteral("不存在的物料,\"1,5\"\r\n") << false
            << QStringList{QStringLiteral("1: 不在本次盤點中的物料: 不存在的物料; 盤點數量不對, 請輸入正確數字: 1,5")};
        QTest::newRow("duplicate")
            << QStringLiteral("紅茶葉,1\r\n綠茶葉,2\r\n\r\n紅茶葉,3\r\n") << false
            << QStringList{QStringLiteral("4: 重複的物料: 紅茶葉 (第 1 行, 第 4 行)")};
        // Each repeat is reported at its own line and lists every line of the name up to that
        // point.
        QTest::newRow("named three times")
            << QStringLiteral("紅茶葉,1\r\n紅茶葉,2\r\n紅茶葉,3\r\n") << false
            << QStringList{QStringLiteral("2: 重複的物料: 紅茶葉 (第 1 行, 第 2 行)"),
                           QStringLiteral("3: 重複的物料: 紅茶葉 (第 1 行, 第 2 行, 第 3 行)")};
        QTest::newRow("remark too wide") << QStringLiteral("紅茶葉,1,,") + longRemark + QStringLiteral("\r\n") << false
                                         << QStringList{QStringLiteral("1: 備註超過 100 個字 (101 個字)")};
        QTest::newRow("remark of characters beyond the BMP")
            << QStringLiteral("紅茶葉,1,,") + QString::fromUcs4(U"\U0001F600").repeated(101) << false
            << QStringList{QStringLiteral("1: 備註超過 100 個字 (101 個字)")};
        QTest::newRow("text beyond the remark")
            << QStringLiteral("紅茶葉,1,2,備註,多的\r\n綠茶葉,1,2,備註,,\r\n") << false
            << QStringList{QStringLiteral("1: 欄位太多: 只有物料名稱, 盤點數量, 訂貨數量, 備註四欄")};
        QTest::newRow("line numbers count breaks in quotes")
            << QStringLiteral("紅茶葉,1,,\"two\r\nlines\"\r\n綠茶葉,x\r\n") << false
            << QStringList{QStringLiteral("3: 盤點數量不對, 請輸入正確數字: x")};
        QTest::newRow("quote never closes")
            << QStringLiteral("紅茶葉,1\r\n綠茶葉,2,,\"note\r\n砂糖,3\r\n") << false
            << QStringList{QStringLiteral("2: 引號沒有結束")};
        // With summing on, 999,999,999,999,999 + 1 leaves the range. It is reported at the line
        // that pushes the sum over.
        QTest::newRow("summed beyond range")
            << QStringLiteral("紅茶葉,999999999999999\r\n紅茶葉,1\r\n") << true
            << QStringList{QStringLiteral("2: 重複物料的盤點數量合計超出範圍: 紅茶葉 (第 1 行, 第 2 行)")};
        // Merged remarks are joined with a semicolon and a space, so 60 + 2 + 60 gives the 122
        // reported. The second line has no line break at its end.
        QTest::newRow("summed remark too wide")
            << QStringLiteral("紅茶葉,1,,") + QString(60, u'甲') + QStringLiteral("\r\n紅茶葉,1,,") + QString(60, u'乙')
            << true
            << QStringList{QStringLiteral("2: 重複物料合併後的備註超過 100 個字 (122 個字): 紅茶葉 (第 1 行, 第 2 行)")};
        QTest::newRow("a bad line is no first of a sum")
            << QStringLiteral("紅茶葉,x\r\n紅茶葉,1\r\n") << true
            << QStringList{QStringLiteral("1: 盤點數量不對, 請輸入正確數字: x")};
    }
    void refused()
    {
        QFETCH(QString, text);
        QFETCH(bool, sum);
        QFETCH(QStringList, problems);
        CountsFileOptions options;
        options.sumDuplicates = sum;
        // The text is handed over as UTF-8 bytes, as a file would be read.
        const CountsFileOutcome out = ReadCountsFile(text.toUtf8(), kMaterials, options);
        QVERIFY(!out.ok());
        QCOMPARE(Problems(out), problems);
        // A refused file gives no rows at all, not even its good lines.
        QVERIFY(out.rows.isEmpty());
    }

    // Files that are read: rows in file order, duplicates summed when asked.
    void read_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("sum");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("captions, blank lines, BOM")
            << QByteArray("\xEF\xBB\xBF") + QStringLiteral("物料名稱,庫存量,訂貨,備註\r\n\r\n紅茶葉,\"1,234.5\",3,盤點OK\r\n綠茶葉, 2 \r\n").toUtf8()
            << false
            << QStringList{QStringLiteral("紅茶葉|1234.5|3|盤點OK|3"), QStringLiteral("綠茶葉|2|-||4")};
        // Lines end with CR alone. An order field of blanks counts as no order quantity, and empty
        // fields at the end of a line pass.
        QTest::newRow("code page 950, CR line ends")
            << EncodeCp950(QStringLiteral("砂糖,-1.5,,\r紅茶葉,0,  ,  \r")) << false
            << QStringList{QStringLiteral("砂糖|-1.5|-||1"), QStringLiteral("紅茶葉|0|-||2")};
        // Exactly 100 characters is still accepted.
        QTest::newRow("remark of a hundred characters")
            << (QStringLiteral("紅茶葉,1,,") + QString(100, u'備')).toUtf8() << false
            << QStringList{QStringLiteral("紅茶葉|1|-|") + QString(100, u'備') + QStringLiteral("|1")};
        QTest::newRow("two zones summed")
            << QStringLiteral("紅茶葉,1.5,,A區\n綠茶葉,2\n紅茶葉,2,4,B區\n紅茶葉,0.25,1,A區\n").toUtf8() << true
            << QStringList{QStringLiteral("紅茶葉|3.75|5|A區; B區|1 3 4"), QStringLiteral("綠茶葉|2|-||2")};
        QTest::newRow("summed without order quantities")
            << QStringLiteral("紅茶葉,1\n紅茶葉,2,,B區\n").toUtf8() << true
            << QStringList{QStringLiteral("紅茶葉|3|-|B區|1 2")};
    }
    void read()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, sum);
        QFETCH(QStringList, rows);
        CountsFileOptions options;
        options.sumDuplicates = sum;
        const CountsFileOutcome out = ReadCountsFile(bytes, kMaterials, options);
        QVERIFY2(out.ok(), qPrintable(Problems(out).join(u'\n')));
        QCOMPARE(Rows(out), rows);
    }

    // At most fifty refused lines are listed, then how many more there are.
    void problemLines()
    {
        QString text;
        // Fifty-three lines with bad counts, all for one material.
        for (int i = 0; i < 53; ++i)
            text += QStringLiteral("紅茶葉,x%1\n").arg(i);
        const CountsFileOutcome out = ReadCountsFile(text.toUtf8(), kMaterials);
        // One problem per line, so lines with a bad count raise no duplicate problem on top.
        QCOMPARE(out.problems.size(), 53);
        const QStringList lines = CountsProblemLines(out.problems);
        // Fifty lines are listed, then one line that counts the other 53 - 50 = 3.
        QCOMPARE(lines.size(), 51);
        // Index 49 is the fiftieth listed problem, prefixed with its file line.
        QCOMPARE(lines.at(49).left(8), QStringLiteral("第 50 行: "));
        QCOMPARE(lines.last(), QStringLiteral("…另有 3 行"));
        QCOMPARE(CountsProblemLines({{0, QStringLiteral("盤點數量檔沒有任何物料")}}),
                 QStringList{QStringLiteral("盤點數量檔沒有任何物料")});
    }
};

QTEST_GUILESS_MAIN(tst_countsfile)
#include "tst_countsfile.moc"
