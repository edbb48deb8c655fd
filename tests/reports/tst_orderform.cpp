// The order form on a fixture count: rows read back from the laid-out pages
// on SQLite and PostgreSQL, the two text columns on a wide page and one on
// a narrow one, the heading at the top of every column, page feet, the
// empty count, failures, and the PDF text of a two-column form against a
// golden file.
#include "StockReportTest.h"
#include "support/StoreDb.h"
#include "support/ScriptedSeam.h"
#include "support/TestEnv.h"

#include "config/Globals.h"
#include "db/Connection.h"
#include "reports/OrderForm.h"
#include "previews/StockPrints.h"
#include "reports/PageRender.h"
#include "reports/PrintDoc.h"
#include "previews/frmPrint.h"

#include "ReportTestMain.h"

#include <QApplication>
#include <QPointer>
#include <QTemporaryDir>

using namespace trv;
using trv::test::LaidTable;

using Rows = QList<QStringList>;

namespace {

// Turns one printed line into its cells: a single trailing ';' is dropped, then the text is split
// on the ASCII '#'. For example, "吸管#-5#20" gives {"吸管", "-5", "20"}. The fullwidth ＃ and ； in
// "紙袋＃大；號" are other characters, so they stay inside the name cell.
QStringList Cells(const QString &line)
{
    QString l = line;
    if (l.endsWith(u';'))
        l.chop(1);
    return l.split(u'#');
}

// The fixture count's rows as the order form prints them.
const Rows kFixtureRows = {
    Cells(QStringLiteral("砂糖#12#0")),
    Cells(QStringLiteral("麵粉#12#10")),
    Cells(QStringLiteral("紙杯#0#0")),
    Cells(QStringLiteral("冷凍蝦仁#4#2")),
    Cells(QStringLiteral("紙杯蓋#0#0")),
    Cells(QStringLiteral("特級初榨橄欖油（西班牙進口一公升玻璃瓶裝）#3#0")),
    Cells(QStringLiteral("咖啡豆#40#0")),
    Cells(QStringLiteral("紙袋＃大；號#2#3")),
    Cells(QStringLiteral("吸管#-5#20")),
};

// Finds preview windows by scanning every top-level widget for a frmPrint. The failure test uses
// it to show that a failed call leaves no preview behind and a successful one leaves exactly one.
QList<frmPrint *> PrintWindows()
{
    QList<frmPrint *> out;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *p = qobject_cast<frmPrint *>(w))
            out << p;
    return out;
}

// The body rows of a document's tables in reading order (left column, right
// column, next page), checking that every table opens with the yellow
// heading and that no text leaves its cell.
Rows BodyRows(const PrintDoc &vsp, QList<int> *tablesPerPage = nullptr)
{
    Rows out;
    // Pages are numbered from 1, so the loop runs up to and including pageCount().
    for (int p = 1; p <= vsp.pageCount(); ++p) {
        const QList<LaidTable> tables = test::TablesOn(vsp.page(p), 3);
        // One entry is appended per page, even for a page with no tables, so entry p-1 always
        // belongs to page p.
        if (tablesPerPage)
            tablesPerPage->append(tables.size());
        for (const LaidTable &t : tables) {
            // A table is rejected in any of these cases: it has no rows, its first row is not the
            // heading, that row is not shaded, some other row is shaded too, or text lies outside
            // its cells. On rejection the result is a one-row list naming the page, so a
            // comparison with the expected rows fails and shows where.
            if (t.rows.isEmpty() || t.rows.first() != Cells(kOrderHeading) || !t.shaded.first()
                || t.shaded.count(true) != 1 || !t.strays.isEmpty())
                return {{QStringLiteral("bad table on page %1").arg(p)}};
            // mid(1) drops the heading row. Tables are appended in the order TablesOn returns
            // them, which gives the left column, then the right column, then the next page.
            out += t.rows.mid(1);
        }
    }
    return out;
}

} // namespace

class tst_orderform : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void orderForm_data();
    void orderForm();
    void twoColumns_data();
    void twoColumns();
    void pageWidth_data();
    void pageWidth();
    void emptyCount();
    void failure();
    void pdfGolden();

private:
    bool useStore(const QString &engine);

    // Holds the PDF written by pdfGolden; initTestCase checks that it was created.
    QTemporaryDir m_dir;
    test::StoreDbs m_stores;
    // Built anew for each test function in init and released in cleanup.
    std::unique_ptr<test::ProgramRoot> m_root;
    // Records the messages the report code raises; tests read them through messages().
    test::ScriptedSeam m_seam;
};

void tst_orderform::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Each engine's store is seeded once with the fixture count through this callback, before any
    // test function runs.
    m_stores.open(QStringLiteral("tst_orderform"), [](const test::StoreDb &db) { test::InsertFixtureCount(db.conn()); });
}

void tst_orderform::init()
{
    m_root = test::BeginReportTest(m_seam, QStringLiteral("測試門市"));
    // The return value is ignored here, so tests that take no engine column run on the SQLite
    // store.
    useStore(QStringLiteral("sqlite"));
}

void tst_orderform::cleanup()
{
    // EndReportTest runs while m_root still exists; the root is released only after it.
    test::EndReportTest();
    m_root.reset();
}

void tst_orderform::cleanupTestCase()
{
    m_stores.close();
}

bool tst_orderform::useStore(const QString &engine)
{
    // A missing store makes this return false, and the callers turn that into a failure through
    // QVERIFY.
    const test::StoreDb *store = m_stores.find(engine);
    if (!store)
        return false;
    store->share();
    return true;
}

void tst_orderform::orderForm_data()
{
    QTest::addColumn<QString>("engine");
    QTest::newRow("sqlite") << QStringLiteral("sqlite");
    QTest::newRow("postgresql") << QStringLiteral("postgresql");
}

void tst_orderform::orderForm()
{
    QFETCH(QString, engine);
    // Only the non-SQLite rows go through TRV_REQUIRE_PG; SQLite rows go straight on.
    if (engine != QLatin1String("sqlite"))
        TRV_REQUIRE_PG();
    QVERIFY(useStore(engine));

    // A QPointer becomes null if the window is deleted, so QVERIFY(win) also catches a preview
    // that closed itself.
    QPointer<frmPrint> win = PrintOrder(StockReportRequest(), test::kCountDate);
    // A good run must raise no message at all, not even a notice.
    QCOMPARE(m_seam.messages(), QStringList());
    QVERIFY(win);
    QVERIFY(win->isVisible());
    // The header is the count date followed by " 訂貨表"; the same form is built by hand in
    // pdfGolden.
    QCOMPARE(win->fvHeader, QStringLiteral("2024/05/31 訂貨表"));
    QCOMPARE(win->fvProgID, QStringLiteral("QM4471A"));
    PrintDoc &vsp = *win->vsp;
    // All nine fixture rows fit on a single page.
    QCOMPARE(vsp.pageCount(), 1);
    // Every row of the count, flag D, store TRV, including those with
    // nothing to order.
    QCOMPARE(BodyRows(vsp), kFixtureRows);

    // The header, program number and "頁次:1/1" footer must appear as loose page text, not inside
    // any table.
    const QList<LaidTable> tables = test::TablesOn(vsp.page(1), 3);
    const QStringList outside = test::TextsOutside(vsp.page(1), tables);
    for (const QString &text : {QStringLiteral("2024/05/31 訂貨表"), QStringLiteral("程式編號:QM4471A"),
                                QStringLiteral("頁次:1/1")})
        QVERIFY2(outside.contains(text), qPrintable(text));
    // first() expects at least one hit for "砂糖". Body text is checked at 11 points and not bold,
    // while the document's own font size stays 10.
    const FoundText sugar = vsp.findText(QStringLiteral("砂糖")).first();
    QCOMPARE(vsp.font(sugar.item.font).size, 11.0);
    QVERIFY(!vsp.font(sugar.item.font).bold);
    QCOMPARE(vsp.fontSize(), 10.0);
    QCOMPARE(vsp.columns(), 1);
}

void tst_orderform::twoColumns_data()
{
    QTest::addColumn<QString>("engine");
    QTest::newRow("sqlite") << QStringLiteral("sqlite");
    QTest::newRow("postgresql") << QStringLiteral("postgresql");
}

void tst_orderform::twoColumns()
{
    QFETCH(QString, engine);
    if (engine != QLatin1String("sqlite"))
        TRV_REQUIRE_PG();
    QVERIFY(useStore(engine));
    const QString date = QStringLiteral("2024/06/30");
    // Adds 150 rows under 2024/06/30 and returns their names in print order. The loop below
    // expects row i to print n = i + 1 and n % 3. For example, index 2 gives n = 3, so the cells
    // are "3" and "0".
    const QStringList names = test::InsertLongCount(*gConn, date, 150);
    // The destructor removes the extra count even when a failed QVERIFY returns early, so later
    // tests on the same shared store see only the fixture count.
    struct Cleanup {
        ~Cleanup() { test::DeleteCount(*gConn, QStringLiteral("2024/06/30")); }
    } cleanupRows;

    QPointer<frmPrint> win = PrintOrder(StockReportRequest(), date);
    QVERIFY(win);
    PrintDoc &vsp = *win->vsp;
    // Without a page wider than kOrderTwoColumnsFrom this test would not reach the two-column
    // layout at all.
    QVERIFY(vsp.pageWidth() > kOrderTwoColumnsFrom);
    QList<int> perPage;
    const Rows rows = BodyRows(vsp, &perPage);
    // The count of body rows must equal the count of inserted names, so no row is lost or repeated
    // when text flows from one column to the next.
    QCOMPARE(rows.size(), names.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const int n = static_cast<int>(i) + 1;
        QCOMPARE(rows[i], QStringList({names[i], QString::number(n), QString::number(n % 3)}));
    }
    // Full pages hold a table in each column; the two stay apart.
    const int pages = vsp.pageCount();
    // The loop stops before the last page, because that page may hold a single partly filled
    // column.
    QVERIFY(pages >= 2);
    for (int p = 1; p < pages; ++p) {
        QCOMPARE(perPage[p - 1], 2);
        const QList<LaidTable> tables = test::TablesOn(vsp.page(p), 3);
        // The columns must not touch, must start at the same height and must stay inside the left
        // and right margins.
        QVERIFY(tables[0].box.right() < tables[1].box.left());
        QCOMPARE(tables[0].box.top(), tables[1].box.top());
        QVERIFY(tables[0].box.left() >= vsp.marginLeft());
        QVERIFY(tables[1].box.right() <= vsp.pageWidth() - vsp.marginRight());
        // The footer's page total is taken from the document, for example "頁次:2/3" on the second
        // of three pages.
        QVERIFY(test::TextsOutside(vsp.page(p), tables).contains(QStringLiteral("頁次:%1/%2").arg(p).arg(pages)));
    }
}

void tst_orderform::pageWidth_data()
{
    // Paper widths are in twips; 11906 and 12240 are the A4 and Letter widths. The columns value
    // is compared only against the first page.
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("columns");
    QTest::newRow("receipt roll") << 4535 << 1;
    QTest::newRow("exactly 5000 twips") << 5000 << 1;
    // Two 4000-twip tables do not fit beside each other on A5.
    QTest::newRow("A5, tables would overlap") << 8391 << 1;
    QTest::newRow("A4") << 11906 << 2;
    QTest::newRow("Letter") << 12240 << 2;
}

void tst_orderform::pageWidth()
{
    QFETCH(int, width);
    QFETCH(int, columns);
    const QString date = QStringLiteral("2024/06/30");
    // 130 rows are enough to need a second page, which the test asserts below.
    test::InsertLongCount(*gConn, date, 130);
    struct Cleanup {
        ~Cleanup() { test::DeleteCount(*gConn, QStringLiteral("2024/06/30")); }
    } cleanupRows;

    // A bare document with no preview window. The separator "#;" puts '#' between cells and ';' at
    // the end of a row, matching what Cells expects.
    PrintDoc vsp;
    vsp.setTableSep(QStringLiteral("#;"));
    // Only the width varies; every row uses 16838 twips, the A4 height.
    vsp.setPaperSize(width, 16838);
    WriteOrderForm(vsp, *gConn, QStringLiteral("TRV"), date);
    QList<int> perPage;
    QCOMPARE(BodyRows(vsp, &perPage).size(), 130);
    QVERIFY(vsp.pageCount() >= 2);
    QCOMPARE(perPage.first(), columns);
    for (int p = 1; p <= vsp.pageCount(); ++p) {
        const QList<LaidTable> tables = test::TablesOn(vsp.page(p), 3);
        for (const LaidTable &t : tables) {
            // Tables on every page must lie between 0 and the paper width. When a page has two,
            // they must not overlap.
            QVERIFY(t.box.left() >= 0);
            QVERIFY(t.box.right() <= width);
        }
        if (tables.size() == 2)
            QVERIFY(tables[0].box.right() < tables[1].box.left());
    }
}

void tst_orderform::emptyCount()
{
    // kEmptyDate is a date with no count rows. A preview is still shown, with one page and one
    // table that holds only the shaded heading.
    QPointer<frmPrint> win = PrintOrder(StockReportRequest(), test::kEmptyDate);
    QVERIFY(win);
    QCOMPARE(win->vsp->pageCount(), 1);
    const QList<LaidTable> tables = test::TablesOn(win->vsp->page(1), 3);
    QCOMPARE(tables.size(), 1);
    QCOMPARE(tables.first().rows, Rows{Cells(kOrderHeading)});
    QCOMPARE(tables.first().shaded, QList<bool>{true});
}

void tst_orderform::failure()
{
    // A Connection that was never opened is passed in. PrintOrder returns nullptr, raises one
    // message naming fmQM4471_PrintOrder and leaves no preview window.
    Connection closed;
    StockReportRequest req;
    req.conn = &closed;
    QCOMPARE(PrintOrder(req, test::kCountDate), nullptr);
    QCOMPARE(m_seam.messages().size(), 1);
    QVERIFY(m_seam.messages().first().contains(QStringLiteral("處理程序: (fmQM4471_PrintOrder)")));
    QCOMPARE(PrintWindows().size(), 0);

    // The seam is cleared so the checks below see only messages from the date checks.
    m_seam.clear();
    // Month 13 and an empty string both give NoDate, with no message and no window. A valid date
    // gives Shown and exactly one window.
    QCOMPARE(PrintOrderForm(StockReportRequest(), QStringLiteral("2024/13/01")), ReportOutcome::NoDate);
    QCOMPARE(PrintOrderForm(StockReportRequest(), QString()), ReportOutcome::NoDate);
    QCOMPARE(m_seam.messages(), QStringList());
    QCOMPARE(PrintWindows().size(), 0);
    QCOMPARE(PrintOrderForm(StockReportRequest(), QStringLiteral("2024/05/31")), ReportOutcome::Shown);
    QCOMPARE(PrintWindows().size(), 1);
}

void tst_orderform::pdfGolden()
{
    const QString date = QStringLiteral("2024/06/30");
    // 60 rows on A4 give a two-column form.
    test::InsertLongCount(*gConn, date, 60);
    struct Cleanup {
        ~Cleanup() { test::DeleteCount(*gConn, QStringLiteral("2024/06/30")); }
    } cleanupRows;
    // On A4 whatever paper a default printer here would give.
    frmPrint win;
    // The paper is set to A4 in twips, and the header and program number are set by hand. This
    // makes the PDF independent of the printer and of PrintOrder.
    win.vsp->setPaperSize(11906, 16838);
    win.fvHeader = date + QStringLiteral(" 訂貨表");
    win.fvProgID = QStringLiteral("QM4471A");
    WriteOrderForm(*win.vsp, *gConn, QStringLiteral("TRV"), date);
    const QString pdf = m_dir.filePath(QStringLiteral("orderform.pdf"));
    SavePdf(*win.vsp, pdf, win.fvHeader);
    const QString text = test::PdfText(pdf);
    // An empty extraction fails here with a clear message, before the golden comparison.
    QVERIFY(!text.isEmpty());
    test::CompareGolden(text, QStringLiteral("orderform.txt"));
}

// TRV_REPORT_TEST_MAIN supplies main. The moc include is needed because the Q_OBJECT class is
// declared in this .cpp file.
TRV_REPORT_TEST_MAIN(tst_orderform)
#include "tst_orderform.moc"
