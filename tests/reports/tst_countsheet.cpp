// The count sheet on a fixture count: the full sheet in the report preview
// window and the receipt sheet, read back from their laid-out pages (rows,
// headings, shading, page feet, stock value) on SQLite and PostgreSQL; the
// receipt printer check, the print button's choice, failures, bad logos,
// and the PDF text of one sheet against a golden file.
#include "StockReportTest.h"
#include "support/StoreDb.h"
#include "support/ScriptedSeam.h"
#include "support/TestEnv.h"

#include "config/Globals.h"
#include "config/SettingsStore.h"
#include "db/Connection.h"
#include "reports/CountSheet.h"
#include "previews/StockPrints.h"
#include "reports/PageRender.h"
#include "reports/PrintDoc.h"
#include "previews/frmPrint.h"
#include "previews/frmVSPBlank.h"
#include "base/NumberForm.h"

#include "ReportTestMain.h"

#include <QApplication>
#include <QPointer>
#include <QPrinterInfo>
#include <QPushButton>
#include <QTemporaryDir>

using namespace trv;
using trv::test::LaidTable;

using Rows = QList<QStringList>;
// Registers ReportOutcome with Qt's meta-type system, so printButton_data can hold it in a data
// column and printButton can take it back with QFETCH.
Q_DECLARE_METATYPE(trv::ReportOutcome)

namespace {

// The customer passed to BeginReportTest for every test; fullSheet expects it among the page-foot
// texts outside the table.
const QString kCustomer = QStringLiteral("測試門市");

// Splits a laid-out line into cells on '#', after dropping one trailing ';'. Empty fields stay as
// empty cells: "A##B;" gives {"A", "", "B"}, which is how the blank remark cells of SheetRow
// compare. An empty line gives one empty cell.
QStringList Cells(const QString &line)
{
    QString l = line;
    if (l.endsWith(u';'))
        l.chop(1);
    return l.split(u'#');
}

// Takes each cell of a format line, drops its first character and reads the rest as a width: a
// cell "x1200" gives 1200. A cell with no number after its first character gives 0.
QList<int> Widths(const QString &format)
{
    QList<int> out;
    for (const QString &item : Cells(format))
        out << item.mid(1).toInt();
    return out;
}

// Collects every top-level blank window, visible or not, so a test can check that none was left.
QList<frmVSPBlank *> BlankWindows()
{
    QList<frmVSPBlank *> out;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *b = qobject_cast<frmVSPBlank *>(w))
            out << b;
    return out;
}

// Like BlankWindows, but for the report preview window; hidden ones are counted too.
QList<frmPrint *> PrintWindows()
{
    QList<frmPrint *> out;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *p = qobject_cast<frmPrint *>(w))
            out << p;
    return out;
}

// Delivers pending deferred deletes at once. No event loop runs inside a test function, so without
// this a window closed with deleteLater would still exist and its QPointer would not yet be null.
void FlushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Rows of the fixture count as the full sheet prints them.
QStringList SheetRow(int rno)
{
    // Twelve cells per row, to match TablesOn(page, 12). Rows 4 and 5 have no material number, and
    // row 8's name uses the fullwidth ＃ and ； that the sheet prints in place of '#' and ';'.
    static const QHash<int, QString> rows = {
        {1, QStringLiteral("A001#砂糖#10#5#1#2#0.5#3#12##1.5#0")},
        {2, QStringLiteral("A002#麵粉#20#0#0#0#0#5#12#請補貨(15)#-3#10")},
        {3, QStringLiteral("B001#紙杯#0#0#0#0#0#0#0##0#0")},
        {4, QStringLiteral("#冷凍蝦仁#4#0#0#0#0#0#4##0#2")},
        {5, QStringLiteral("#紙杯蓋#5#0#0#0#0#5#0##0#0")},
        {6, QStringLiteral("A003#特級初榨橄欖油（西班牙進口一公升玻璃瓶裝）#4#0#0#0#0#1#3#開封後冷藏並於三十日內用完#0#0")},
        {7, QStringLiteral("A004#咖啡豆#40#0#0#0#0#0#40##0#0")},
        {8, QStringLiteral("B002#紙袋＃大；號#2#0#0#0#0#0#2##0#3")},
        {9, QStringLiteral("B003#吸管#0#0#0#0#0#5#-5##0#20")},
        {10, QStringLiteral("A005#鹽#1#0#0#0#0#0#1##0#0")},
    };
    // An unknown row number gives an empty string, which splits into one empty cell. A wrong
    // number then shows up as a row mismatch rather than a crash.
    return rows.value(rno).split(u'#');
}

// The laid table's rows include its heading, so the expected list starts with the heading's cells,
// followed by the given rows in order.
Rows SheetRows(std::initializer_list<int> rnos)
{
    Rows out{Cells(kSheetHeading)};
    for (int r : rnos)
        out << SheetRow(r);
    return out;
}

// Five cells per row, to match TablesOn(page, 5). Against SheetRow 1 the cells line up like this:
// 6 is 5 + 1, 5.5 is 2 + 0.5 + 3, and 12(1.5) is the count with the 1.5 column in parentheses.
// Where that column is 0 (row 3) only the count is printed. There is no row 10, because 鹽 never
// appears on the receipt sheet in these cases.
QStringList ReceiptRow(int rno)
{
    static const QHash<int, QString> rows = {
        {1, QStringLiteral("砂糖#10#6#5.5#12(1.5)")},
        {2, QStringLiteral("麵粉#20#0#5#12(-3)")},
        {3, QStringLiteral("紙杯#0#0#0#0")},
        {4, QStringLiteral("冷凍蝦仁#4#0#0#4")},
        {5, QStringLiteral("紙杯蓋#5#0#5#0")},
        {6, QStringLiteral("特級初榨橄欖油（西班牙進口一公升玻璃瓶裝）#4#0#1#3")},
        {7, QStringLiteral("咖啡豆#40#0#0#40")},
        {8, QStringLiteral("紙袋＃大；號#2#0#0#2")},
        {9, QStringLiteral("吸管#0#0#5#-5")},
    };
    return rows.value(rno).split(u'#');
}

// Holds a single heading. receiptSheet drops the repeated heading of each later page before
// comparing against this list.
Rows ReceiptRows(std::initializer_list<int> rnos)
{
    Rows out{Cells(kReceiptHeading)};
    for (int r : rnos)
        out << ReceiptRow(r);
    return out;
}

// Gives the shading of a table with only its heading row shaded: 3 rows give {true, false, false},
// and 0 rows give an empty list.
QList<bool> HeadingShadeOnly(qsizetype rows)
{
    QList<bool> out(rows, false);
    if (rows > 0)
        out[0] = true;
    return out;
}

} // namespace

// initTestCase opens one fixture store per engine for the whole test case. Each test gets a fresh
// program root and the SQLite store as the shared connection, and cleanup tears both down. Tests
// that add rows or alter tables undo this through local Cleanup or Restore objects, whose
// destructors also run when a check returns early.
class tst_countsheet : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    // Each _data slot whose rows differ by engine builds them with addEngineRows, so "engine" must
    // be its first column.
    void fullSheet_data();
    void fullSheet();
    void receiptSheet_data();
    void receiptSheet();
    void emptyCount();
    void longCount_data();
    void longCount();
    void stockValue_data();
    void stockValue();
    void receiptPrinterMissing_data();
    void receiptPrinterMissing();
    void receiptWindow();
    void printButton_data();
    void printButton();
    void failure();
    void badLogo_data();
    void badLogo();
    void leftWindowIsDeleted();
    void pdfGolden();

private:
    // Makes the engine's store the shared connection; false (skipped) when
    // the engine has no server.
    bool useStore(const QString &engine);
    // Adds one row per engine, named "sqlite: <name>" and "postgresql: <name>", with the engine as
    // the first column. It then lets fill append the remaining columns in the order they were
    // declared.
    void addEngineRows(const char *name, const std::function<void(QTestData &)> &fill);

    // Holds the PDF written by pdfGolden, and is removed along with the test object.
    QTemporaryDir m_dir;
    test::StoreDbs m_stores;
    std::unique_ptr<test::ProgramRoot> m_root;
    // Records the message boxes and other events that the report functions raise, so tests can
    // check them.
    test::ScriptedSeam m_seam;
};

void tst_countsheet::initTestCase()
{
    // Checked up front so that pdfGolden cannot fail later on an unusable directory.
    QVERIFY(m_dir.isValid());
    // The fixture count is inserted once per engine. Tests that add rows of their own remove them
    // again, so every test sees the same fixture.
    m_stores.open(QStringLiteral("tst_countsheet"), [](const test::StoreDb &db) { test::InsertFixtureCount(db.conn()); });
}

void tst_countsheet::init()
{
    m_root = test::BeginReportTest(m_seam, kCustomer);
    // Tests without an engine column (emptyCount, failure, printButton and others) therefore run
    // on SQLite; the result is ignored because the SQLite store is expected to exist.
    useStore(QStringLiteral("sqlite"));
}

void tst_countsheet::cleanup()
{
    // Report windows are deleted and the shared connection dropped before the program root goes.
    test::EndReportTest();
    m_root.reset();
}

void tst_countsheet::cleanupTestCase()
{
    m_stores.close();
}

bool tst_countsheet::useStore(const QString &engine)
{
    const test::StoreDb *store = m_stores.find(engine);
    if (!store)
        return false;
    // Makes this store the shared connection gConn, which the print functions and the tests' own
    // SQL both use.
    store->share();
    return true;
}

void tst_countsheet::addEngineRows(const char *name, const std::function<void(QTestData &)> &fill)
{
    for (const char *engine : {"sqlite", "postgresql"}) {
        QTestData &row = QTest::addRow("%s: %s", engine, name) << QString::fromLatin1(engine);
        fill(row);
    }
}

void tst_countsheet::fullSheet_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<bool>("skipIdle");
    QTest::addColumn<QString>("matType");
    QTest::addColumn<Rows>("rows");
    QTest::addColumn<QString>("stockValue");
    // 12 x 10 (list price) + 12 x 2.5 + 3 x 0.1 (list price) + 40 x 999.99 - 5 x 2 (list price).
    addEngineRows("whole count", [](QTestData &r) {
        // The sum in the comment above works out to 120 + 30 + 0.3 + 39,999.6 − 10 = 40,139.9,
        // which the sheet prints rounded and grouped as 40,140.
        r << false << QString() << SheetRows({1, 2, 3, 4, 5, 6, 7, 8, 9}) << QStringLiteral("40,140");
    });
    // 紙杯 has neither stock nor sales; 紙杯蓋 (sales only) and 吸管 (stock
    // -5 against sales 5) stay.
    addEngineRows("skip idle", [](QTestData &r) {
        // Only row 3 drops out. Its count is 0, so the stock value is unchanged.
        r << true << QString() << SheetRows({1, 2, 4, 5, 6, 7, 8, 9}) << QStringLiteral("40,140");
    });
    // One category: its rows of every flag (鹽 is flagged X), valued 40,152.9.
    addEngineRows("category", [](QTestData &r) {
        // 40,152.9 is printed rounded to 40,153.
        r << false << QStringLiteral("原料") << SheetRows({1, 2, 6, 7, 10}) << QStringLiteral("40,153");
    });
    addEngineRows("category, skip idle", [](QTestData &r) {
        // Of the two rows left, only 吸管 adds value: −5 × 2 = −10.
        r << true << QStringLiteral("包材") << SheetRows({8, 9}) << QStringLiteral("-10");
    });
}

void tst_countsheet::fullSheet()
{
    QFETCH(QString, engine);
    QFETCH(bool, skipIdle);
    QFETCH(QString, matType);
    QFETCH(Rows, rows);
    QFETCH(QString, stockValue);
    if (engine != QLatin1String("sqlite"))
        TRV_REQUIRE_PG();
    QVERIFY(useStore(engine));

    StockReportRequest req;
    req.skipIdleMat = skipIdle;
    req.matType = matType;
    // A QPointer goes null if the window is deleted. The message list is checked first, so a
    // failure message is visible before the null check fails.
    QPointer<frmPrint> win = PrintMATRPT(req, test::kCountDate, test::kOpenDate);
    QCOMPARE(m_seam.messages(), QStringList());
    QVERIFY(win);
    QVERIFY(win->isVisible());
    // The window stays open after the call returns; EndReportTest deletes it in cleanup.
    QVERIFY(!win->isModal());
    QCOMPARE(win->fvHeader, QStringLiteral("庫存結算日報表"));
    QCOMPARE(win->fvProgID, QStringLiteral("QM4471"));
    PrintDoc &vsp = *win->vsp;
    QCOMPARE(vsp.pageCount(), 1);

    const PrintPage &page = vsp.page(1);
    // Twelve columns means a group of 13 vertical lines.
    const QList<LaidTable> tables = test::TablesOn(page, 12);
    QCOMPARE(tables.size(), 1);
    const LaidTable &t = tables.first();
    QCOMPARE(t.rows, rows);
    QCOMPARE(t.shaded, HeadingShadeOnly(rows.size()));
    // No cell text crosses its border, including the long olive-oil name in row 6. That name
    // wraps, and LaidTable joins its lines so it compares whole.
    QCOMPARE(t.strays, QStringList());
    QCOMPARE(t.widths, Widths(kSheetFormat));

    const QStringList outside = test::TextsOutside(page, tables);
    // In layout order the period line and the stock value come first, followed by the page-foot
    // texts.
    QVERIFY(outside.size() >= 2);
    QCOMPARE(outside.at(0), QStringLiteral("  盤點期間: 2024/05/01 - 2024/05/31"));
    QCOMPARE(outside.at(1), QStringLiteral("庫存金額: ") + stockValue);
    for (const QString &foot : {QStringLiteral("程式編號:QM4471"), QStringLiteral("頁次:1/1"),
                                QStringLiteral("庫存結算日報表"), kCustomer})
        QVERIFY2(outside.contains(foot), qPrintable(foot));

    // The period line 200 twips below the top margin; the stock value
    // centred an empty line below the table.
    const FoundText period = vsp.findText(outside.at(0)).first();
    QCOMPARE(period.item.box.top(), 1200 + 200);
    QCOMPARE(period.item.box.left(), vsp.marginLeft());
    const FoundText value = vsp.findText(outside.at(1)).first();
    // Requires a gap of at least one text height below the table, which is the empty line before
    // the value.
    QVERIFY(value.item.box.top() >= t.box.bottom() + value.item.box.height());
    // The value may lie at most 20 twips from the page's centre.
    QVERIFY(qAbs(value.item.box.center().x() - vsp.pageWidth() / 2) <= 20);
    QCOMPARE(vsp.font(value.item.font).size, 8.0);
    // The value's 8-point font must not leak into the document's own font, which stays at 10.
    QCOMPARE(vsp.fontSize(), 10.0);
}

void tst_countsheet::receiptSheet_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<bool>("skipIdle");
    QTest::addColumn<QString>("matType");
    QTest::addColumn<Rows>("rows");
    addEngineRows("whole count", [](QTestData &r) {
        r << false << QString() << ReceiptRows({1, 2, 3, 4, 5, 6, 7, 8, 9});
    });
    addEngineRows("skip idle", [](QTestData &r) {
        r << true << QString() << ReceiptRows({1, 2, 4, 5, 6, 7, 8, 9});
    });
    // The category box does not narrow the receipt sheet.
    addEngineRows("category ignored", [](QTestData &r) {
        r << false << QStringLiteral("包材") << ReceiptRows({1, 2, 3, 4, 5, 6, 7, 8, 9});
    });
}

void tst_countsheet::receiptSheet()
{
    QFETCH(QString, engine);
    QFETCH(bool, skipIdle);
    QFETCH(QString, matType);
    QFETCH(Rows, rows);
    if (engine != QLatin1String("sqlite"))
        TRV_REQUIRE_PG();
    QVERIFY(useStore(engine));

    // The receipt window needs its printer; the document is the same in a
    // plain engine with the blank window's defaults.
    StockReportRequest req;
    req.skipIdleMat = skipIdle;
    req.matType = matType;
    PrintDoc vsp;
    // Written into a plain document, since the receipt window needs an installed printer. The
    // writer must leave the document closed.
    WriteReceiptSheet(vsp, *gConn, req, test::kCountDate, test::kOpenDate);
    QVERIFY(!vsp.docOpen());

    QList<LaidTable> tables;
    Rows all;
    QStringList outside;
    for (int p = 1; p <= vsp.pageCount(); ++p) {
        const QList<LaidTable> on = test::TablesOn(vsp.page(p), 5);
        for (const LaidTable &t : on) {
            QCOMPARE(t.strays, QStringList());
            QCOMPARE(t.rows.first(), Cells(kReceiptHeading));
            QCOMPARE(t.shaded, HeadingShadeOnly(t.rows.size()));
            QCOMPARE(t.widths, Widths(kReceiptFormat));
            // Page 1's table keeps its heading. Tables on later pages drop their repeated heading,
            // so all matches ReceiptRows, which has one heading.
            all += p == 1 ? t.rows : t.rows.mid(1);
        }
        outside += test::TextsOutside(vsp.page(p), on);
    }
    QCOMPARE(all, rows);
    // These three texts, exactly, on all pages together: the title and two forms of the period
    // line. There is no page-number foot, which receiptWindow also checks.
    QCOMPARE(outside, QStringList({QStringLiteral("庫存盤點表"), QStringLiteral(" 盤點期間: 2024/05/01-2024/05/31"),
                                   QStringLiteral("盤點期間:2024/05/01-2024/05/31")}));
    const FoundText title = vsp.findText(QStringLiteral("庫存盤點表")).first();
    QCOMPARE(vsp.font(title.item.font).size, 12.0);
    // The 12-point title sits 200 twips below the top margin.
    QCOMPARE(title.item.box.top(), vsp.marginTop() + 200);
}

void tst_countsheet::emptyCount()
{
    StockReportRequest req;
    QPointer<frmPrint> win = PrintMATRPT(req, test::kEmptyDate, test::kOpenDate);
    QVERIFY(win);
    QCOMPARE(win->vsp->pageCount(), 1);
    const PrintPage &page = win->vsp->page(1);
    QList<LaidTable> tables = test::TablesOn(page, 12);
    QCOMPARE(tables.size(), 1);
    // kEmptyDate has no rows, so the table is its heading alone, which is shaded.
    QCOMPARE(tables.first().rows, Rows{Cells(kSheetHeading)});
    QCOMPARE(tables.first().shaded, QList<bool>{true});
    QStringList outside = test::TextsOutside(page, tables);
    // The period still runs from the opening date to the empty count date, and the value is 0.
    QCOMPARE(outside.mid(0, 2), QStringList({QStringLiteral("  盤點期間: 2024/05/01 - 2024/06/15"),
                                             QStringLiteral("庫存金額: 0")}));
    // The empty line between the heading row and the stock value.
    const FoundText value = win->vsp->findText(QStringLiteral("庫存金額: 0")).first();
    QVERIFY(value.item.box.top() >= tables.first().box.bottom() + value.item.box.height());

    PrintDoc receipt;
    // The receipt sheet gives the same heading-only table for the empty date.
    WriteReceiptSheet(receipt, *gConn, req, test::kEmptyDate, test::kOpenDate);
    QCOMPARE(receipt.pageCount(), 1);
    tables = test::TablesOn(receipt.page(1), 5);
    QCOMPARE(tables.size(), 1);
    QCOMPARE(tables.first().rows, Rows{Cells(kReceiptHeading)});
    QCOMPARE(test::TextsOutside(receipt.page(1), tables),
             QStringList({QStringLiteral("庫存盤點表"), QStringLiteral(" 盤點期間: 2024/05/01-2024/06/15"),
                          QStringLiteral("盤點期間:2024/05/01-2024/06/15")}));
}

void tst_countsheet::longCount_data()
{
    QTest::addColumn<QString>("engine");
    // There are no columns beyond engine, so fill adds nothing.
    addEngineRows("150 rows", [](QTestData &) {});
}

void tst_countsheet::longCount()
{
    QFETCH(QString, engine);
    if (engine != QLatin1String("sqlite"))
        TRV_REQUIRE_PG();
    QVERIFY(useStore(engine));
    const QString date = QStringLiteral("2024/06/30");
    // Adds 150 rows and returns their material names in insertion order.
    const QStringList names = test::InsertLongCount(*gConn, date, 150);
    // The destructor runs however the test returns, including an early return from a failed check.
    // That keeps the long count out of every later test's store.
    struct Cleanup {
        ~Cleanup() { test::DeleteCount(*gConn, QStringLiteral("2024/06/30")); }
    } cleanupRows;

    QPointer<frmPrint> win = PrintMATRPT(StockReportRequest(), date, QStringLiteral("2024/06/01"));
    QVERIFY(win);
    PrintDoc &vsp = *win->vsp;
    const int pages = vsp.pageCount();
    // 150 rows need at least three pages.
    QVERIFY2(pages >= 3, qPrintable(QString::number(pages)));

    Rows printed;
    for (int p = 1; p <= pages; ++p) {
        const QList<LaidTable> tables = test::TablesOn(vsp.page(p), 12);
        QCOMPARE(tables.size(), 1);
        const LaidTable &t = tables.first();
        // Every page's table opens with the yellow heading row.
        QCOMPARE(t.rows.first(), Cells(kSheetHeading));
        QCOMPARE(t.shaded, HeadingShadeOnly(t.rows.size()));
        QCOMPARE(t.strays, QStringList());
        QVERIFY(t.box.top() >= vsp.marginTop());
        QVERIFY(t.box.bottom() <= vsp.pageHeight() - vsp.marginBottom());
        // Each page's table opens with a copy of the heading, which is dropped here before the
        // rows are compared.
        printed += t.rows.mid(1);
        const QStringList outside = test::TextsOutside(vsp.page(p), tables);
        QVERIFY(outside.contains(QStringLiteral("頁次:%1/%2").arg(p).arg(pages)));
        QVERIFY(outside.contains(QStringLiteral("程式編號:QM4471")));
        // Only page 1 carries the period line.
        QCOMPARE(outside.contains(QStringLiteral("  盤點期間: 2024/06/01 - 2024/06/30")), p == 1);
    }
    QCOMPARE(printed.size(), names.size());
    double value = 0;
    for (int n = 1; n <= names.size(); ++n) {
        const QStringList &row = printed[n - 1];
        QCOMPARE(row.at(1), names[n - 1]);
        // Listed materials show "L<n>"; every tenth material is not listed and has an empty number
        // cell.
        QCOMPARE(row.at(0), test::LongCountListed(n) ? QStringLiteral("L%1").arg(n) : QString());
        QCOMPARE(row.at(8), QString::number(n));
        // Adds the counted quantity n times the price that values the row. For example, n = 3
        // carries its own row price 1 and adds 3, while n = 4 has row price 0 and takes the list
        // price 2, adding 8.
        value += n * test::LongCountPrice(n);
    }
    QCOMPARE(vsp.findText(QStringLiteral("庫存金額: ") + GroupedInt(value)).size(), 1);
    // The total appears once, and only on the last page.
    QCOMPARE(vsp.findText(QStringLiteral("庫存金額: ") + GroupedInt(value)).first().page, pages);
}

void tst_countsheet::stockValue_data()
{
    QTest::addColumn<double>("scQty");
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("listPrice");
    QTest::addColumn<QString>("expected");
    // The value is the count times the price, rounded half away from zero: 3 × 333.2 = 999.6 gives
    // 1,000, and −1 × 0.5 gives −1. A row price of 0 or NULL falls back to the MATLIST price: 2 ×
    // 0.25 = 0.5 gives 1.
    QTest::newRow("999.6 rounds up") << 3.0 << QStringLiteral("333.2") << QStringLiteral("NULL") << QStringLiteral("1,000");
    QTest::newRow("half away from zero") << 1.0 << QStringLiteral("0.5") << QStringLiteral("NULL") << QStringLiteral("1");
    QTest::newRow("negative half") << -1.0 << QStringLiteral("0.5") << QStringLiteral("NULL") << QStringLiteral("-1");
    QTest::newRow("price 0 takes list price") << 1234.0 << QStringLiteral("0") << QStringLiteral("1000")
                                              << QStringLiteral("1,234,000");
    QTest::newRow("no price takes list price") << 2.0 << QStringLiteral("NULL") << QStringLiteral("0.25")
                                               << QStringLiteral("1");
    // An empty list price means no MATLIST row is inserted, so with price 0 nothing values the row
    // and the sheet shows 0.
    QTest::newRow("not listed, no price") << 50.0 << QStringLiteral("0") << QString() << QStringLiteral("0");
}

void tst_countsheet::stockValue()
{
    QFETCH(double, scQty);
    QFETCH(QString, price);
    QFETCH(QString, listPrice);
    QFETCH(QString, expected);
    const QString date = QStringLiteral("2024/07/31");
    const QString name = QStringLiteral("計價測試");
    // The price goes into the SQL as text, so the "NULL" rows store a SQL NULL rather than a
    // number.
    gConn->execute(QStringLiteral("INSERT INTO MATRPT (StoreID, SCDate, SCFlag, MatName, SCQty, SaleQty, Price) VALUES"
                                  " ('TRV', '2024/07/31 00:00:00', 'D', '%1', %2, 0, %3)")
                       .arg(name, PlainNum(scQty), price));
    if (!listPrice.isEmpty())
        gConn->execute(QStringLiteral("INSERT INTO MATLIST (MatType, MatNo, MatName, MatPrice) VALUES ('X', 'X1', '%1', %2)")
                           .arg(name, listPrice));
    // Removes the count rows and the master row by name, even when a check fails.
    struct Cleanup {
        QString name;
        ~Cleanup()
        {
            test::DeleteCount(*gConn, QStringLiteral("2024/07/31"));
            gConn->execute(QStringLiteral("DELETE FROM MATLIST WHERE MatName = '%1'").arg(name));
        }
    } cleanupRows{name};

    PrintDoc vsp;
    vsp.setTableSep(QStringLiteral("#;"));
    // The count date and the opening date are both 2024/07/31, so only the inserted row falls in
    // the period.
    WriteCountSheet(vsp, *gConn, StockReportRequest(), date, date);
    QCOMPARE(vsp.findText(QStringLiteral("庫存金額: ") + expected).size(), 1);
}

void tst_countsheet::receiptPrinterMissing_data()
{
    QTest::addColumn<QString>("printer");
    QTest::newRow("no receipt printer set") << QString();
    // A name that no installed printer is expected to carry.
    QTest::newRow("printer not installed") << QStringLiteral("EPSON TM-T88 不存在");
    const QStringList installed = QPrinterInfo::availablePrinterNames();
    // Flips the letter case of the first installed printer's name ("Office" becomes "OFFICE"). The
    // row is added only when that flipped name is not itself installed, and the test expects the
    // receipt check to still report the printer as missing.
    if (!installed.isEmpty()) {
        const QString other = installed.first().toUpper() == installed.first() ? installed.first().toLower()
                                                                               : installed.first().toUpper();
        if (!installed.contains(other))
            QTest::newRow("name differs in letter case") << other;
    }
}

void tst_countsheet::receiptPrinterMissing()
{
    QFETCH(QString, printer);
    // The empty case saves nothing. The program root is fresh for each test, so ReceiptPrinterName
    // gives an empty name.
    if (!printer.isEmpty())
        SaveSetting(QStringLiteral("QM5"), QStringLiteral("KP"), QStringLiteral("CPrinter"), printer);
    QCOMPARE(ReceiptPrinterName(), printer);

    StockReportRequest req;
    req.tm88 = true;
    // No window is opened. Instead exactly one information box appears, with the app's title as
    // its caption and the configured name appended to its text.
    QCOMPARE(PrintMATRPT_S(req, test::kCountDate, test::kOpenDate), nullptr);
    QCOMPARE(m_seam.events.size(), 1);
    QCOMPARE(m_seam.events.first().kind, QStringLiteral("msgbox"));
    QCOMPARE(m_seam.events.first().text, QStringLiteral("帳單印表機未安裝:") + printer);
    QCOMPARE(m_seam.events.first().icon, MsgIcon::Information);
    QCOMPARE(m_seam.events.first().caption, kAppTitle);
    QCOMPARE(BlankWindows(), QList<frmVSPBlank *>());
    // A missing printer is reported in a message box; no error file is written.
    QVERIFY(!QFileInfo::exists(gErrFile));
}

void tst_countsheet::receiptWindow()
{
    const QStringList installed = QPrinterInfo::availablePrinterNames();
    if (installed.isEmpty())
        QSKIP("no printer installed on this machine; the receipt document is checked in receiptSheet");
    SaveSetting(QStringLiteral("QM5"), QStringLiteral("KP"), QStringLiteral("CPrinter"), installed.first());
    StockReportRequest req;
    req.tm88 = true;
    // With a receipt printer saved and installed, the blank window opens on that printer.
    QPointer<frmVSPBlank> win = PrintMATRPT_S(req, test::kCountDate, test::kOpenDate);
    QVERIFY(win);
    QVERIFY(win->isVisible());
    QCOMPARE(win->vsp->printerName(), installed.first());
    QCOMPARE(win->fvHeader, QStringLiteral("庫存盤點表"));
    QCOMPARE(win->fvProgID, QStringLiteral("QM4471"));
    QCOMPARE(win->vsp->findText(QStringLiteral("12(-3)")).size(), 1);
    // The receipt sheet has no page-number foot.
    QVERIFY(win->vsp->findText(QStringLiteral("頁次:1/1")).isEmpty());
}

void tst_countsheet::printButton_data()
{
    QTest::addColumn<bool>("tm88");
    QTest::addColumn<QString>("calendar");
    QTest::addColumn<QString>("txtSCDate");
    QTest::addColumn<QString>("txtBBDate");
    QTest::addColumn<ReportOutcome>("outcome");
    QTest::addColumn<QString>("shown");  // period line of the full sheet, or the message box
    // The dates are typed in the display calendar YY/MM/DD and must appear as 2024/05/01 -
    // 2024/05/31 in the period line.
    QTest::newRow("full sheet from display dates")
        << false << QStringLiteral("YY/MM/DD") << QStringLiteral("24/05/31") << QStringLiteral("24/05/01")
        << ReportOutcome::Shown << QStringLiteral("  盤點期間: 2024/05/01 - 2024/05/31");
    // No receipt printer is saved, so the message ends with an empty name.
    QTest::newRow("receipt sheet without its printer")
        << true << QStringLiteral("YYYY/MM/DD") << QStringLiteral("2024/05/31") << QStringLiteral("2024/05/01")
        << ReportOutcome::NotShown << QStringLiteral("帳單印表機未安裝:");
    QTest::newRow("count date box empty") << false << QStringLiteral("YYYY/MM/DD") << QString()
                                          << QStringLiteral("2024/05/01") << ReportOutcome::NoDate << QString();
    // 2024/02/30 is not a date, so the outcome is NoDate with no message even though tm88 is set.
    // The dates are therefore checked before the printer.
    QTest::newRow("count date not a date") << true << QStringLiteral("YYYY/MM/DD") << QStringLiteral("2024/02/30")
                                           << QStringLiteral("2024/02/01") << ReportOutcome::NoDate << QString();
}

void tst_countsheet::printButton()
{
    QFETCH(bool, tm88);
    QFETCH(QString, calendar);
    QFETCH(QString, txtSCDate);
    QFETCH(QString, txtBBDate);
    QFETCH(ReportOutcome, outcome);
    QFETCH(QString, shown);
    // This also skips the "count date not a date" row, which has tm88 set too.
    if (tm88 && !QPrinterInfo::availablePrinterNames().isEmpty())
        QSKIP("a printer is installed here; the missing-printer path needs a machine without one");
    // The date boxes are read in this display calendar.
    gCalendar = calendar;
    StockReportRequest req;
    req.tm88 = tm88;
    QCOMPARE(PrintCountSheet(req, txtSCDate, txtBBDate), outcome);

    const QList<frmPrint *> sheets = PrintWindows();
    if (outcome == ReportOutcome::Shown) {
        QCOMPARE(sheets.size(), 1);
        QCOMPARE(sheets.first()->vsp->findText(shown).size(), 1);
        QCOMPARE(m_seam.messages(), QStringList());
    } else {
        QCOMPARE(sheets.size(), 0);
        QCOMPARE(m_seam.messages(), shown.isEmpty() ? QStringList() : QStringList{shown});
    }
    // The blank window never opens here: the full sheet uses the preview window, and the receipt
    // path fails before opening its own.
    QCOMPARE(BlankWindows().size(), 0);
}

void tst_countsheet::failure()
{
    // A store whose connection has gone: the error box, and no window.
    Connection closed;
    StockReportRequest req;
    req.conn = &closed;
    QCOMPARE(PrintMATRPT(req, test::kCountDate, test::kOpenDate), nullptr);
    QCOMPARE(m_seam.messages().size(), 1);
    // The error box names the procedure that failed.
    QVERIFY(m_seam.messages().first().contains(QStringLiteral("處理程序: (fmQM4471_PrintMATRPT)")));
    QCOMPARE(PrintWindows().size(), 0);

    // A store without the count table.
    m_seam.clear();
    // With the count table renamed, the query fails. Restore renames it back at scope exit, even
    // when a check fails, so later tests find MATRPT again.
    gConn->execute(QStringLiteral("ALTER TABLE MATRPT RENAME TO MATRPT_gone"));
    struct Restore {
        ~Restore() { gConn->execute(QStringLiteral("ALTER TABLE MATRPT_gone RENAME TO MATRPT")); }
    } restore;
    // The print button reports NotShown, not NoDate, and shows the same procedure's error box.
    QCOMPARE(PrintCountSheet(StockReportRequest(), test::kCountDate, test::kOpenDate), ReportOutcome::NotShown);
    QCOMPARE(m_seam.messages().size(), 1);
    QVERIFY(m_seam.messages().first().contains(QStringLiteral("處理程序: (fmQM4471_PrintMATRPT)")));
    QCOMPARE(PrintWindows().size(), 0);
}

void tst_countsheet::badLogo_data()
{
    QTest::addColumn<QString>("logo");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("folder") << QStringLiteral("DAT") << QByteArray();
    QTest::newRow("missing file") << QStringLiteral("DAT/nologo.bmp") << QByteArray();
    // The explicit length stops the embedded zero byte from ending the data.
    QTest::newRow("corrupt picture") << QStringLiteral("DAT/logo.bmp") << QByteArray("BM\x10\x00 not a bitmap", 18);
}

void tst_countsheet::badLogo()
{
    QFETCH(QString, logo);
    QFETCH(QByteArray, bytes);
    // The path lies under this test's fresh program root, so the written file does not reach other
    // tests.
    gLogoFile = m_root->root() + u'/' + logo;
    if (!bytes.isEmpty()) {
        QFile f(gLogoFile);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QPointer<frmPrint> win = PrintMATRPT(StockReportRequest(), test::kCountDate, test::kOpenDate);
    QVERIFY(win);
    QCOMPARE(m_seam.messages(), QStringList());
    // Every page must carry exactly one picture, in the fixed logo box and equal to the default
    // logo, and no message may appear.
    const QImage fallback = frmPrint::DefaultLogo();
    for (int p = 1; p <= win->vsp->pageCount(); ++p) {
        int pictures = 0;
        for (const PageItem &item : win->vsp->page(p).items) {
            if (item.kind != PageItemKind::Picture)
                continue;
            ++pictures;
            QCOMPARE(item.box, QRect(800, 500, 480, 480));
            QVERIFY(win->vsp->picture(item.picture) == fallback);
        }
        QCOMPARE(pictures, 1);
    }
}

void tst_countsheet::leftWindowIsDeleted()
{
    // Two windows are open at once. Clicking the first one's exit button must delete it, not just
    // hide it, and must leave the second one open.
    QPointer<frmPrint> first = PrintMATRPT(StockReportRequest(), test::kCountDate, test::kOpenDate);
    QPointer<frmPrint> second = PrintMATRPT(StockReportRequest(), test::kCountDate, test::kOpenDate);
    QVERIFY(first && second && first != second);
    first->cmdExit->click();
    FlushDeletes();
    QVERIFY(first.isNull());
    QVERIFY(second && second->isVisible());
}

void tst_countsheet::pdfGolden()
{
    // On A4 whatever paper a default printer here would give.
    frmPrint win;
    // A4 in twips (11906 twips is 210 mm), so the golden text does not depend on the machine's
    // default paper.
    win.vsp->setPaperSize(11906, 16838);
    // The window is built directly rather than through PrintMATRPT, so its page-head header and
    // program number are set by hand.
    win.fvHeader = QStringLiteral("庫存結算日報表");
    win.fvProgID = QStringLiteral("QM4471");
    WriteCountSheet(*win.vsp, *gConn, StockReportRequest(), test::kCountDate, test::kOpenDate);
    const QString pdf = m_dir.filePath(QStringLiteral("countsheet.pdf"));
    SavePdf(*win.vsp, pdf, win.fvHeader);
    const QString text = test::PdfText(pdf);
    QVERIFY(!text.isEmpty());
    // The PDF's text, with the print time masked, must match tests/reports/golden/countsheet.txt.
    // Setting TRV518_UPDATE_GOLDEN=1 rewrites that file instead.
    test::CompareGolden(text, QStringLiteral("countsheet.txt"));
}

TRV_REPORT_TEST_MAIN(tst_countsheet)
#include "tst_countsheet.moc"
