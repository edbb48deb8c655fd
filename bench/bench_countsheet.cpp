// Prints the count sheet and the order form of stored counts of 5,000,
// 10,000 and 20,000 rows, as the print buttons do: the query, one material
// look-up per row, the layout into pages and the page head and foot, then
// painting the first page as the preview shows it. Prints the time of each
// step and the memory the open report holds, on SQLite and, when
// scripts/pg-start.sh has set TRV518_PG_*, on PostgreSQL.
//
//   bench_countsheet [rows]
#include "BenchSupport.h"
#include "config/Globals.h"
#include "db/Connection.h"
#include "db/Schema.h"
#include "db/SqliteBackend.h"
#include "db/Dialect.h"
#include "base/UserSeam.h"
#include "reports/CountSheet.h"
#include "reports/OrderForm.h"
#include "reports/PageRender.h"
#include "reports/PrintDoc.h"
#include "previews/frmPrint.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <cstdio>
#include <malloc.h>
#include <unistd.h>

using namespace trv;
using namespace trv::bench;

namespace {

// Resident memory of the process now, in KiB.
long ResidentKiB()
{
    // Returns freed heap to the system first, so the figure shows memory still held, not allocator
    // free lists.
    malloc_trim(0);
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> parts = f.readAll().split(' ');
    // The second field of statm is resident pages; with 4,096-byte pages each counts 4 KiB. An
    // unreadable file or a missing field gives 0.
    return parts.size() > 1 ? parts[1].toLong() * (sysconf(_SC_PAGESIZE) / 1024) : 0;
}

QString Q(const QString &s)
{
    return u'\'' + QString(s).replace(u'\'', QStringLiteral("''")) + u'\'';
}

// Material i: Chinese names of different lengths, some with apostrophes.
QString MatName(int i)
{
    // Five kinds in turn plus the zero-padded index, so i = 7 gives "冷凍蝦仁 00007". Names repeat per
    // index, so each count row below matches a material.
    static const char *const kinds[] = {"砂糖", "高筋麵粉", "冷凍蝦仁", "特級初榨橄欖油（一公升玻璃瓶裝）", "O'Neil 奶油"};
    return QString::fromUtf8(kinds[i % 5]) + QStringLiteral(" %1").arg(i, 5, 10, QLatin1Char('0'));
}

// Writes `materials` MATLIST rows, then each count's MATRPT rows, all in one transaction. Every
// third material (i % 3 == 0) is 包材 and prices run from 1 to 97. Count row i is named MatName(i),
// so it finds its material as long as rows never exceed materials.
void Fill(Connection &conn, int materials, const QList<QPair<QString, int>> &counts)
{
    conn.beginTrans();
    for (int i = 0; i < materials; ++i)
        conn.execute(QStringLiteral("INSERT INTO MATLIST (MatType, MatNo, MatName, MatPrice) VALUES ('%1', 'M%2', %3, %4)")
                         .arg(i % 3 ? QStringLiteral("原料") : QStringLiteral("包材"))
                         .arg(i, 5, 10, QLatin1Char('0'))
                         .arg(Q(MatName(i)))
                         .arg(1 + i % 97));
    // SCQty is BBQty + 10 + 1 - 2 - 0.5 - SaleQty, written as i % 50 + 8.5 - i % 7. AdjustQty is
    // -1 on every fourth row, there is a remark on every eleventh, and Price is 12.5 on even rows.
    for (const auto &[date, rows] : counts)
        for (int i = 0; i < rows; ++i)
            conn.execute(QStringLiteral("INSERT INTO MATRPT (StoreID, SCDate, SCFlag, BBDate, MatName, BBQty, InQty, SInQty,"
                                        " SOutQty, ScrapQty, SaleQty, SCQty, AdjustQty, SOQty, Remark, Price) VALUES"
                                        " ('TRV', '%1 00:00:00', 'D', '2024/01/01 00:00:00', %2, %3, 10, 1, 2, 0.5, %4,"
                                        " %5, %6, %7, %8, %9)")
                             .arg(date, Q(MatName(i)))
                             .arg(i % 50)
                             .arg(i % 7)
                             .arg(i % 50 + 8.5 - i % 7)
                             .arg(i % 4 ? QStringLiteral("0") : QStringLiteral("-1"))
                             .arg(i % 5)
                             .arg(i % 11 ? QStringLiteral("NULL") : QStringLiteral("'請補貨(12)'"))
                             .arg(i % 2 ? QStringLiteral("0") : QStringLiteral("12.5")));
    conn.commitTrans();
}

// A negative kib leaves off the memory columns; B/row is kib * 1024 / rows, or 0 when rows is 0.
void Line(const char *engine, const char *step, int rows, double ms, long kib = -1)
{
    if (kib >= 0)
        std::printf("%-11s %-38s %7d %9.1f ms %9ld KiB %7.0f B/row\n", engine, step, rows, ms, kib,
                    rows ? kib * 1024.0 / rows : 0.0);
    else
        std::printf("%-11s %-38s %7d %9.1f ms\n", engine, step, rows, ms);
    // Flushed so each line shows as its step ends, even when output is piped.
    std::fflush(stdout);
}

// Paints page 1 as the preview does at its 80 % zoom.
void PaintFirstPage(const PrintDoc &doc)
{
    const PrintPage &page = doc.page(1);
    // 1,440 page units map to 96 pixels at 80 %, so a 14,400-unit-wide page paints 768 pixels
    // wide.
    const double scale = 0.8 * 96 / 1440.0;
    QImage screen(qRound(page.width * scale), qRound(page.height * scale), QImage::Format_RGB32);
    screen.fill(Qt::white);
    QPainter painter(&screen);
    painter.scale(scale, scale);
    // The image is thrown away; only the time to paint it counts.
    RenderPage(painter, doc, 1);
}

void Run(const char *engine, const std::shared_ptr<Connection> &conn, int rows)
{
    CreateStoreSchema(*conn);
    QList<QPair<QString, int>> counts;
    // Three counts of rows/4, rows/2 and rows, dated 2024/01/29, 30 and 31 from the list size at
    // each append; 20,000 gives 5,000, 10,000 and 20,000.
    for (int n : {rows / 4, rows / 2, rows})
        counts.append({QStringLiteral("2024/01/%1").arg(counts.size() + 29), n});
    QElapsedTimer t;
    t.start();
    Fill(*conn, rows, counts);
    Line(engine, "fill the store", rows, t.nsecsElapsed() / 1e6);
    // The report writers below run only after the global connection and its dialect are set.
    gConn = conn;
    SetDBType(conn.get());

    for (const auto &[date, n] : counts) {
        // Taken before the window exists, so held is the whole open report, and the reading after
        // delete is what stays behind.
        const long before = ResidentKiB();
        t.restart();
        frmPrint *win = new frmPrint();
        WriteCountSheet(*win->vsp, *conn, StockReportRequest(), date, QStringLiteral("2024/01/01"));
        const double laid = t.nsecsElapsed() / 1e6;
        PaintFirstPage(*win->vsp);
        const double total = t.nsecsElapsed() / 1e6;
        const long held = ResidentKiB() - before;
        Line(engine, "count sheet: query, lay out, decorate", n, laid);
        Line(engine, "count sheet: ... and paint page 1", n, total, held);
        std::printf("%-11s %-38s %7d pages\n", engine, "", win->vsp->pageCount());
        delete win;
        Line(engine, "count sheet closed", n, 0, ResidentKiB() - before);
    }

    // The database's share of the largest sheet: the count's rows; and, to
    // compare, what one material look-up statement per row would cost (the
    // sheet reads the material master once instead).
    const auto &[date, n] = counts.last();
    t.restart();
    QStringList names;
    Recordset rs = conn->execute(QStringLiteral(" SELECT  *  FROM MATRPT  Where SCDate = '%1'   And StoreID = 'TRV'"
                                                "   AND SCFlag = 'D'   Order By RNo ").arg(date));
    for (; !rs.eof(); rs.moveNext())
        names << rs.value(QStringLiteral("MatName")).toString();
    rs.close();
    Line(engine, "  of which: the count's rows", n, t.nsecsElapsed() / 1e6);
    t.restart();
    // Each look-up's recordset is closed at once, so only statement time adds up.
    for (const QString &name : names)
        conn->execute(QStringLiteral("Select * from matlist where matname = ") + Q(name)).close();
    Line(engine, "  one look-up per row would take", n, t.nsecsElapsed() / 1e6);

    // A bare PrintDoc, not a preview window, and it is never painted.
    PrintDoc receipt;
    t.restart();
    WriteReceiptSheet(receipt, *conn, StockReportRequest(), date, QStringLiteral("2024/01/01"));
    Line(engine, "receipt sheet: query and lay out", n, t.nsecsElapsed() / 1e6);

    t.restart();
    frmPrint *order = new frmPrint();
    WriteOrderForm(*order->vsp, *conn, QStringLiteral("TRV"), date);
    PaintFirstPage(*order->vsp);
    Line(engine, "order form: to page 1 painted", n, t.nsecsElapsed() / 1e6);
    delete order;
    // Drops the global reference, so leaving the caller's block releases the connection before the
    // PostgreSQL database is dropped.
    gConn.reset();
}

// The program's font aliases, found beside the build tree.
void UseProjectFonts(const char *argv0)
{
    // A fontconfig file the user already set wins.
    if (qEnvironmentVariableIsSet("FONTCONFIG_FILE"))
        return;
    const QString exe = QFileInfo(QString::fromLocal8Bit(argv0)).absolutePath();
    // Tries two folders above the executable's; the first that exists is used.
    for (const QString &c : {exe + QStringLiteral("/../../fonts/fonts.conf"), exe + QStringLiteral("/../fonts/fonts.conf")})
        if (QFileInfo::exists(c)) {
            qputenv("FONTCONFIG_FILE", QFileInfo(c).absoluteFilePath().toLocal8Bit());
            return;
        }
}

} // namespace

int main(int argc, char *argv[])
{
    // Both variables are set before the QApplication is built, which is when Qt reads them.
    UseProjectFonts(argv[0]);
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ConsoleSeam seam;
    SetSeam(&seam);
    gCustName = QStringLiteral("總部");
    // At least 4 so that rows / 4 is at least 1; a non-numeric argument reads as 0 and becomes 4.
    const int rows = argc > 1 ? std::max(4, QByteArray(argv[1]).toInt()) : 20000;

    QTemporaryDir dir;
    {
        const QString file = dir.filePath(QStringLiteral("store.db"));
        CreateSQLiteFile(file);
        auto lite = std::make_shared<Connection>();
        lite->setConnectionString(QStringLiteral("Provider=SQLite;Data Source=") + file);
        lite->open();
        Run("SQLite", lite, rows);
    }

    if (test::PgServerRuns()) {
        const QString db = QStringLiteral("trv518_bench_countsheet");
        {
            const std::shared_ptr<Connection> pg = FreshPgDatabase(db);
            Run("PostgreSQL", pg, rows);
        }
        // Dropped only after the block above has released pg.
        test::DropPgDatabase(db);
    } else {
        std::printf("PostgreSQL: not run (no TRV518_PG_PORT; see scripts/pg-start.sh)\n");
    }
    // Unset before seam goes out of scope.
    SetSeam(nullptr);
    return 0;
}
