// Times the print engine with a count-sized report: laying out a table of
// 20,000 rows in the count sheet's twelve columns (the row-by-row idiom the
// reports use), decorating every page, painting one preview page and
// writing the first pages as PDF. Prints one line per step.
#include "reports/PageRender.h"
#include "reports/PrintDoc.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <cstdio>

using namespace trv;

namespace {

// Every timed step of the main report works on this many generated rows.
constexpr int kRows = 20000;

// Twelve '#'-separated fields, one per column, closed by ';', the same separators that
// setTableSep("#;") gives both documents.
const QString kFormat = QStringLiteral("<900#<2100#>900#>700#>700#>700#>700#>900#>900#^1000#>700#>700;");
const QString kHeading = QStringLiteral("料號#物料名稱#期初量#入庫#轉入#-轉出#-損耗#-銷售#庫存量#備註說明#盤盈虧#訂貨;");

// Builds one data row of twelve cells joined by '#' and closed by ';'. Column 0 is a zero-padded
// code, so r=42 gives "M00042". Column 9 holds text only on every seventh row. The other columns
// are numbers, and odd columns get ".5": for r=1, c=2 gives 59 and c=3 gives "70.5".
QString Row(int r)
{
    QStringList cells;
    cells << QStringLiteral("M%1").arg(r, 5, 10, QLatin1Char('0')) << QStringLiteral("物料名稱%1").arg(r);
    for (int c = 2; c < 12; ++c) {
        if (c == 9)
            cells << (r % 7 == 0 ? QStringLiteral("請補貨") : QString());
        else
            cells << QString::number((r * 37 + c * 11) % 1000) + (c % 2 ? QStringLiteral(".5") : QString());
    }
    return cells.join(u'#') + u';';
}

void Line(const char *step, long long count, qint64 nanos)
{
    // Nanoseconds are divided by 1e6 to print milliseconds. The flush shows each step as soon as
    // it finishes.
    std::printf("%-40s %8lld %10.1f ms\n", step, count, nanos / 1e6);
    std::fflush(stdout);
}

// The program's font aliases, found beside the build tree.
void UseProjectFonts(const char *argv0)
{
    // A fontconfig file already set in the environment is left as it is. Otherwise the first
    // existing candidate, two levels up and then one level up from the executable, is used.
    if (qEnvironmentVariableIsSet("FONTCONFIG_FILE"))
        return;
    const QString exe = QFileInfo(QString::fromLocal8Bit(argv0)).absolutePath();
    for (const QString &c : {exe + QStringLiteral("/../../fonts/fonts.conf"), exe + QStringLiteral("/../fonts/fonts.conf")})
        if (QFileInfo::exists(c)) {
            qputenv("FONTCONFIG_FILE", QFileInfo(c).absoluteFilePath().toLocal8Bit());
            return;
        }
}

} // namespace

int main(int argc, char *argv[])
{
    UseProjectFonts(argv[0]);
    // Without a chosen platform, the offscreen one lets the run work with no display.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    std::printf("%-40s %8s %13s\n", "step", "count", "time");
    PrintDoc doc;
    doc.setMarginTop(1200);
    doc.setMarginBottom(1000);
    doc.setFontName(QStringLiteral("標楷體"));
    doc.setTableSep(QStringLiteral("#;"));

    QStringList rows;
    rows.reserve(kRows);
    for (int r = 0; r < kRows; ++r)
        rows << Row(r);

    // The 20,000 row strings are built before the timer starts, so the layout step measures only
    // the document's work.
    QElapsedTimer t;
    t.start();
    doc.startDoc();
    doc.setFontSize(8);
    doc.setTextAlign(TextAlign::CenterBottom);
    doc.addTable(kFormat, QString(), kHeading, QColor(), kShadeYellow, false);
    for (const QString &row : rows)
        doc.addTable(kFormat, kHeading, row, kShadeYellow, QColor(), true);
    doc.paragraph(QString());
    doc.paragraph(QStringLiteral("庫存金額: 1,234,567"));
    Line("lay out 20,000 table rows", kRows, t.nsecsElapsed());

    t.restart();
    // The page count is read before endDoc. The overlay loop that follows numbers pages from 1
    // through that count.
    const int pages = doc.pageCount();
    doc.endDoc();
    for (int p = 1; p <= pages; ++p) {
        doc.startOverlay(p);
        doc.setFontSize(8);
        // The page number sits 150 units below the point where the bottom margin begins.
        doc.setCurrentY(doc.pageHeight() - doc.marginBottom() + 150);
        doc.setTextAlign(TextAlign::RightBottom);
        doc.text(QStringLiteral("頁次:%1/%2").arg(p).arg(pages));
        doc.endOverlay();
    }
    Line("decorate pages", pages, t.nsecsElapsed());

    size_t items = 0;
    for (int p = 1; p <= pages; ++p)
        items += doc.page(p).items.size();
    std::printf("%-40s %8zu\n", "items on all pages", items);

    t.restart();
    QImage screen(800, 1130, QImage::Format_RGB32);
    {
        // The painter lives inside this block, so it finishes and is destroyed before the elapsed
        // time is read.
        QPainter painter(&screen);
        painter.fillRect(screen.rect(), Qt::white);
        // The same factor on both axes maps the page width to the image's 800 pixels and keeps the
        // page's proportions.
        painter.scale(800.0 / doc.page(1).width, 800.0 / doc.page(1).width);
        RenderPage(painter, doc, pages / 2);
    }
    Line("paint one preview page", 1, t.nsecsElapsed());

    QTemporaryDir dir;
    // The PDF is written from a separate document of the first 1,000 rows. The timer restarts
    // after endDoc, so only SavePdf is timed.
    PrintDoc first;
    first.setFontName(QStringLiteral("標楷體"));
    first.setTableSep(QStringLiteral("#;"));
    first.startDoc();
    first.setFontSize(8);
    first.setTextAlign(TextAlign::CenterBottom);
    first.addTable(kFormat, QString(), kHeading, QColor(), kShadeYellow, false);
    for (int r = 0; r < 1000; ++r)
        first.addTable(kFormat, kHeading, rows[r], kShadeYellow, QColor(), true);
    first.endDoc();
    t.restart();
    SavePdf(first, dir.filePath(QStringLiteral("bench.pdf")), QStringLiteral("bench"));
    // The count printed here is the PDF's page count, not its row count.
    Line("write PDF of 1,000 rows", first.pageCount(), t.nsecsElapsed());
    return 0;
}
