// Times the count tab's import, variance review and blind sheet on a count
// grid of 20,000 materials (or the size given): the preview of a counts
// file of as many lines (names and numbers, a few unknown, duplicated and
// bad lines), applying it to the grid, the two filters and the order by
// difference with the variance figures, and the blind sheet laid out into
// pages with its page head. The material master's prices and categories
// are read from a SQLite store of the same size. Each step is the median of
// five runs after an untimed one; the targets are held at 20,000 materials
// and a missed one prints MISSED and exits 1.
//
//   bench_import [materials]
#include "BenchSupport.h"
#include "base/NumberForm.h"
#include "count/CountsImport.h"
#include "count/StockCount.h"
#include "count/Variance.h"
#include "db/Connection.h"
#include "db/Dialect.h"
#include "db/Schema.h"
#include "db/SqliteBackend.h"
#include "gridmodel/FlexGridModel.h"
#include "reports/BlindSheet.h"
#include "reports/StandardReport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace trv;
using namespace trv::bench;

namespace {

QString MatName(int i)
{
    static const char *const kinds[] = {"砂糖", "高筋麵粉", "冷凍蝦仁", "特級初榨橄欖油（一公升玻璃瓶裝）", "O'Neil 奶油"};
    return QString::fromUtf8(kinds[i % 5]) + QStringLiteral(" %1").arg(i, 5, 10, QLatin1Char('0'));
}

QString MatNo(int i)
{
    return QStringLiteral("M%1").arg(i, 5, 10, QLatin1Char('0'));
}

QString MatType(int i)
{
    static const char *const types[] = {"原料", "包材", "冷凍", "飲品"};
    return QString::fromUtf8(types[(i * 4) / 20000 % 4]);
}

// A calculated count grid: opening, purchases, transfers, scrap and
// deliveries, the book quantity in the counted column, no difference yet.
FlexGridModel Grid(int materials)
{
    FlexGridModel g;
    g.setRows(1);
    g.setFixedRows(1);
    g.setCols(kCountCols);
    g.setFixedCols(3);
    CountRows rows(static_cast<std::size_t>(materials));
    for (int i = 0; i < materials; ++i) {
        auto &c = rows[std::size_t(i)].cells;
        const double bb = i % 50, in = 10, sin = 1, sout = 2, scrap = 0.5, sale = i % 7;
        c[CountCol::BBDate] = QStringLiteral("2024/04/01");
        c[CountCol::MatNo] = MatNo(i);
        c[CountCol::MatName] = MatName(i);
        c[CountCol::BBQty] = PlainNum(bb);
        c[CountCol::InQty] = PlainNum(in);
        c[CountCol::SInQty] = PlainNum(sin);
        c[CountCol::SOutQty] = PlainNum(sout);
        c[CountCol::ScrapQty] = PlainNum(scrap);
        c[CountCol::SaleQty] = PlainNum(sale);
        c[CountCol::SCQty] = CalcNum(bb + in + sin - sout - scrap - sale);
        c[CountCol::AdjustQty] = QStringLiteral("0");
    }
    AddCountRows(g, rows);
    return g;
}

QString CsvQty(int i, const QString &who)
{
    QString line = who + u',' + PlainNum(i % 60 + (i % 4) * 0.25);
    if (i % 10 == 0)
        line += QStringLiteral(",12,A區");
    return line;
}

// A scanner's file of `materials` lines in UTF-8: every material once, by
// number on every third line, with a few remarks and order quantities;
// ten unknown materials, ten bad quantities, ten materials counted twice.
QByteArray CountsFile(int materials)
{
    QString text = QStringLiteral("物料,盤點數量,訂貨,備註\r\n");
    text.reserve(materials * 40);
    for (int i = 0; i < materials; ++i) {
        const QString who = i % 3 == 0 ? MatNo(i) : MatName(i);
        QString line;
        if (i % 2000 == 1)
            line = QStringLiteral("不存在的物料 %1,5").arg(i);
        else if (i % 2000 == 2)
            line = who + QStringLiteral(",12x");
        else if (i % 2000 == 3)
            line = MatName(i - 3) + QStringLiteral(",1");
        else
            line = CsvQty(i, who);
        text += line + QStringLiteral("\r\n");
    }
    return text.toUtf8();
}

void Fill(Connection &conn, int materials)
{
    conn.beginTrans();
    for (int i = 0; i < materials; ++i)
        conn.execute(QStringLiteral("INSERT INTO MATLIST (MatType, MatNo, MatName, MatPrice) VALUES ('%1', '%2', '%3', %4)")
                         .arg(MatType(i), MatNo(i), MatName(i).replace(u'\'', QStringLiteral("''")))
                         .arg(1 + i % 97));
    conn.commitTrans();
}

// The median of five timed runs after an untimed one, in milliseconds.
double Median(const std::function<void()> &prepare, const std::function<void()> &step)
{
    std::vector<double> times;
    for (int k = 0; k < 6; ++k) {
        prepare();
        QElapsedTimer t;
        t.start();
        step();
        if (k > 0)
            times.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

bool g_missed = false;

// One step's line; a target of 0 means none.
void Line(const char *what, int n, double ms, double targetMs, bool held)
{
    if (targetMs <= 0) {
        std::printf("%-46s %7d %10.1f ms\n", what, n, ms);
        return;
    }
    const bool missed = held && ms > targetMs;
    g_missed = g_missed || missed;
    std::printf("%-46s %7d %10.1f ms   target %6.0f ms%s\n", what, n, ms, targetMs,
                missed ? "   MISSED" : (held ? "" : "   (held at 20,000 only)"));
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ConsoleSeam seam;
    SetSeam(&seam);
    const int n = argc > 1 ? std::max(10, QString::fromLocal8Bit(argv[1]).toInt()) : 20000;
    const bool held = n >= 20000;

    QTemporaryDir dir;
    const QString storeFile = dir.filePath(QStringLiteral("store.db"));
    CreateSQLiteFile(storeFile);
    auto conn = std::make_shared<Connection>();
    conn->setConnectionString(QStringLiteral("Provider=SQLite;Data Source=") + storeFile);
    conn->open();
    SetDBType(conn.get());
    CreateStoreSchema(*conn);
    Fill(*conn, n);

    std::printf("%-46s %7s %13s\n", "step (median of 5)", "rows", "time");
    const FlexGridModel calculated = Grid(n);
    const QByteArray file = CountsFile(n);

    CountsImportPreview preview;
    const double previewMs = Median([] {}, [&] { preview = PreviewCountsImport(file, calculated); });
    Line("import preview of the counts file", n, previewMs, 500, held);
    std::printf("%-46s %7lld changes, %lld unknown, %lld refused, %lld duplicates\n", "", qlonglong(preview.changes.size()),
                qlonglong(preview.unknown.size()), qlonglong(preview.refused.size()),
                qlonglong(preview.duplicateLines.size()));

    FlexGridModel grid;
    CountsImportApplied applied;
    const double applyMs = Median([&] { grid = calculated; }, [&] { applied = ApplyCountsImport(grid, preview); });
    if (!applied.ok) {
        std::printf("apply refused: %s\n", qPrintable(applied.reason));
        return 1;
    }
    Line("apply the preview (cells and differences)", n, applyMs, 200, held);
    std::printf("%-46s %7lld cells changed\n", "", qlonglong(applied.cells.size()));

    QSet<int> counted;
    for (const ImportChange &c : preview.changes)
        counted.insert(c.row);
    QList<int> differing, uncounted, ordered;
    const double filterMs = Median([] {}, [&] {
        differing = RowsWithDifference(grid);
        uncounted = UncountedRows(grid, counted);
        ordered = RowsByDifference(grid);
    });
    Line("filters and order by difference", n, filterMs, 100, held);
    std::printf("%-46s %7lld differ, %lld not counted\n", "", qlonglong(differing.size()), qlonglong(uncounted.size()));

    QHash<QString, double> prices;
    const double pricesMs = Median([] {}, [&] { prices = ReadMatPrices(*conn); });
    Line("read the list prices (SQLite)", n, pricesMs, 0, false);
    VarianceFigures figures;
    const double figuresMs = Median([] {}, [&] { figures = ComputeVariance(grid, counted, prices); });
    Line("variance figures and highlighted rows", n, figuresMs, 0, held);
    std::printf("%-46s surplus %s (%s), shortage %s (%s), %lld highlighted\n", "", qPrintable(CalcNum(figures.surplusQty)),
                qPrintable(GroupedInt(figures.surplusValue)), qPrintable(CalcNum(figures.shortageQty)),
                qPrintable(GroupedInt(figures.shortageValue)), qlonglong(figures.highlighted.size()));

    QHash<QString, QString> types;
    const double typesMs = Median([] {}, [&] { types = ReadMatTypes(*conn); });
    Line("read the categories (SQLite)", n, typesMs, 0, false);
    int pages = 0;
    const double sheetMs = Median([] {}, [&] {
        StandardReport report;
        report.header = kBlindSheetTitle;
        report.progID = kBlindSheetProgID;
        WriteBlindSheet(report.vsp, BlindSheetRows(calculated, types), QStringLiteral("2024/04/01"),
                        QStringLiteral("2024/04/30"));
        pages = report.vsp.pageCount();
    });
    Line("blind sheet laid out with its page head", n, sheetMs, 500, held);
    std::printf("%-46s %7d pages\n", "", pages);
    std::printf("peak memory %ld MiB\n", PeakKiB() / 1024);
    conn->close();
    return g_missed ? 1 : 0;
}
