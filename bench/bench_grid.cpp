// Times the grid with a count-sized load: filling 20,000 rows of 14 columns,
// scrolling through them with painting, fitting the widths and writing the
// comma-separated text. Prints one line per step.
#include "dialogs/FlexGrid.h"
#include "gridmodel/GridCsv.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTextStream>

#include <algorithm>
#include <cstdio>

using namespace trv;

namespace {

constexpr int kRows = 20000;
constexpr int kCols = 14;

// Column 0 is the date, 1 the number and 2 the name, and column 10 has a remark on every seventh
// row. The rest are numbers with .5 on odd columns: r = 1, c = 3 gives (37 + 33) % 1000, so
// "70.5".
QString Cell(int r, int c)
{
    switch (c) {
    case 0: return QStringLiteral("2024/05/01");
    case 1: return QStringLiteral("M%1").arg(r, 5, 10, QLatin1Char('0'));
    case 2: return QStringLiteral("物料名稱%1").arg(r);
    case 10: return r % 7 == 0 ? QStringLiteral("請補貨(%1)").arg(r % 50) : QString();
    default: return QString::number((r * 37 + c * 11) % 1000) + (c % 2 ? QStringLiteral(".5") : QString());
    }
}

// One row's cells joined by tabs, the form addItem takes.
QString Line(int r)
{
    QStringList cells;
    for (int c = 0; c < kCols; ++c)
        cells << Cell(r, c);
    return cells.join(u'\t');
}

void Setup(FlexGrid &g)
{
    // Each fill starts again from just the header row, with redraw off and column 0 hidden.
    g.setRedraw(false);
    g.setRows(1);
    g.setCols(kCols);
    g.setFixedRows(1);
    g.setFixedCols(3);
    g.setColHidden(0, true);
}

struct Report {
    void line(const char *step, long long count, qint64 nanos)
    {
        const double ms = nanos / 1e6;
        // Microseconds per item is nanos / 1,000 / count, or 0 when count is 0.
        std::printf("%-34s %10lld %12.1f %14.2f\n", step, count, ms, count ? nanos / 1e3 / count : 0.0);
        std::fflush(stdout);
    }
};

} // namespace

int main(int argc, char *argv[])
{
    // Offscreen only when there is no display and no platform was chosen.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Report report;
    QElapsedTimer t;

    std::printf("%-34s %10s %12s %14s\n", "step", "count", "total ms", "us per item");

    FlexGrid g;
    g.resize(1200, 800);
    // Shown and settled first, so later repaints really paint.
    g.show();
    QApplication::processEvents();

    // Filling cell by cell, as a calculation writes its results.
    Setup(g);
    t.start();
    // All rows are made at once before the cells are written.
    g.setRows(kRows + 1);
    for (int r = 1; r <= kRows; ++r)
        for (int c = 0; c < kCols; ++c)
            g.setTextMatrix(r, c, Cell(r, c));
    // Turning redraw back on and processing events is inside the timing, so the deferred paint is
    // counted.
    g.setRedraw(true);
    QApplication::processEvents();
    report.line("fill by cell, redraw off", static_cast<long long>(kRows) * kCols, t.nsecsElapsed());

    // Filling by lines, as the result loaders do.
    QStringList lines;
    lines.reserve(kRows);
    for (int r = 1; r <= kRows; ++r)
        lines << Line(r);
    Setup(g);
    t.start();
    for (const QString &l : lines)
        g.addItem(l);
    g.setRedraw(true);
    QApplication::processEvents();
    report.line("addItem, redraw off", kRows, t.nsecsElapsed());

    Setup(g);
    // With redraw on, each addItem can update the view, and that cost is timed.
    g.setRedraw(true);
    t.start();
    for (const QString &l : lines)
        g.addItem(l);
    QApplication::processEvents();
    report.line("addItem, redraw on", kRows, t.nsecsElapsed());

    // Scrolling through page by page, painting every page.
    const int maxTop = g.verticalScrollBar()->maximum();
    // At least 1, so the loop always moves forward even when the page step is 0.
    const int page = std::max(1, g.verticalScrollBar()->pageStep());
    long long pages = 0;
    qint64 worst = 0;
    t.start();
    for (int top = g.fixedRows(); top <= maxTop; top += page) {
        QElapsedTimer one;
        one.start();
        g.setTopRow(top);
        // repaint() paints at once, so each step's time includes its paint.
        g.viewport()->repaint();
        worst = std::max(worst, one.nsecsElapsed());
        ++pages;
    }
    report.line("scroll by page with paint", pages, t.nsecsElapsed());
    report.line("  slowest page", 1, worst);

    // Row by row, as the scroll buttons move it.
    t.start();
    const int steps = 2000;
    g.setTopRow(g.fixedRows());
    for (int i = 0; i < steps; ++i) {
        g.setTopRow(g.topRow() + 1);
        g.viewport()->repaint();
    }
    report.line("scroll by row with paint", steps, t.nsecsElapsed());

    // The last rows, reached from the keyboard.
    t.start();
    // Selects a cell in the first data row, then jumps the view to the scroll bar's maximum.
    g.select(g.fixedRows(), 3);
    g.setTopRow(maxTop);
    g.viewport()->repaint();
    report.line("jump to the end with paint", 1, t.nsecsElapsed());

    t.start();
    g.autoSize(0, kCols - 1);
    report.line("autoSize 14 columns", static_cast<long long>(kRows) * kCols, t.nsecsElapsed());

    t.start();
    // Built from the grid's model, not its widget.
    const QByteArray csv = GridCsvBytes(g.model());
    report.line("comma-separated text (bytes)", csv.size(), t.nsecsElapsed());
    return 0;
}
