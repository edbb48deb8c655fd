// The period summary: the period checks and their notices, the chain of
// counts shown with its faulty dates in red, the report's document and table
// source with hand-computed figures, the CSV saved from its preview, the
// main window disabled only while the preview is up, and the set-based
// figures against the one-by-one look-ups on a generated store.
#include "StoreGenerator.h"
#include "config/Globals.h"
#include "config/IniFile.h"
#include "db/Connection.h"
#include "db/Literals.h"
#include "db/Dialect.h"
#include "dialogs/FlexGrid.h"
#include "dialogs/ElasticPanel.h"
#include "dialogs/frmMsg.h"
#include "dialogs/frmSure.h"
#include "base/Cp950.h"
#include "log/ErrorLog.h"
#include "reports/PeriodSummary.h"
#include "reports/PrintDoc.h"
#include "reports/ReportExport.h"
#include "previews/SummaryPrint.h"
#include "previews/frmPrint.h"
#include "support/StoreDb.h"
#include "support/ScriptedSeam.h"
#include "support/TestEnv.h"

#include "ReportTestMain.h"

#include <QPlainTextEdit>
#include <QPushButton>

using namespace trv;
using namespace trv::test;

namespace {

using Chain = QList<std::pair<QString, QString>>;
using Cells = QList<std::pair<int, int>>;

// This text form of the colour is compared with the fore colour of each red chain cell in
// brokenChain.
const QString kRed = WinColor(0x0000FF).name();

// The main window as the summary sees it: the window to disable, the hidden
// chain grid and the message panel.
struct MainWindow {
    // Shown in the constructor, so isEnabled() tells whether the summary disabled it while its
    // dialogs were up.
    QWidget window;
    FlexGrid *fgCheckDate = nullptr;
    QStringList panel;

    MainWindow()
    {
        // The grid is parented to window, which owns and deletes it. It starts hidden, with no
        // fixed rows, no rows and two columns, one for the opening date and one for the count
        // date.
        fgCheckDate = new FlexGrid(&window);
        fgCheckDate->setFixedRows(0);
        fgCheckDate->setFixedCols(0);
        fgCheckDate->setRows(0);
        fgCheckDate->setCols(2);
        fgCheckDate->hide();
        window.show();
    }
    // Returns what PrintPeriodSummary returns; each panel message the summary posts is appended to
    // panel.
    bool run(const QString &bb, const QString &sc)
    {
        return PrintPeriodSummary(bb, sc, *fgCheckDate, &window, [this](const QString &m) { panel << m; });
    }
};

// One stored count row: name and BBQty InQty SInQty SOutQty ScrapQty SaleQty
// SCQty AdjustQty SOQty as SQL values.
struct CountRow {
    QString name;
    // Pasted as-is into the VALUES list, so NULL, negative numbers and decimals pass through
    // unchanged. It must hold exactly nine comma-separated values, in the order listed above.
    QString qty;
};

// A text literal that keeps blanks around the text (QuotStr drops them).
QString Literal(const QString &text)
{
    // Doubles each single quote and wraps the text in quotes, so "O'Neil" becomes 'O''Neil' and
    // leading or trailing blanks survive.
    return u'\'' + QString(text).replace(u'\'', QStringLiteral("''")) + u'\'';
}

void AddCount(Connection &c, const QString &bb, const QString &sc, const QList<CountRow> &rows,
              const QString &store = QStringLiteral("TRV"))
{
    // One INSERT per row, flag 'D', with FileDate set to the count date. An empty row list inserts
    // nothing.
    for (const CountRow &r : rows)
        c.execute(QStringLiteral("INSERT INTO MATRPT (StoreID, SCDate, SCFlag, BBDate, MatName, BBQty, InQty, SInQty, "
                                 "SOutQty, ScrapQty, SaleQty, SCQty, AdjustQty, SOQty, FileDate) VALUES (")
                  + QuotStr(store) + u',' + QuotDate(sc) + QStringLiteral(",'D',") + QuotDate(bb) + u','
                  + Literal(r.name) + u',' + r.qty + u',' + QuotDate(sc) + u')');
}

void AddMaterial(Connection &c, const QString &type, const QString &no, const QString &name)
{
    c.execute(QStringLiteral("INSERT INTO MATLIST (MatType, MatNo, MatName) VALUES (") + QuotStr(type) + u','
              + QuotStr(no) + u',' + QuotStr(name) + u')');
}

const QString kTea = QStringLiteral("紅茶葉");
const QString kLid = QStringLiteral("杯蓋");
// The comma in this name forces the CSV field to be quoted.
const QString kCream = QStringLiteral("奶精, 大包");
// Holds both kinds of quote, testing SQL quoting, the doubled quotes in the CSV, and names on the
// page.
const QString kBean = QStringLiteral("O'Neil \"特級\" 咖啡豆");
// Never added to MATLIST, so its summary row has an empty material number.
const QString kSample = QStringLiteral("試用品");

// Three chained counts of May 2024 (the next one starting the day after,
// then on the same day), with rows that must stay out: another store's, an
// April count and a count that starts with the period but ends after it.
void ThreeCounts(Connection &c)
{
    AddMaterial(c, QStringLiteral("原料"), QStringLiteral("M001"), kTea);
    AddMaterial(c, QStringLiteral("原料"), QStringLiteral("M002"), kCream);
    AddMaterial(c, QStringLiteral("飲料"), QStringLiteral("B001"), kBean);
    AddMaterial(c, QStringLiteral("包材"), QStringLiteral("P001"), kLid);
    //                                     BB    In  SIn SOut Scrap Sale   SC    Adj    SO
    AddCount(c, QStringLiteral("2024/04/01"), QStringLiteral("2024/04/30"),
             {{kTea, QStringLiteral("1, 888, 0, 0, 0, 0, 889, 0, 0")}});
    // The chain for May: 05/01–05/10, then 05/11–05/20 (the next day), then 05/20–05/31 (the same
    // day). The 04/30, 06/15 and A01 counts are the rows that must stay out.
    AddCount(c, QStringLiteral("2024/05/01"), QStringLiteral("2024/05/10"),
             {{kTea, QStringLiteral("10, 5, 1, 2, 0.5, 3, 10.5, 0, 4")},
              {kCream, QStringLiteral("3, NULL, NULL, NULL, NULL, NULL, 3, NULL, NULL")},
              {kBean, QStringLiteral("7, 1, 0, 0, 0, 0, 8, 0, 0")}});
    AddCount(c, QStringLiteral("2024/05/01"), QStringLiteral("2024/06/15"),
             {{kTea, QStringLiteral("55, 777, 0, 0, 0, 0, 832, 0, 0")}});
    AddCount(c, QStringLiteral("2024/05/01"), QStringLiteral("2024/05/31"),
             {{kTea, QStringLiteral("66, 999, 0, 0, 0, 0, 1065, 0, 0")}}, QStringLiteral("A01"));
    AddCount(c, QStringLiteral("2024/05/11"), QStringLiteral("2024/05/20"),
             {{kTea, QStringLiteral("10.5, 20, 0, 1, 0, 12.25, 17, -0.25, 0")},
              {kLid, QStringLiteral("100, 50, 0, 0, 0, 30, 120, 0, 0")},
              {kBean, QStringLiteral("8, 1, 0, 0, 0, 0, 9, 0, 0")}});
    AddCount(c, QStringLiteral("2024/05/20"), QStringLiteral("2024/05/31"),
             {{kTea, QStringLiteral("17, 0, 2, 0, 1, 6, 12, 0, 6")},
              {kCream, QStringLiteral("3, 2.5, 0, 0, 0, NULL, 5.5, 0, NULL")},
              {kBean, QStringLiteral("9, 0.125, 0, 0, 0, 0, 9.125, 0, 0")},
              {kSample, QStringLiteral("0, 4, 0, 0, 0, 0, 4, 0, 0")}});
}

// The material rows of ThreeCounts over May, worked out by hand. The
// material missing from MATLIST sorts before the others on SQLite and after
// them on PostgreSQL (where missing values sort last).
QStringList ThreeCountRows(const QString &engine)
{
    // Worked figures for the tea: the opening 10 comes from the first count and the count quantity
    // 12 from the last. In is 5+20+0=25, Sale is 3+12.25+6=21.25, Adj is 0−0.25+0=−0.25 and SO is
    // 4+0+6=10. The lid appears only in the middle count, so both its opening and count quantities
    // are 0. The cream's two NULL sales sum to 0.
    QStringList rows = {
        QStringLiteral("P001|杯蓋|0|50|0|0|0|30|0|0|0;"),
        QStringLiteral("M001|紅茶葉|10|25|3|3|1.5|21.25|12|-0.25|10;"),
        QStringLiteral("M002|奶精, 大包|3|2.5|0|0|0|0|5.5|0|0;"),
        QStringLiteral("B001|O'Neil \"特級\" 咖啡豆|7|2.125|0|0|0|0|9.125|0|0;"),
    };
    const QString sample = QStringLiteral("|試用品|0|4|0|0|0|0|4|0|0;");
    if (engine == QLatin1String("sqlite"))
        rows.prepend(sample);
    else
        rows.append(sample);
    return rows;
}

Chain Pairs(const QStringList &flat)
{
    Chain chain;
    // Pairs are taken two by two; a trailing odd element is dropped.
    for (qsizetype i = 0; i + 1 < flat.size(); i += 2)
        chain.append({flat.at(i), flat.at(i + 1)});
    return chain;
}

// A chain of whole months from January, each count ending on the month's
// last day.
Chain Months(int count)
{
    Chain chain;
    for (int m = 1; m <= count; ++m) {
        const QDate first(2024, m, 1);
        // addMonths(1).addDays(-1) gives the month's last day, for example 2024/02/29 for
        // February.
        chain.append({StoredDate(first), StoredDate(first.addMonths(1).addDays(-1))});
    }
    return chain;
}

QStringList ListTexts(const FlexGrid &g)
{
    QStringList out;
    // Every grid row, fixed rows included, becomes its cells joined by tabs.
    for (int r = 0; r < g.rows(); ++r) {
        QStringList cells;
        for (int c = 0; c < g.cols(); ++c)
            cells << g.textMatrix(r, c);
        out << cells.join(u'\t');
    }
    return out;
}

Cells RedCells(const FlexGrid &g)
{
    Cells red;
    for (int r = 0; r < g.rows(); ++r)
        for (int c = 0; c < g.cols(); ++c) {
            const QColor fore = g.cellForeColor(r, c);
            // Any valid fore colour counts here; brokenChain checks separately that these colours
            // are red.
            if (fore.isValid())
                red.append({r, c});
        }
    return red;
}

QStringList TableSourceLines(const frmPrint &w)
{
    QStringList lines;
    // Reads the preview's table source from the grid model, one line per row, with cells joined by
    // '|'.
    for (const QStringList &cells : TableSourceRows(w.fgList->model()))
        lines << cells.join(u'|');
    return lines;
}

} // namespace

class tst_periodsummary : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void chainCheck_data();
    void chainCheck();
    void fgLoad();
    void badPeriod_data();
    void badPeriod();
    void brokenChain_data();
    void brokenChain();
    void longChainScrollsToTheGap_data();
    void longChainScrollsToTheGap();
    void summaryOfThreeCounts_data();
    void summaryOfThreeCounts();
    void failureEnablesTheWindowAgain_data();
    void failureEnablesTheWindowAgain();
    void setBasedMatchesOneByOne_data();
    void setBasedMatchesOneByOne();

private:
    void openStore(const QString &engine, const QString &name);
    std::unique_ptr<ProgramRoot> m_root;
};

void tst_periodsummary::init()
{
    // Each test gets a fresh root and fresh globals. The date format and separator make dates like
    // "2024/05/31" parse, and the program id shows up as "TRV518(A)" in the preview.
    m_root = std::make_unique<ProgramRoot>();
    InitGlobal();
    gCalendar = QStringLiteral("YYYY/MM/DD");
    gDateSep = QStringLiteral("/");
    SetProgramId(QStringLiteral("TRV518"));
}

void tst_periodsummary::cleanup()
{
    gConn.reset();
}

void tst_periodsummary::openStore(const QString &engine, const QString &name)
{
    // The old connection is released before the new database opens, and SetDBType is then set from
    // the new one.
    gConn.reset();
    gConn = OpenDb(FreshDatabase(engine, m_root->dat(), name, QStringLiteral("store")));
    SetDBType(gConn.get());
}

void tst_periodsummary::chainCheck_data()
{
    QTest::addColumn<QStringList>("chain");  // opening, count, opening, count, ...
    QTest::addColumn<QString>("bb");
    QTest::addColumn<QString>("sc");
    // An empty message means the chain holds. cells lists the (row, column) pairs to mark, with
    // the first count on row 1. topRow is the row to scroll to, or −1 when there is none.
    QTest::addColumn<QString>("message");
    QTest::addColumn<Cells>("cells");
    QTest::addColumn<int>("topRow");

    const QString gap = QStringLiteral("盤點記錄的日期一定要連續");
    QTest::newRow("next starts the day after")
        << QStringList{"2024/05/01", "2024/05/15", "2024/05/16", "2024/05/31"} << "2024/05/01" << "2024/05/31"
        << QString() << Cells{} << -1;
    QTest::newRow("next starts the same day")
        << QStringList{"2024/05/01", "2024/05/15", "2024/05/15", "2024/05/31"} << "2024/05/01" << "2024/05/31"
        << QString() << Cells{} << -1;
    QTest::newRow("one count matching the period")
        << QStringList{"2024/05/01", "2024/05/31"} << "2024/05/01" << "2024/05/31" << QString() << Cells{} << -1;
    QTest::newRow("across a month and a leap day")
        << QStringList{"2024/01/01", "2024/01/31", "2024/02/01", "2024/02/29", "2024/03/01", "2024/03/31"}
        << "2024/01/01" << "2024/03/31" << QString() << Cells{} << -1;
    QTest::newRow("a day missing between")
        << QStringList{"2024/05/01", "2024/05/15", "2024/05/17", "2024/05/31"} << "2024/05/01" << "2024/05/31" << gap
        << Cells{{1, 1}, {2, 0}} << 1;
    // An overlap fails the same way a gap does: the count date of row 1 and the opening of row 2
    // are both marked.
    QTest::newRow("next starts before the count date")
        << QStringList{"2024/05/01", "2024/05/15", "2024/05/10", "2024/05/31"} << "2024/05/01" << "2024/05/31" << gap
        << Cells{{1, 1}, {2, 0}} << 1;
    QTest::newRow("first count begins after the opening date, the rest chains")
        << QStringList{"2024/05/02", "2024/05/15", "2024/05/16", "2024/05/31"} << "2024/05/01" << "2024/05/31"
        << QStringLiteral("指定的期初日期並無記錄") << Cells{{1, 0}} << 1;
    QTest::newRow("last count ends before the count date")
        << QStringList{"2024/05/01", "2024/05/15", "2024/05/16", "2024/05/30"} << "2024/05/01" << "2024/05/31"
        << QStringLiteral("指定的盤點日期並無記錄") << Cells{{2, 1}} << 2;
    // Both ends are wrong here, but only the opening is reported and marked.
    QTest::newRow("opening checked before the count date")
        << QStringList{"2024/05/03", "2024/05/15", "2024/05/17", "2024/05/30"} << "2024/05/01" << "2024/05/31"
        << QStringLiteral("指定的期初日期並無記錄") << Cells{{1, 0}} << 1;
    QStringList year;
    for (const auto &[b, s] : Months(12))
        year << b << s;
    QStringList broken = year;
    // Element 16 is the opening of the ninth pair. Counts sit on rows 1 to 12, so August's count
    // date (8,1) and September's opening (9,0) are marked, and row 8 is scrolled to.
    broken[2 * 8] = QStringLiteral("2024/09/02");  // September's count starts a day late
    QTest::newRow("gap late in a year of months")
        << broken << "2024/01/01" << "2024/12/31" << gap << Cells{{8, 1}, {9, 0}} << 8;
    // Stored dates may carry a time or use '-' as separator; both must still chain with the
    // period's plain dates.
    QTest::newRow("stored dates with the period's times")
        << QStringList{"2024/05/01 00:00:00", "2024/05/15", "2024-05-16", "2024/05/31 00:00:00"} << "2024/05/01"
        << "2024/05/31" << QString() << Cells{} << -1;
}

void tst_periodsummary::chainCheck()
{
    QFETCH(QStringList, chain);
    QFETCH(QString, bb);
    QFETCH(QString, sc);
    QFETCH(QString, message);
    QFETCH(Cells, cells);
    QFETCH(int, topRow);

    const ChainFault fault = CheckCountChain(Pairs(chain), bb, sc);
    QCOMPARE(fault.message, message);
    // holds() must be true exactly when there is no message.
    QCOMPARE(fault.holds(), message.isEmpty());
    QCOMPARE(fault.cells, cells);
    QCOMPARE(fault.topRow, topRow);
}

void tst_periodsummary::fgLoad()
{
    openStore(QStringLiteral("sqlite"), QStringLiteral("fgload"));
    ThreeCounts(*gConn);
    ScriptedSeam seam;
    FlexGrid grid;
    // The grid starts with one fixed row carrying a caption and seven columns. After the load, the
    // caption row stays and the column count follows the query's three fields.
    grid.setFixedRows(1);
    grid.setRows(5);
    grid.setCols(7);
    grid.setTextMatrix(0, 0, QStringLiteral("caption"));

    // Rows after the fixed one, one column per field, a missing value empty.
    bool failed = true;
    // Each call swaps in a model filled by FGLoad. The result is true only when rows were loaded.
    // failed, when given, tells an error apart from an empty result.
    const auto load = [&grid](const QString &sql, bool *failed = nullptr) {
        return grid.changeModel([&](FlexGridModel &cells) { return FGLoad(cells, sql, failed); });
    };
    QVERIFY(load(QStringLiteral("SELECT BBDate, MatName, InQty FROM MATRPT WHERE MatName = ") + QuotStr(kCream)
                     + QStringLiteral(" ORDER BY SCDate"),
                 &failed));
    QVERIFY(!failed);
    // The cream's two counts are in SCDate order. The first has a NULL InQty, so its last cell is
    // empty.
    QCOMPARE(ListTexts(grid), (QStringList{QStringLiteral("caption\t\t"),
                                           QStringLiteral("2024/05/01\t奶精, 大包\t"),
                                           QStringLiteral("2024/05/20\t奶精, 大包\t2.5")}));

    // An empty result leaves only the fixed row.
    QVERIFY(!load(QStringLiteral("SELECT BBDate FROM MATRPT WHERE MatName = 'none'"), &failed));
    // An empty result returns false but leaves failed false and raises no message.
    QVERIFY(!failed);
    QCOMPARE(grid.rows(), 1);
    QVERIFY(seam.messages().isEmpty());

    // A failing query is reported with the statement.
    const QString bad = QStringLiteral("SELECT Nothing FROM NoSuchTable");
    QVERIFY(!load(bad, &failed));
    QVERIFY(failed);
    QCOMPARE(grid.rows(), 1);
    QCOMPARE(seam.messages().size(), 1);
    // The message starts with the procedure name and the SQL text, separated by CRLF.
    QVERIFY(seam.messages().first().startsWith(QStringLiteral("處理程序: (FGLoad\r\npvSQL:") + bad + u')'));
}

void tst_periodsummary::badPeriod_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("bb");
    QTest::addColumn<QString>("sc");
    QTest::addColumn<QString>("notice");
    QTest::addColumn<int>("seconds");

    const QString format = QStringLiteral("日期格式不對");
    // Format and ordering notices stay 5 seconds; the no-count notices below stay 3.
    QTest::newRow("opening not a date") << "sqlite" << "2024/13/01" << "2024/05/31" << format << 5;
    QTest::newRow("opening empty") << "sqlite" << "" << "2024/05/31" << format << 5;
    QTest::newRow("count date not a date") << "sqlite" << "2024/05/01" << "五月底" << format << 5;
    QTest::newRow("opening after count date") << "sqlite" << "2024/06/01" << "2024/05/31"
                                              << QStringLiteral("期初日期不可大於盤點日期") << 5;
    for (const char *engine : {"sqlite", "postgresql"}) {
        QTest::addRow("%s: period without counts", engine)
            << engine << "2023/01/01" << "2023/01/31" << QStringLiteral("在指定的時間內，沒有庫存盤點記錄") << 3;
        // Equal dates pass the order check; no count lies inside that one day.
        QTest::addRow("%s: equal dates", engine)
            << engine << "2024/05/20" << "2024/05/20" << QStringLiteral("在指定的時間內，沒有庫存盤點記錄") << 3;
    }
}

void tst_periodsummary::badPeriod()
{
    QFETCH(QString, engine);
    QFETCH(QString, bb);
    QFETCH(QString, sc);
    QFETCH(QString, notice);
    QFETCH(int, seconds);
    TRV_ENGINE_READY(engine);

    openStore(engine, QStringLiteral("summary_bad"));
    ThreeCounts(*gConn);
    MainWindow main;
    // This leftover row shows that even a rejected period empties the main window's chain grid.
    main.fgCheckDate->setRows(1);  // a chain left from an earlier run
    ScriptedSeam seam;
    QString shown;
    int stays = 0;
    bool enabled = false;
    // The script runs while the notice is up, capturing its text, how long it stays and whether
    // the main window was enabled at that moment.
    seam.modalScripts.enqueue([&](QDialog &d) {
        auto &msg = dynamic_cast<frmMsg &>(d);
        shown = msg.txtMsg->toPlainText();
        stays = msg.seconds();
        enabled = main.window.isEnabled();
    });

    QVERIFY(!main.run(bb, sc));
    // Exactly one modal dialog appears, and the window is never disabled, neither during nor after
    // it.
    QCOMPARE(seam.events.size(), 1);
    QCOMPARE(seam.events.first().kind, QStringLiteral("modal"));
    QCOMPARE(shown, notice);
    QCOMPARE(stays, seconds);
    QVERIFY(enabled);
    QVERIFY(main.window.isEnabled());
    QVERIFY(main.panel.isEmpty());
    QCOMPARE(main.fgCheckDate->rows(), 0);
}

void tst_periodsummary::brokenChain_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("bb");
    QTest::addColumn<QString>("sc");
    QTest::addColumn<QString>("dropCount");  // count date of a count deleted first
    QTest::addColumn<QStringList>("list");
    QTest::addColumn<QString>("message");
    QTest::addColumn<Cells>("red");

    const QString head = QStringLiteral("期初日期(起)\t盤點日期(迄)");
    // The heading row followed by the three chained May counts; the April, 06/15 and A01 counts
    // never enter the list.
    const QStringList may = {head, QStringLiteral("2024/05/01\t2024/05/10"), QStringLiteral("2024/05/11\t2024/05/20"),
                             QStringLiteral("2024/05/20\t2024/05/31")};
    for (const char *engine : {"sqlite", "postgresql"}) {
        QTest::addRow("%s: no count starts on the opening date", engine)
            << engine << "2024/04/15" << "2024/05/31" << QString() << may
            << QStringLiteral("指定的期初日期並無記錄") << Cells{{1, 0}};
        QTest::addRow("%s: no count ends on the count date", engine)
            << engine << "2024/05/01" << "2024/06/10" << QString() << may
            << QStringLiteral("指定的盤點日期並無記錄") << Cells{{3, 1}};
        // Deleting the 05/20 count removes the middle link, so 05/10 is followed by a count
        // opening on 05/20.
        QTest::addRow("%s: a count missing in the chain", engine)
            << engine << "2024/05/01" << "2024/05/31" << "2024/05/20"
            << QStringList{head, QStringLiteral("2024/05/01\t2024/05/10"), QStringLiteral("2024/05/20\t2024/05/31")}
            << QStringLiteral("盤點記錄的日期一定要連續") << Cells{{1, 1}, {2, 0}};
    }
}

void tst_periodsummary::brokenChain()
{
    QFETCH(QString, engine);
    QFETCH(QString, bb);
    QFETCH(QString, sc);
    QFETCH(QString, dropCount);
    QFETCH(QStringList, list);
    QFETCH(QString, message);
    QFETCH(Cells, red);
    TRV_ENGINE_READY(engine);

    openStore(engine, QStringLiteral("summary_chain"));
    ThreeCounts(*gConn);
    if (!dropCount.isEmpty())
        gConn->execute(QStringLiteral("DELETE FROM MATRPT WHERE SCDate = ") + QuotDate(dropCount));
    MainWindow main;
    ScriptedSeam seam;
    QStringList shownList;
    Cells shownRed;
    QString shownMessage, caption;
    bool oneButton = false, listShown = false, enabled = false;
    // The script reads the list, its red cells, the message, the title and the buttons. It then
    // clicks the single OK button to close the dialog.
    seam.modalScripts.enqueue([&](QDialog &d) {
        auto &sure = dynamic_cast<frmSure &>(d);
        shownList = ListTexts(*sure.fgList);
        shownRed = RedCells(*sure.fgList);
        for (const auto &[r, c] : shownRed)
            QCOMPARE(sure.fgList->cellForeColor(r, c).name(), kRed);
        shownMessage = sure.elaMsg->text();
        caption = sure.windowTitle();
        oneButton = sure.cmdOK->isVisible() && !sure.cmdCancel->isVisible() && sure.cmdOK->text() == "確定";
        listShown = sure.elaList->isVisible() && sure.fgList->fixedRows() == 1;
        enabled = main.window.isEnabled();
        sure.cmdOK->click();
    });

    QVERIFY(!main.run(bb, sc));
    QCOMPARE(seam.events.size(), 1);
    // The event text is the dialog's class name, so exactly one frmSure was shown.
    QCOMPARE(seam.events.first().text, QStringLiteral("trv::frmSure"));
    QCOMPARE(shownMessage, message);
    QCOMPARE(caption, kAppTitle);
    QCOMPARE(shownList, list);
    QCOMPARE(shownRed, red);
    QVERIFY(oneButton);
    QVERIFY(listShown);
    QVERIFY(enabled);
    QVERIFY(main.window.isEnabled());
    QVERIFY(main.panel.isEmpty());
    // The chain stays in the main window's grid until the next run.
    QCOMPARE(main.fgCheckDate->rows(), list.size() - 1);
}

void tst_periodsummary::longChainScrollsToTheGap_data()
{
    EngineRows();
}

void tst_periodsummary::longChainScrollsToTheGap()
{
    QFETCH(QString, engine);
    TRV_ENGINE_READY(engine);

    openStore(engine, QStringLiteral("summary_year"));
    StoreSize size;
    // Ten materials over twelve monthly counts, with no movements or deliveries; only the chain
    // matters here.
    size.materials = 10;
    size.months = 12;
    size.movementsPerMonth = 0;
    size.deliveriesPerMonth = 0;
    size.lastCountDate = QDate(2024, 12, 31);
    GenerateStore(*gConn, size);
    // September's count begins a day late.
    gConn->execute(QStringLiteral("UPDATE MATRPT SET BBDate = ") + QuotDate(QStringLiteral("2024/09/02"))
                   + QStringLiteral(" WHERE SCDate = ") + QuotDate(QStringLiteral("2024/09/30")));

    MainWindow main;
    ScriptedSeam seam;
    int top = -1;
    Cells red;
    QRect gapCell, view;
    // topRow and the gap cell's rectangle are read while the list is on screen, to show it was
    // scrolled to the September gap.
    seam.modalScripts.enqueue([&](QDialog &d) {
        auto &sure = dynamic_cast<frmSure &>(d);
        top = sure.fgList->topRow();
        red = RedCells(*sure.fgList);
        gapCell = sure.fgList->cellRect(8, 1);
        view = sure.fgList->viewport()->rect();
    });
    QVERIFY(!main.run(QStringLiteral("2024/01/01"), QStringLiteral("2024/12/31")));
    // The main window's grid holds all twelve counts, one row each, with no heading row.
    QCOMPARE(main.fgCheckDate->rows(), 12);
    QCOMPARE(red, (Cells{{8, 1}, {9, 0}}));
    QCOMPARE(top, 8);
    QVERIFY(view.contains(gapCell));
}

void tst_periodsummary::summaryOfThreeCounts_data()
{
    EngineRows();
}

void tst_periodsummary::summaryOfThreeCounts()
{
    QFETCH(QString, engine);
    TRV_ENGINE_READY(engine);

    openStore(engine, QStringLiteral("summary_three"));
    ThreeCounts(*gConn);
    const QStringList rows = ThreeCountRows(engine);
    QCOMPARE(PeriodSummaryRows(*gConn, QStringLiteral("2024/05/01"), QStringLiteral("2024/05/31"),
                               SummaryMethod::PerMaterial),
             rows);

    MainWindow main;
    ScriptedSeam seam;
    const QString csv = m_root->dat() + QStringLiteral("/期間進銷存彙總表.csv");
    // This queued answer is used as the path in the save-file dialog that the CSV button opens.
    seam.fileAnswers.enqueue(csv);
    bool enabledWhileShown = true, saveButtons = false;
    QStringList source, pageOne;
    QString header, progId;
    int pages = 0;
    // Inside the preview, the script records the window state, the buttons, the table source and
    // page one, then clicks the CSV save button.
    seam.modalScripts.enqueue([&](QDialog &d) {
        auto &w = dynamic_cast<frmPrint &>(d);
        enabledWhileShown = main.window.isEnabled();
        saveButtons = w.cmdSaveDoc->isVisible() && w.cmdSaveXLS->isVisible();
        source = TableSourceLines(w);
        header = w.fvHeader;
        progId = w.fvProgID;
        pages = w.vsp->pageCount();
        pageOne = w.vsp->pageTexts(1);
        QTest::mouseClick(w.cmdSaveDoc, Qt::LeftButton);
    });

    QVERIFY(main.run(QStringLiteral("2024/05/01"), QStringLiteral("2024/05/31")));
    QVERIFY2(seam.messages().isEmpty(), qPrintable(seam.messages().join(u'\n')));
    QCOMPARE(main.panel, QStringList{QStringLiteral("開始列印，請稍候...")});
    // The main window is disabled while the preview is up and enabled again afterwards.
    QVERIFY(!enabledWhileShown);
    QVERIFY(main.window.isEnabled());
    QVERIFY(saveButtons);
    QCOMPARE(header, QStringLiteral("期間進銷存彙總表"));
    QCOMPARE(progId, QStringLiteral("TRV518(A)"));
    QCOMPARE(pages, 1);

    // Table source: title, period line, heading, one row per material; the
    // twelfth column stays empty.
    QStringList expected = {QStringLiteral("期間進銷存彙總表|||||||||||"),
                            QStringLiteral("列印期間:2024/05/01 - 2024/05/31|||||||||||"),
                            QStringLiteral("料號|物料名稱|期初量|入庫|轉入|轉出|損耗|銷售|庫存量|盤盈虧|訂貨|")};
    // Each material row with ';' turned into '|' gives twelve fields, the last one empty.
    for (const QString &r : rows)
        expected << QString(r).replace(u';', u'|');
    QCOMPARE(source, expected);

    // The page: the period line, the heading row, then the material rows.
    const qsizetype period = pageOne.indexOf(QStringLiteral("列印期間:2024/05/01 - 2024/05/31"));
    QVERIFY(period >= 0);
    // The eleven cells after the period line are the heading's cells; chopped(1) drops its last
    // character before the split.
    QCOMPARE(pageOne.mid(period + 1, 11), QStringView(kSummaryHeading).chopped(1).toString().split(u'|'));
    QStringList cells;
    for (const QString &r : rows)
        cells << r.chopped(1).split(u'|');
    // The sample's empty material number is removed, so the page cells line up with the texts
    // actually printed.
    cells.removeAll(QString());  // empty cells put no text on the page
    QCOMPARE(pageOne.mid(period + 12, cells.size()), cells);

    // The CSV: every line of the table source with its twelve fields.
    QStringList csvLines;
    // Fields that hold a comma or a double quote are quoted, with inner quotes doubled; each line
    // ends in CRLF. For example, kBean becomes "O'Neil ""特級"" 咖啡豆".
    for (const QString &line : expected) {
        QStringList fields;
        for (const QString &cell : line.split(u'|'))
            fields << (cell.contains(u',') || cell.contains(u'"')
                           ? u'"' + QString(cell).replace(QStringLiteral("\""), QStringLiteral("\"\"")) + u'"'
                           : cell);
        QCOMPARE(fields.size(), 12);
        csvLines << fields.join(u',') + QStringLiteral("\r\n");
    }
    // The saved file is compared byte for byte with the CP950 encoding of the expected text.
    QCOMPARE(ReadBytes(csv), EncodeCp950(csvLines.join(QString())));

    // A second run starts from a fresh document and table source.
    seam.modalScripts.enqueue([&](QDialog &d) { source = TableSourceLines(dynamic_cast<frmPrint &>(d)); });
    // Removing the lid leaves one material fewer, so a table source that had kept the old rows
    // would not shrink.
    gConn->execute(QStringLiteral("DELETE FROM MATRPT WHERE MatName = ") + QuotStr(kLid));
    QVERIFY(main.run(QStringLiteral("2024/05/01"), QStringLiteral("2024/05/31")));
    QCOMPARE(source.size(), expected.size() - 1);
}

void tst_periodsummary::failureEnablesTheWindowAgain_data()
{
    EngineRows();
}

void tst_periodsummary::failureEnablesTheWindowAgain()
{
    QFETCH(QString, engine);
    TRV_ENGINE_READY(engine);

    openStore(engine, QStringLiteral("summary_fail"));
    ThreeCounts(*gConn);
    // The chain checks pass; the material list then fails.
    gConn->execute(QStringLiteral("DROP TABLE MATLIST"));
    MainWindow main;
    ScriptedSeam seam;
    // The failure comes after the chain checks, so the start message has already been posted to
    // the panel.
    QVERIFY(!main.run(QStringLiteral("2024/05/01"), QStringLiteral("2024/05/31")));

    QCOMPARE(seam.messages().size(), 1);
    // The error names the procedure fmQM4471_cmdPrintRptA_Click.
    QVERIFY(seam.messages().first().startsWith(QStringLiteral("處理程序: (fmQM4471_cmdPrintRptA_Click)")));
    for (const SeamEvent &e : seam.events)
        QVERIFY2(e.kind != QLatin1String("modal"), "nothing is shown after an error");
    QVERIFY(main.window.isEnabled());
    QCOMPARE(main.panel, QStringList{QStringLiteral("開始列印，請稍候...")});
}

void tst_periodsummary::setBasedMatchesOneByOne_data()
{
    EngineRows();
}

void tst_periodsummary::setBasedMatchesOneByOne()
{
    QFETCH(QString, engine);
    TRV_ENGINE_READY(engine);

    openStore(engine, QStringLiteral("summary_sets"));
    StoreSize size;
    size.materials = 120;
    size.months = 12;
    size.movementsPerMonth = 2;
    size.deliveriesPerMonth = 3;
    size.lastCountDate = QDate(2024, 12, 31);
    GenerateStore(*gConn, size);
    // The generated store is the base; the rows added below are the awkward cases.
    Connection &c = *gConn;
    // What a real store also holds: a name with blanks around it (its
    // look-ups match the trimmed name), a material missing from MATLIST, one
    // listed twice under different numbers, names holding the table's
    // separators, missing quantities, rows without a name, and another
    // store's rows.
    const QString named = GeneratedMaterialName(3);
    AddCount(c, QStringLiteral("2024/06/01"), QStringLiteral("2024/06/30"),
             {{QStringLiteral("  ") + named + QStringLiteral(" "), QStringLiteral("1, 2, 3, 4, 5, 6, 7, 8, 9")},
              {QStringLiteral("只在盤點表"), QStringLiteral("NULL, 1.25, NULL, 0, 0, 0.5, NULL, -0.75, 2")},
              {QStringLiteral("A|B;C"), QStringLiteral("1, 1, 1, 1, 1, 1, 1, 1, 1")},
              {QString(), QStringLiteral("5, 5, 5, 5, 5, 5, 5, 5, 5")}});
    // AddCount writes an empty name as ''. This turns every such name into NULL, making the last
    // row truly nameless.
    c.execute(QStringLiteral("UPDATE MATRPT SET MatName = NULL WHERE MatName = ''"));
    // The A01 row spans the whole year, so including it would change every period's figures.
    AddCount(c, QStringLiteral("2024/01/01"), QStringLiteral("2024/12/31"),
             {{GeneratedMaterialName(0), QStringLiteral("9, 9, 9, 9, 9, 9, 9, 9, 9")}}, QStringLiteral("A01"));
    AddMaterial(c, QStringLiteral("雜項"), QStringLiteral("Z999"), GeneratedMaterialName(7));
    // '|' and ';' are the summary's own separators, so this name has to be printed with other
    // characters.
    AddMaterial(c, QStringLiteral("原料"), QStringLiteral("P|1"), QStringLiteral("A|B;C"));

    struct Period {
        QString bb, sc;
    };
    // The periods are the whole year, a spread of months, the single June count, and one starting
    // mid-June.
    const QList<Period> periods = {{"2024/01/01", "2024/12/31"}, {"2024/03/01", "2024/07/31"},
                                   {"2024/06/01", "2024/06/30"}, {"2024/06/15", "2024/12/31"}};
    for (const Period &p : periods) {
        const QStringList oneByOne = PeriodSummaryRows(c, p.bb, p.sc, SummaryMethod::PerMaterial);
        const QStringList setBased = PeriodSummaryRows(c, p.bb, p.sc, SummaryMethod::SetBased);
        QVERIFY2(!oneByOne.isEmpty(), qPrintable(p.bb));
        // Both methods must give the same rows in the same order for each period.
        QCOMPARE(setBased, oneByOne);
        for (const QString &row : setBased)
            QCOMPARE(row.count(u'|'), 10);
    }
    // Every counted material and the extra names, the doubly listed one twice.
    const QStringList year = PeriodSummaryRows(c, "2024/01/01", "2024/12/31", SummaryMethod::SetBased);
    QCOMPARE(year.size(), 96 + 5);
    // Not in MATLIST, so the number is empty and the NULL opening and count quantities show as 0.
    // The movements are the June count's own values.
    QVERIFY(year.contains(QStringLiteral("|只在盤點表|0|1.25|0|0|0|0.5|0|-0.75|2;")));
    // The separators come out as fullwidth ｜ and ；. Over the year, the opening and count
    // quantities are 0 because the June count is neither the chain's first nor its last. The ones
    // are summed movements.
    QVERIFY(year.contains(QStringLiteral("P｜1|A｜B；C|0|1|1|1|1|1|0|1|1;")));
    // The name with blanks is listed as stored and takes the trimmed name's figures.
    const QString trimmed = year.filter(u'|' + named + u'|').value(0);
    // Exactly one row shows the padded name. It matches the trimmed name's row except for the name
    // cell.
    QCOMPARE(year.filter(QStringLiteral("|  ") + named + QStringLiteral(" |")),
             QStringList{QString(trimmed).replace(u'|' + named + u'|', QStringLiteral("|  ") + named + QStringLiteral(" |"))});
}

TRV_REPORT_TEST_MAIN(tst_periodsummary)
#include "tst_periodsummary.moc"
