// Times the period summary over a year of monthly counts of 20,000 materials
// (a generated store of 25,000 materials, of which the "PM" ones are never
// counted): the set-based figures, the one-by-one look-ups they stand in
// for, and writing the whole report (document and table source) into a
// preview window. Checks that both ways give the same rows and prints the
// process's peak memory after each step, on SQLite and, when
// scripts/pg-start.sh has set TRV518_PG_*, on PostgreSQL.
//
//   bench_summary [materials] [months]
#include "BenchSupport.h"
#include "StoreGenerator.h"
#include "db/Connection.h"
#include "db/Schema.h"
#include "db/SqliteBackend.h"
#include "db/Dialect.h"
#include "dialogs/FlexGrid.h"
#include "base/UserSeam.h"
#include "reports/PeriodSummary.h"
#include "reports/PrintDoc.h"
#include "previews/frmPrint.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <sys/resource.h>

using namespace trv;
using namespace trv::bench;

namespace {

void Line(const char *engine, const char *step, qint64 nanos, const QString &note)
{
    std::printf("%-10s %-34s %9.2f s  peak %7.1f MiB  %s\n", engine, step, nanos / 1e9, PeakKiB() / 1024.0, qPrintable(note));
    std::fflush(stdout);
}

void Run(const char *engine, Connection &conn, const StoreSize &size)
{
    QElapsedTimer clock;
    clock.start();
    CreateStoreSchema(conn);
    SetDBType(&conn);
    GenerateStore(conn, size);
    const qint64 rows = conn.execute(QStringLiteral("SELECT count(*) FROM MATRPT")).value(0).toLongLong();
    Line(engine, "generate store", clock.nsecsElapsed(), QStringLiteral("%1 count rows").arg(rows));

    const QDate last = size.lastCountDate;
    const QString sc = last.toString(QStringLiteral("yyyy/MM/dd"));
    const QString from = QDate(last.year(), last.month(), 1).addMonths(-(size.months - 1)).toString(QStringLiteral("yyyy/MM/dd"));

    clock.restart();
    const QStringList fast = PeriodSummaryRows(conn, from, sc, SummaryMethod::SetBased);
    Line(engine, "figures, set-based", clock.nsecsElapsed(), QStringLiteral("%1 materials").arg(fast.size()));

    {
        frmPrint window;
        clock.restart();
        const QStringList again = PeriodSummaryRows(conn, from, sc, SummaryMethod::SetBased);
        window.ResetPage(12);
        window.fgList->changeModel([&](FlexGridModel &table) {
            ReportTarget target = window.target(table);
            WritePeriodSummary(target, from, sc, again);
        });
        Line(engine, "whole report (set-based)", clock.nsecsElapsed(),
             QStringLiteral("%1 pages, %2 table source rows").arg(window.vsp->pageCount()).arg(window.fgList->rows()));
    }

    clock.restart();
    const QStringList reference = PeriodSummaryRows(conn, from, sc, SummaryMethod::PerMaterial);
    Line(engine, "figures, one by one (reference)", clock.nsecsElapsed(),
         fast == reference ? QStringLiteral("same rows") : QStringLiteral("ROWS DIFFER"));
}

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ConsoleSeam seam;
    SetSeam(&seam);

    StoreSize size;
    size.materials = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 25000;
    size.months = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 12;
    size.movementsPerMonth = 0;  // the summary reads only the counts and the material master
    size.deliveriesPerMonth = 0;
    size.lastCountDate = QDate(2024, 12, 31);

    QTemporaryDir dir;
    {
        const QString file = dir.filePath(QStringLiteral("store.db"));
        CreateSQLiteFile(file);
        Connection lite;
        lite.setConnectionString(QStringLiteral("Provider=SQLite;Data Source=") + file);
        lite.setCommandTimeout(0);
        lite.open();
        Run("SQLite", lite, size);
    }

    if (test::PgServerRuns()) {
        const QString db = QStringLiteral("trv518_bench_summary");
        {
            const std::shared_ptr<Connection> pg = FreshPgDatabase(db);
            Run("PostgreSQL", *pg, size);
        }
        test::DropPgDatabase(db);
    } else {
        std::printf("PostgreSQL: not run (no TRV518_PG_PORT; see scripts/pg-start.sh)\n");
    }
    SetSeam(nullptr);
    return 0;
}
