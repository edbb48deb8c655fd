// Writes the daily data file of a busy day: about 200,000 rows spread over
// the day's tables (orders, checks, invoices, counts, movements, card and
// ticket logs, points, shifts). Prints the rows written per second and the
// process's peak memory before and after writing, on SQLite and, when
// scripts/pg-start.sh has set TRV518_PG_*, on PostgreSQL.
//
//   bench_dailyfile [rows]
#include "BenchSupport.h"
#include "BusyDay.h"
#include "suite/Params.h"
#include "dailyfile/DailyFile.h"
#include "db/Connection.h"
#include "db/Schema.h"
#include "db/SqliteBackend.h"
#include "db/Dialect.h"
#include "base/UserSeam.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <sys/resource.h>

using namespace trv;
using namespace trv::bench;

namespace {


// Processor seconds of this process, steadier than the clock on a busy machine.
double CpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void Run(const char *engine, const std::shared_ptr<Connection> &conn, int rows, const QString &folder)
{
    QElapsedTimer clock;
    clock.start();
    CreateStoreSchema(*conn);
    const int filled = FillDay(*conn, rows);
    const qint64 fillMs = clock.elapsed();

    gConn = conn;
    SetDBType(conn.get());
    gStoreID = QStringLiteral("A01");
    const QString path = folder + QStringLiteral("/DD20240131_A01.TXT");
    const long before = PeakKiB();
    const double cpuBefore = CpuSeconds();
    clock.restart();
    const bool ok = DailTXNbackup(kBusyDay, path);
    const qint64 nanos = clock.nsecsElapsed();
    const double cpu = CpuSeconds() - cpuBefore;
    const long after = PeakKiB();
    gConn.reset();

    std::printf("%-10s %8d rows  fill %5.1f s  write %6.2f s (cpu %6.2f s)  %7.0f rows/s (%7.0f per cpu s)  "
                "%5.1f MiB file  peak memory %5.1f -> %5.1f MiB%s\n",
                engine, filled, fillMs / 1e3, nanos / 1e9, cpu, filled / (nanos / 1e9), filled / cpu,
                QFileInfo(path).size() / 1048576.0, before / 1024.0, after / 1024.0, ok ? "" : "  (FAILED)");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ConsoleSeam seam;
    SetSeam(&seam);
    const int rows = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 200000;

    QTemporaryDir dir;
    {
        const QString file = dir.filePath(QStringLiteral("store.db"));
        CreateSQLiteFile(file);
        auto lite = std::make_shared<Connection>();
        lite->setConnectionString(QStringLiteral("Provider=SQLite;Data Source=") + file);
        lite->open();
        Run("SQLite", lite, rows, dir.path());
    }

    if (test::PgServerRuns()) {
        const QString db = QStringLiteral("trv518_bench_dailyfile");
        {
            const std::shared_ptr<Connection> pg = FreshPgDatabase(db);
            Run("PostgreSQL", pg, rows, dir.path());
        }
        test::DropPgDatabase(db);
    } else {
        std::printf("PostgreSQL: not run (no TRV518_PG_PORT; see scripts/pg-start.sh)\n");
    }
    SetSeam(nullptr);
    return 0;
}
