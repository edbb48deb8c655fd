// Times a count on a generated store (20,000 materials, a year of movements
// and deliveries) on SQLite and, when TRV518_PG_PORT names a server, on
// PostgreSQL: the calculation by the set-based path, filling the count grid,
// the per-material path on a sample, and the commit of all rows against
// inserting row by row with autocommit. Prints one line per step.
//
//   bench_stockcount [materials] [reference sample] [sqlite|postgresql]
#include "StoreGenerator.h"
#include "db/Connection.h"
#include "db/ConnectionText.h"
#include "db/Literals.h"
#include "db/Schema.h"
#include "db/SqliteBackend.h"
#include "dialogs/FlexGrid.h"
#include "stocktake/StockCommit.h"
#include "stocktake/StockCount.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>
#include <ctime>

using namespace trv;

namespace {

// CPU time of this process: on a busy machine the wall time of the
// embedded engine's work says little, its CPU time says what it costs.
qint64 CpuNanos()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

qint64 gLastCpu = 0;

void Line(const char *engine, const char *step, long long count, qint64 nanos)
{
    std::printf("%-10s %-38s %8lld %12.1f %12.2f %10.1f\n", engine, step, count, nanos / 1e6,
                count ? nanos / 1e3 / count : 0.0, gLastCpu / 1e6);
    std::fflush(stdout);
}

template <class F>
qint64 Time(F &&f)
{
    QElapsedTimer t;
    const qint64 cpu = CpuNanos();
    t.start();
    f();
    const qint64 wall = t.nsecsElapsed();
    gLastCpu = CpuNanos() - cpu;
    return wall;
}

QString PgString(const QString &database)
{
    return QStringLiteral("Provider=PostgreSQL OLE DB Provider;Data Source=%1;Port=%2;Location=%3;User ID=%4;Password=%5")
        .arg(qEnvironmentVariable("TRV518_PG_HOST", QStringLiteral("127.0.0.1")), qEnvironmentVariable("TRV518_PG_PORT"),
             database, qEnvironmentVariable("TRV518_PG_USER", QStringLiteral("trv518")),
             qEnvironmentVariable("TRV518_PG_PASSWORD"));
}

void Run(const char *engine, Connection &conn, int materials, int sample)
{
    StoreSize size;
    size.materials = materials;
    size.months = 12;
    size.lastCountDate = QDate(2024, 12, 31);
    Line(engine, "generate store", materials, Time([&] { GenerateStore(conn, size); }));
    // The statistics a database keeps up by itself after a load like this.
    conn.execute(conn.isPostgreSQL() ? QStringLiteral("VACUUM ANALYZE") : QStringLiteral("ANALYZE"));

    const CountPeriod month{QStringLiteral("2024/12/01"), QStringLiteral("2024/12/31"), QString(), QStringLiteral("N")};
    const CountPeriod year{QStringLiteral("2024/01/01"), QStringLiteral("2024/12/31"), QString(), QStringLiteral("N")};
    CountRows rows;
    const qint64 calc = Time([&] { rows = CalculateCount(conn, month, CountPath::Fast); });
    Line(engine, "calculate a month (set-based)", qint64(rows.size()), calc);
    CountRows yearRows;
    Line(engine, "calculate a year (set-based)", qint64(rows.size()),
         Time([&] { yearRows = CalculateCount(conn, year, CountPath::Fast); }));

    // What the window does: rows into the grid, then the deliveries there.
    FlexGrid grid;
    grid.setCols(kCountCols);
    grid.setFixedRows(1);
    grid.setFixedCols(3);
    const qint64 window = Time([&] {
        grid.setRedraw(false);
        grid.setRows(1);
        CountRows built;
        BuildCountRows(conn, LoadMaterials(conn, QString()), month, built);
        AddCountRows(grid, built);
        CalcSaleQty(grid, conn, month.bb, month.sc, month.shiftMatRpt);
        grid.setRedraw(true);
    });
    Line(engine, "calculate a month into the grid", grid.rows() - 1, window);

    if (sample > 0) {
        // The per-material statements on the first materials of one category.
        std::vector<Material> some = LoadMaterials(conn, QStringLiteral("原料"));
        some.resize(std::min<size_t>(some.size(), size_t(sample)));
        CountRows ref;
        const qint64 t = Time([&] { BuildCountRows(conn, some, month, ref, CountPath::Reference); });
        Line(engine, "per-material statements (sample)", qint64(ref.size()), t);
        std::printf("%-10s %-38s %8lld %12.1f\n", engine, "  estimated for all rows", qint64(rows.size()),
                    t / 1e6 / ref.size() * rows.size() * 4 / 3);
    }

    // Commit of every row, in one transaction with multi-row inserts.
    FlexGrid countGrid;
    countGrid.setCols(kCountCols);
    countGrid.setFixedRows(1);
    countGrid.setRows(1);
    AddCountRows(countGrid, rows);
    std::vector<CountRecord> records = CountRecords(countGrid, month.sc);
    const qint64 commit = Time([&] { StoreCount(conn, records, month.sc, QString(), SaveMode::Batched); });
    Line(engine, "commit (one transaction, batches)", qint64(records.size()), commit);
    Line(engine, "commit again (replaces the rows)", qint64(records.size()),
         Time([&] { StoreCount(conn, records, month.sc, QString(), SaveMode::Batched); }));
    Line(engine, "commit row by row in one transaction", qint64(records.size()),
         Time([&] { StoreCount(conn, records, month.sc, QString(), SaveMode::PerRow); }));

    // Row by row with autocommit, as every insert on its own: a sample.
    const int n = std::min<int>(500, int(records.size()));
    conn.execute(MatRptDeleteSQL(QStringLiteral("2025/01/31"), QString()));
    const qint64 single = Time([&] {
        for (int i = 0; i < n; ++i) {
            CountRecord r = records[i];
            r.SCDate = QStringLiteral("2025/01/31");
            InsertMatRpt(conn, r);
        }
    });
    Line(engine, "autocommit insert + identity (sample)", n, single);
    const double perRow = double(single) / n;
    std::printf("%-10s %-38s %8lld %12.1f   batched is %.0fx faster\n", engine, "  estimated for all rows",
                qint64(records.size()), perRow * records.size() / 1e6, perRow * records.size() / double(commit));
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const int materials = argc > 1 ? std::atoi(argv[1]) : 20000;
    const int sample = argc > 2 ? std::atoi(argv[2]) : 1000;
    const QString only = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();
    std::printf("%-10s %-38s %8s %12s %12s %10s\n", "engine", "step", "rows", "ms", "us/row", "cpu ms");

    QTemporaryDir dir;
    if (only.isEmpty() || only == QLatin1String("sqlite")) {
        const QString file = dir.filePath(QStringLiteral("store.db"));
        CreateSQLiteFile(file);
        Connection lite;
        lite.setConnectionString(QStringLiteral("Provider=SQLite;Data Source=") + file);
        lite.setCommandTimeout(0);
        lite.open();
        CreateStoreSchema(lite);
        ApplyDialect(QStringLiteral("SQLITE"));
        Run("sqlite", lite, materials, sample);
    }
    if (!only.isEmpty() && only != QLatin1String("postgresql")) {
    } else if (!qEnvironmentVariable("TRV518_PG_PORT").isEmpty()) {
        const QString db = QStringLiteral("trv518_bench_stockcount");
        Connection admin;
        admin.setConnectionString(PgString(qEnvironmentVariable("TRV518_PG_DB", QStringLiteral("trv518"))));
        admin.open();
        admin.execute(QStringLiteral("DROP DATABASE IF EXISTS ") + db);
        admin.execute(QStringLiteral("CREATE DATABASE ") + db);
        {
            Connection pg;
            pg.setConnectionString(PgString(db));
            pg.setCommandTimeout(0);
            pg.open();
            CreateStoreSchema(pg);
            ApplyDialect(QStringLiteral("POSTGRE"));
            Run("postgresql", pg, materials, sample);
        }
        admin.execute(QStringLiteral("DROP DATABASE IF EXISTS ") + db);
    } else {
        std::printf("postgresql skipped: TRV518_PG_PORT is not set\n");
    }
    return 0;
}
