// The head-office benchmark: one run over generated store databases of the
// given sizes on SQLite and, when TRV518_PG_* name a server, PostgreSQL,
// side by side. For each size and engine it times the program's paths and
// the straightforward paths they replace, checks that both give the same
// results, and prints a table with the ratio to the reference, the peak
// memory of each step and the target it is held to:
//
//   calculation of one month   against four literal statements per material
//   commit of the whole count  against one autocommit insert plus identity
//                              query per row (a sample, scaled up)
//   reload of the stored count into the grid, the period summary over twelve
//   counts, the count sheet laid out, the daily data file of a busy day,
//   filling and scrolling the count grid, start-up to the main window shown
//
// the batch tool's calculation from process start to its CSV written
// against the floor (one plain SELECT of the month's movement and delivery
// rows through the same client library), keys and pages in the count grid
// of the window with 100,000 rows (event to painted frame); at one size the
// calculation once more without the stock tables' indexes (the reference on
// a sample of materials, scaled up); and on a store with years of history
// before the period the calculation against the same store without them.
// Last it prints each step's time at each size with the growth between
// sizes. It exits 1 when a figure misses its target or a result differs.
//
//   trv518_bench [--sizes 20000,100000] [--history 20000] [--years 10]
//                [--unindexed 20000] [--engines sqlite,postgresql] [--reps 3]
//                [--sample 12] [--keep FOLDER] [--quick]
//
// --keep keeps the generated stores in FOLDER (and the PostgreSQL databases)
// and uses them again on the next run. --quick is a short run on small
// stores (2,000 and 10,000 materials, history on 2,000, one run per step).
#include "BenchSupport.h"
#include "BusyDay.h"
#include "StoreGenerator.h"
#include "config/Globals.h"
#include "suite/Params.h"
#include "dailyfile/DailyFile.h"
#include "db/Connection.h"
#include "db/Dialect.h"
#include "db/Literals.h"
#include "db/Schema.h"
#include "db/SqliteBackend.h"
#include "dialogs/FlexGrid.h"
#include "reports/CountSheet.h"
#include "reports/PeriodSummary.h"
#include "reports/PrintDoc.h"
#include "previews/frmPrint.h"
#include "base/NumberForm.h"
#include "count/StockCommit.h"
#include "count/StockCount.h"
#include "mainwindow/fmTRV518.h"

#include "base/AppError.h"
#include "db/ConnectionString.h"
#include "gridmodel/FlexGridModel.h"
#include "gridmodel/GridCsv.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QKeyEvent>
#include <QScrollBar>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <ctime>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace trv;
using namespace trv::bench;

namespace {

// --- measuring ---------------------------------------------------------------

// Starts a new peak of resident memory (Linux keeps the high-water mark per
// process; writing 5 to clear_refs resets it).
void ResetPeak()
{
    const int fd = ::open("/proc/self/clear_refs", O_WRONLY);
    if (fd < 0)
        return;
    [[maybe_unused]] const ssize_t written = ::write(fd, "5", 1);
    ::close(fd);
}

// A line of /proc/self/status in MiB ("VmHWM:" the resident high-water
// mark since the last reset, "VmRSS:" the resident size now).
double StatusMiB(const char *key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (f.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : f.readAll().split('\n')) {
            if (line.startsWith(key))
                return line.mid(int(qstrlen(key))).trimmed().split(' ').value(0).toDouble() / 1024.0;
        }
    }
    return PeakKiB() / 1024.0;
}

double PeakMiB()
{
    return StatusMiB("VmHWM:");
}

struct Sample {
    double seconds = 0;
    double cpu = 0;   // processor seconds of this process
    double peak = 0;  // resident high-water mark during the step, MiB
    double rise = 0;  // how far the step took it above where it began
};

// Wall and processor time from one start.
class Clock {
public:
    Clock() { m_wall.start(); m_cpu = CpuNow(); }
    double wall() const { return m_wall.nsecsElapsed() / 1e9; }
    double cpu() const { return CpuNow() - m_cpu; }

private:
    static double CpuNow()
    {
        timespec ts{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
        return ts.tv_sec + ts.tv_nsec / 1e9;
    }
    QElapsedTimer m_wall;
    double m_cpu = 0;
};

// The median times of some runs and their highest peak.
Sample Median(const std::vector<Sample> &runs)
{
    std::vector<double> times, cpus;
    double peak = 0;
    for (const Sample &r : runs) {
        times.push_back(r.seconds);
        cpus.push_back(r.cpu);
        peak = std::max(peak, r.peak);
    }
    double rise = 0;
    for (const Sample &r : runs)
        rise = std::max(rise, r.rise);
    std::sort(times.begin(), times.end());
    std::sort(cpus.begin(), cpus.end());
    return {times[times.size() / 2], cpus[cpus.size() / 2], peak, rise};
}

// Runs `prepare` (not timed) and `step` (timed) once.
Sample MeasureOnce(const std::function<void()> &prepare, const std::function<void()> &step)
{
    if (prepare)
        prepare();
    ResetPeak();
    const double before = StatusMiB("VmRSS:");
    const Clock clock;
    step();
    const Sample s{clock.wall(), clock.cpu(), PeakMiB(), 0};
    return {s.seconds, s.cpu, s.peak, std::max(0.0, s.peak - before)};
}

// Runs `prepare` (not timed) and `step` (timed) `reps` times; gives the
// median time and the highest peak.
Sample Measure(int reps, const std::function<void()> &prepare, const std::function<void()> &step)
{
    std::vector<Sample> runs;
    for (int i = 0; i < reps; ++i)
        runs.push_back(MeasureOnce(prepare, step));
    return Median(runs);
}

// One line of the table: the program's figure on each engine, the
// reference's and what it is held to.
struct Figure {
    std::optional<Sample> fast;
    std::optional<double> reference;  // seconds
    double referenceCpu = 0;          // processor seconds
    bool estimated = false;           // reference scaled up from a sample
    bool isFloor = false;             // the reference is a floor to stay near, not a path to beat
    QString note;                     // e.g. "same rows" / "ROWS DIFFER"
    bool failed = false;              // results differ from the reference
};

struct Row {
    QString step;
    QString target;          // e.g. "≤ 1 s, ≥ 10×"
    double limit = 0;        // seconds, 0 for none
    double minRatio = 0;     // times faster than the reference, 0 for none
    double maxFloor = 0;     // times the floor at most, 0 for none
    std::map<QString, Figure> engines;
};

std::vector<Row> gRows;
bool gMissed = false;

// The resident memory no step may pass, MiB.
constexpr double kPeakLimit = 500;

Row &RowFor(const QString &step, const QString &target = QString(), double limit = 0, double minRatio = 0)
{
    for (Row &r : gRows) {
        if (r.step == step)
            return r;
    }
    gRows.push_back({step, target, limit, minRatio, 0, {}});
    return gRows.back();
}

// The tables of the sizes run, for the growth between them.
std::vector<std::pair<int, std::vector<Row>>> gTables;

void Tell(const QString &text)
{
    std::fprintf(stderr, "  %s\n", qPrintable(text));
    std::fflush(stderr);
}

// --- the store ---------------------------------------------------------------

const QDate kLastCount(2025, 12, 31);
const QString kMonthBB = QStringLiteral("2025/12/01");
const QString kMonthSC = QStringLiteral("2025/12/31");
const QString kYearBB = QStringLiteral("2025/01/01");
const QString kNewSC = QStringLiteral("2026/01/31");  // a count date with no count yet

// The name of the store of `materials` with `years` of history before its
// year of counts.
QString StoreName(int materials, int years)
{
    return years > 0 ? QStringLiteral("trv518_bench_%1_h%2").arg(materials).arg(years)
                     : QStringLiteral("trv518_bench_%1").arg(materials);
}

// The connection string of the store of `materials` on an engine (with
// `years` of history before its year); a fresh store is generated unless a
// kept one of that size is there.
QString PrepareStore(const QString &engine, int materials, const QString &folder, bool keep, int years = 0)
{
    const QString name = StoreName(materials, years);
    const QString mark = years > 0 ? QStringLiteral("%1/%2").arg(materials).arg(years) : QString::number(materials);
    QString cs;
    bool fresh = true;
    if (engine == QLatin1String("sqlite")) {
        const QString file = folder + u'/' + name + QStringLiteral(".db");
        cs = QStringLiteral("Provider=SQLite;Data Source=") + file;
        if (keep && QFileInfo::exists(file)) {
            fresh = false;
        } else {
            QFile::remove(file);
            CreateSQLiteFile(file);
        }
    } else {
        const bool exists = test::PgDatabaseExists(name);
        cs = test::PgDatabaseString(name);
        if (keep && exists) {
            fresh = false;
        } else {
            test::CreatePgDatabase(name);
        }
    }
    Connection c;
    c.setConnectionString(cs);
    c.setCommandTimeout(0);
    c.open();
    SetDBType(&c);
    if (!fresh) {
        // A kept store is used again only when it is complete.
        Recordset rs = c.execute(QStringLiteral("SELECT ParamValue FROM xxPARAM WHERE ParamID = 'BenchStore'"));
        fresh = rs.eof() || rs.value(0).toString() != mark;
        if (fresh) {
            c.close();
            return PrepareStore(engine, materials, folder, false, years);
        }
        return cs;
    }
    Tell(QStringLiteral("%1: generating a store of %2 materials%3")
             .arg(engine)
             .arg(materials)
             .arg(years > 0 ? QStringLiteral(" with %1 years of history").arg(years) : QString()));
    const Clock took;
    CreateStoreSchema(c);
    StoreSize size;
    size.materials = materials;
    size.stores = 30;
    size.lastCountDate = kLastCount;
    GenerateStore(c, size);
    if (years > 0)
        AddHistory(c, years);
    FillDay(c, 200000);
    c.execute(c.isPostgreSQL() ? QStringLiteral("VACUUM ANALYZE") : QStringLiteral("ANALYZE"));
    c.execute(QStringLiteral("INSERT INTO xxPARAM (ParamID, ParamValue) VALUES ('BenchStore', '%1')").arg(mark));
    Tell(QStringLiteral("%1: generated in %2 s").arg(engine).arg(took.wall(), 0, 'f', 0));
    return cs;
}

// --- the steps ---------------------------------------------------------------

const CountPeriod kMonth{kMonthBB, kMonthSC, QString(), QStringLiteral("N")};

// The calculation as the count window runs it: rows, then the grid, then the
// deliveries there.
void CalculateIntoGrid(Connection &conn, const std::vector<Material> &materials, FlexGrid &grid, CountPath path)
{
    grid.setRows(1);
    CountRows rows;
    BuildCountRows(conn, materials, kMonth, rows, path);
    grid.changeModel([&](FlexGridModel &cells) {
        AddCountRows(cells, rows);
        CalcSaleQty(cells, conn, kMonth.bb, kMonth.sc, kMonth.shiftMatRpt, path);
    });
}

FlexGrid &NewCountGrid(std::unique_ptr<FlexGrid> &holder)
{
    holder = std::make_unique<FlexGrid>();
    holder->setCols(kCountCols);
    holder->setFixedRows(1);
    holder->setFixedCols(3);
    holder->setRows(1);
    return *holder;
}

// The same cell text, numbers compared at the data's three decimals.
bool SameCell(const QString &x, const QString &y)
{
    return x == y || (IsNumeric(x) && IsNumeric(y) && std::fabs(ReadNum(x) - ReadNum(y)) < 0.0005);
}

// Cell for cell the same.
bool SameGrids(const FlexGrid &a, const FlexGrid &b, QString &difference)
{
    if (a.rows() != b.rows()) {
        difference = QStringLiteral("%1 rows against %2").arg(a.rows()).arg(b.rows());
        return false;
    }
    for (int r = 1; r < a.rows(); ++r) {
        for (int c = 0; c < kCountCols; ++c) {
            const QString x = a.textMatrix(r, c), y = b.textMatrix(r, c);
            if (SameCell(x, y))
                continue;
            difference = QStringLiteral("row %1 column %2: %3 against %4").arg(r).arg(c).arg(x, y);
            return false;
        }
    }
    return true;
}

void BenchCalculation(const QString &engine, Connection &conn, int reps, bool withIndexes, int sample)
{
    const QString suffix = withIndexes ? QString() : QStringLiteral(" (no indexes)");
    Row &row = RowFor(QStringLiteral("calculate a month") + suffix,
                      withIndexes ? QStringLiteral("≤ 1 s, ≥ 10×") : QStringLiteral("≥ 1000×"),
                      withIndexes ? 1.0 : 0, withIndexes ? 10 : 1000);
    Figure &f = row.engines[engine];
    std::unique_ptr<FlexGrid> fastGrid, refGrid;
    // Both paths start from a new, empty grid and read the materials.
    const auto fastPrepare = [&] { NewCountGrid(fastGrid); };
    const auto fastStep = [&] {
        CalculateIntoGrid(conn, LoadMaterials(conn, QString()), *fastGrid, CountPath::Fast);
    };
    if (withIndexes && sample <= 0) {
        // Each run of the program's path is followed by one of the
        // reference, so that what else the machine does weighs on both. The
        // program's run follows an untimed one, as repeated runs of its own
        // would (the reference's look-ups push the month out of the caches).
        // At least five pairs, so that the medians stand two runs that a
        // busy spell of the machine slows down.
        std::vector<Sample> fastRuns, refRuns;
        for (int i = 0; i < std::max(reps, 5); ++i) {
            const auto warm = [&] {
                refGrid.reset();
                fastPrepare();
                fastStep();
                fastPrepare();
            };
            fastRuns.push_back(MeasureOnce(warm, fastStep));
            refRuns.push_back(MeasureOnce([&] { NewCountGrid(refGrid); }, [&] {
                CalculateIntoGrid(conn, LoadMaterials(conn, QString()), *refGrid, CountPath::Reference);
            }));
        }
        f.fast = Median(fastRuns);
        const Sample ref = Median(refRuns);
        f.reference = ref.seconds;
        f.referenceCpu = ref.cpu;
        Tell(QStringLiteral("%1: calculation%2 %3 s").arg(engine, suffix).arg(f.fast->seconds, 0, 'f', 3));
        QString difference;
        f.failed = !SameGrids(*fastGrid, *refGrid, difference);
        f.note = f.failed ? QStringLiteral("DIFFERS: ") + difference : QStringLiteral("same cells");
    } else {
        f.fast = Measure(reps, fastPrepare, fastStep);
        Tell(QStringLiteral("%1: calculation%2 %3 s").arg(engine, suffix).arg(f.fast->seconds, 0, 'f', 3));
        // The reference on every n-th material, scaled up to all of them.
        const std::vector<Material> materials = LoadMaterials(conn, QString());
        std::vector<Material> some;
        const size_t step = std::max<size_t>(1, materials.size() / size_t(std::max(1, sample)));
        for (size_t i = 0; i < materials.size(); i += step)
            some.push_back(materials[i]);
        const Clock clock;
        CalculateIntoGrid(conn, some, NewCountGrid(refGrid), CountPath::Reference);
        const double scale = double(materials.size()) / double(some.size());
        f.reference = clock.wall() * scale;
        f.referenceCpu = clock.cpu() * scale;
        f.estimated = true;
        // The sampled rows against the same rows of the program's grid.
        bool same = true;
        QString difference;
        for (int r = 1; r < refGrid->rows() && same; ++r) {
            const int fr = 1 + int((r - 1) * step);
            for (int c = 0; c < kCountCols && same; ++c) {
                const QString x = refGrid->textMatrix(r, c), y = fastGrid->textMatrix(fr, c);
                if (!SameCell(x, y)) {
                    same = false;
                    difference = QStringLiteral("row %1 column %2: %3 against %4").arg(fr).arg(c).arg(y, x);
                }
            }
        }
        f.failed = !same;
        f.note = same ? QStringLiteral("same cells (%1 sampled)").arg(some.size()) : QStringLiteral("DIFFERS: ") + difference;
    }
}

std::vector<CountRecord> MonthRecords(Connection &conn, const QString &countDate)
{
    std::unique_ptr<FlexGrid> grid;
    CalculateIntoGrid(conn, LoadMaterials(conn, QString()), NewCountGrid(grid), CountPath::Fast);
    return CountRecords(grid->model(), countDate);
}

void BenchCommit(const QString &engine, Connection &conn, int reps)
{
    Row &row = RowFor(QStringLiteral("commit the count"), QStringLiteral("≤ 1 s, ≥ 20×"), 1.0, 20);
    Figure &f = row.engines[engine];
    std::vector<CountRecord> records = MonthRecords(conn, kNewSC);
    const QString clear = MatRptDeleteSQL(kNewSC, QString());
    f.fast = Measure(reps, [&] { conn.execute(clear); },
                     [&] { StoreCount(conn, records, kNewSC, QString(), SaveMode::Batched); });
    // The rows keep the grid's order in RNo.
    QStringList stored;
    Recordset rs = conn.execute(QStringLiteral("SELECT MatName FROM MATRPT WHERE SCDate = %1 ORDER BY RNo").arg(QuotDate(kNewSC)));
    for (; !rs.eof(); rs.moveNext())
        stored << rs.value(0).toString();
    bool inOrder = stored.size() == qsizetype(records.size());
    for (qsizetype i = 0; inOrder && i < stored.size(); ++i)
        inOrder = stored.at(i) == records[size_t(i)].MatName.trimmed();
    Tell(QStringLiteral("%1: commit %2 s").arg(engine).arg(f.fast->seconds, 0, 'f', 3));

    // One insert and one identity query per row, each its own transaction.
    conn.execute(clear);
    const int n = std::min<int>(500, int(records.size()));
    const Clock clock;
    for (int i = 0; i < n; ++i)
        InsertMatRpt(conn, records[size_t(i)]);
    f.reference = clock.wall() * double(records.size()) / n;
    f.referenceCpu = clock.cpu() * double(records.size()) / n;
    f.estimated = true;
    conn.execute(clear);
    f.failed = !inOrder;
    f.note = inOrder ? QStringLiteral("%1 rows in grid order").arg(records.size()) : QStringLiteral("ROWS OUT OF ORDER");
}

void BenchReload(const QString &engine, fmTRV518 &window, int reps)
{
    Row &row = RowFor(QStringLiteral("reload a stored count"), QStringLiteral("≤ 1 s"), 1.0);
    Figure &f = row.engines[engine];
    window.txtMatType->clear();
    f.fast = Measure(reps, nullptr, [&] { window.LoadMATRPT(*window.fgEdit, kMonthBB, kMonthSC); });
    f.note = QStringLiteral("%1 rows").arg(window.fgEdit->rows() - 1);
    window.fgEdit->setRows(1);
}

void BenchSummary(const QString &engine, Connection &conn, int reps, bool reference)
{
    Row &row = RowFor(QStringLiteral("period summary, 12 counts"), QStringLiteral("≤ 2 s"), 2.0);
    Figure &f = row.engines[engine];
    QStringList fast;
    f.fast = Measure(reps, nullptr, [&] {
        frmPrint window;
        fast = PeriodSummaryRows(conn, kYearBB, kMonthSC, SummaryMethod::SetBased);
        window.ResetPage(12);
        window.fgList->changeModel([&](FlexGridModel &table) {
            ReportTarget target = window.target(table);
            WritePeriodSummary(target, kYearBB, kMonthSC, fast);
        });
    });
    Tell(QStringLiteral("%1: summary %2 s").arg(engine).arg(f.fast->seconds, 0, 'f', 3));
    if (!reference) {
        f.note = QStringLiteral("%1 rows").arg(fast.size());
        return;
    }
    const Clock clock;
    const QStringList slow = PeriodSummaryRows(conn, kYearBB, kMonthSC, SummaryMethod::PerMaterial);
    f.reference = clock.wall();
    f.referenceCpu = clock.cpu();
    f.failed = slow != fast;
    f.note = f.failed ? QStringLiteral("ROWS DIFFER") : QStringLiteral("same rows");
}

void BenchCountSheet(const QString &engine, Connection &conn, int reps)
{
    Row &row = RowFor(QStringLiteral("count sheet laid out"), QStringLiteral("≤ 1.5 s"), 1.5);
    Figure &f = row.engines[engine];
    int pages = 0;
    f.fast = Measure(reps, nullptr, [&] {
        frmPrint window;
        WriteCountSheet(*window.vsp, conn, StockReportRequest(), kMonthSC, kMonthBB);
        pages = window.vsp->pageCount();
    });
    f.note = QStringLiteral("%1 pages").arg(pages);
}

// The rows of the busy day's file: its lines less a tag and a heading per
// section.
int DataLines(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    int lines = 0, sections = 0;
    while (!f.atEnd()) {
        const QByteArray line = f.readLine();
        ++lines;
        if (line.startsWith("TABLECSV_"))
            ++sections;
    }
    return lines - 2 * sections;
}

void BenchDailyFile(const QString &engine, const QString &folder, int reps)
{
    // 200,000 rows in 0.8 s.
    Row &row = RowFor(QStringLiteral("daily data file, busy day"), QStringLiteral("≥ 250,000 rows/s"), 0.8);
    Figure &f = row.engines[engine];
    gStoreID = QStringLiteral("A01");
    const QString path = folder + QStringLiteral("/DD20240131_A01.TXT");
    bool ok = true;
    f.fast = Measure(reps, [&] { QFile::remove(path); }, [&] { ok = DailTXNbackup(kBusyDay, path) && ok; });
    QFile written(path);
    const bool same = ok && written.open(QIODevice::ReadOnly) && written.readAll() == DailyFileByValues(*gConn, kBusyDay, gStoreID);
    written.close();
    f.failed = !ok || !same;
    const int rows = DataLines(path);
    f.note = !same ? QStringLiteral("BYTES DIFFER from the straightforward writer")
        : ok ? QStringLiteral("%1 rows, %2 rows/s, %3 MiB, memory +%4 MiB, same bytes")
                      .arg(rows)
                      .arg(qRound(rows / f.fast->seconds))
                      .arg(QFileInfo(path).size() / 1048576.0, 0, 'f', 1)
                      .arg(f.fast->rise, 0, 'f', 0)
                : QStringLiteral("FAILED");
}

void BenchGrid(const QString &engine, Connection &conn, int reps)
{
    // Both rows made first: making one may move the other.
    RowFor(QStringLiteral("grid: fill with the count"), QStringLiteral("< 0.3 s"), 0.3);
    RowFor(QStringLiteral("grid: scroll through, painting"));
    Row &fill = RowFor(QStringLiteral("grid: fill with the count"));
    Row &scroll = RowFor(QStringLiteral("grid: scroll through, painting"));
    CountRows rows;
    BuildCountRows(conn, LoadMaterials(conn, QString()), kMonth, rows);
    FlexGrid grid;
    grid.resize(1000, 700);
    grid.show();
    QApplication::processEvents();
    fill.engines[engine].fast = Measure(reps, nullptr, [&] {
        grid.setRedraw(false);
        grid.setCols(kCountCols);
        grid.setFixedRows(1);
        grid.setFixedCols(3);
        grid.setRows(1);
        grid.changeModel([&](FlexGridModel &cells) { AddCountRows(cells, rows); });
        grid.setRedraw(true);
        QApplication::processEvents();
    });
    fill.engines[engine].note = QStringLiteral("%1 rows").arg(rows.size());
    int pages = 0;
    scroll.engines[engine].fast = Measure(reps, nullptr, [&] {
        const int maxTop = grid.verticalScrollBar()->maximum();
        const int page = std::max(1, grid.verticalScrollBar()->pageStep());
        pages = 0;
        for (int top = grid.fixedRows(); top <= maxTop; top += page) {
            grid.setTopRow(top);
            grid.viewport()->repaint();
            ++pages;
        }
    });
    scroll.engines[engine].note = QStringLiteral("%1 pages").arg(pages);
}

// Start-up as a user sees it: the program started by the menu stand-in on a
// root whose store is the benchmark's, until its main window shows.
void BenchStartup(const QString &engine, const QString &connection, const QString &folder, int reps)
{
    Row &row = RowFor(QStringLiteral("start-up to main window shown"));
    Figure &f = row.engines[engine];
    const QString build = QStringLiteral(TRV518_BUILD_DIR);
    const QString root = folder + QStringLiteral("/root-") + engine;
    QDir(root).removeRecursively();
    QProcess seed;
    seed.start(build + QStringLiteral("/tools/seeddemo/trv518-seed"), {QStringLiteral("--root"), root});
    seed.waitForFinished(-1);
    QFile::copy(build + QStringLiteral("/src/TRV518"), root + QStringLiteral("/bin/TRV518"));
    QFile::copy(QStringLiteral(TRV518_SOURCE_DIR) + QStringLiteral("/fonts/fonts.conf"), root + QStringLiteral("/bin/fonts.conf"));
    QFile launch(root + QStringLiteral("/DAT/LAUNCH.INI"));
    launch.open(QIODevice::ReadOnly);
    QStringList lines = QString::fromUtf8(launch.readAll()).split(QStringLiteral("\r\n"));
    launch.close();
    for (QString &line : lines) {
        if (line.startsWith(QLatin1String("ADOCntStr=")))
            line = QStringLiteral("ADOCntStr=") + connection;
    }
    launch.open(QIODevice::WriteOnly | QIODevice::Truncate);
    launch.write(lines.join(QStringLiteral("\r\n")).toUtf8());
    launch.close();

    bool shown = true;
    f.fast = Measure(reps, nullptr, [&] {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("TRV518_SCREENSHOT"), root + QStringLiteral("/shown.png"));
        // The settings store of this root alone.
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/config"));
        p.setProcessEnvironment(env);
        p.start(build + QStringLiteral("/tools/launcher/trv518-launch"), {QStringLiteral("--root"), root});
        p.waitForFinished(-1);
        shown = shown && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    });
    // The program's own peak: the largest of the finished child processes.
    rusage children{};
    getrusage(RUSAGE_CHILDREN, &children);
    f.fast->peak = children.ru_maxrss / 1024.0;
    f.failed = !shown;
    f.note = shown ? QStringLiteral("from process start") : QStringLiteral("WINDOW NOT SHOWN");
}

// The floor of a calculation: one plain SELECT of every movement and
// delivery row of the month, each value read, through the client library
// the program uses on that engine (SQLite's own, PostgreSQL's through Qt
// SQL), the connection made inside the time. Gives the rows read.
qint64 ScanMonth(const QString &connection, bool postgresql)
{
    const QString sql = QStringLiteral("SELECT MatName, StoreID, InQty, SInQty, SOutQty, ScrapQty FROM MATIO "
                                       "WHERE OPDate >= %1 AND OPDate <= %2 UNION ALL "
                                       "SELECT MatName, OrderNo, Qty, 0, 0, 0 FROM MatOrder "
                                       "WHERE OrderDate >= %1 AND OrderDate <= %2")
                            .arg(QuotDate(kMonthBB), QuotDate(kMonthSC));
    qint64 rows = 0;
    double sum = 0;
    if (!postgresql) {
        Connection c;
        c.setConnectionString(connection);
        c.open();
        c.scan(sql, [&](const ScanRow &row) {
            ++rows;
            sum += row.text(0).size() + row.text(1).size();
            for (int i = 2; i < 6; ++i)
                sum += row.number(i).value_or(0);
        });
        c.close();
        return rows;
    }
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("bench-floor"));
        const ConnectionString cs = ConnectionString::parse(connection);
        db.setHostName(cs.dataSource());
        db.setPort(cs.port().toInt());
        db.setUserName(cs.user());
        db.setPassword(cs.password());
        db.setDatabaseName(cs.database());
        if (!db.open())
            throw AppError(-1, db.lastError().text());
        QSqlQuery q(db);
        q.setForwardOnly(true);
        if (!q.exec(sql))
            throw AppError(-1, q.lastError().text());
        while (q.next()) {
            ++rows;
            sum += q.value(0).toString().size() + q.value(1).toString().size();
            for (int i = 2; i < 6; ++i)
                sum += q.value(i).toDouble();
        }
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench-floor"));
    return sum < 0 ? -rows : rows;
}

// The captions of the count grid as the batch tool writes them.
const QStringList kGridCaptions = {QStringLiteral("期初日期"), QStringLiteral("料號"),   QStringLiteral("物料名稱"),
                                   QStringLiteral("期初庫存"), QStringLiteral("購入"),   QStringLiteral("轉入"),
                                   QStringLiteral("轉出"),     QStringLiteral("損耗"),   QStringLiteral("銷售量"),
                                   QStringLiteral("庫存量"),   QStringLiteral("檢查 備註"), QStringLiteral("盤盈虧"),
                                   QStringLiteral("訂貨")};

// The batch tool's calculation as a nightly job runs it, from process start
// to its CSV written, against the floor; the CSV must hold the bytes of the
// program's own grid of the month.
void BenchBatchCalc(const QString &engine, Connection &conn, const QString &connection, const QString &folder,
                    int reps)
{
    Row &row = RowFor(QStringLiteral("batch calc, process start to CSV"), QStringLiteral("≤ 2.5× the floor"));
    row.maxFloor = 2.5;
    Figure &f = row.engines[engine];
    f.isFloor = true;
    const QString out = folder + QStringLiteral("/calc-") + engine + QStringLiteral(".csv");
    bool ran = true;
    // Each run of the tool is followed by one of the floor.
    std::vector<Sample> runs, floors;
    qint64 scanned = 0;
    for (int i = 0; i < std::max(reps, 3); ++i) {
        runs.push_back(MeasureOnce([&] { QFile::remove(out); }, [&] {
            QProcess p;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("TRV518_CONNECT"), connection);
            env.insert(QStringLiteral("XDG_CONFIG_HOME"), folder + QStringLiteral("/batch-config"));
            p.setProcessEnvironment(env);
            p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            p.start(QStringLiteral(TRV518_BUILD_DIR) + QStringLiteral("/tools/batch/trv518-batch"),
                    {QStringLiteral("--no-rights-check"), QStringLiteral("calc"), QStringLiteral("--from"), kMonthBB,
                     QStringLiteral("--to"), kMonthSC, QStringLiteral("--out"), out});
            p.waitForFinished(-1);
            p.readAllStandardOutput();
            ran = ran && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        }));
        floors.push_back(MeasureOnce(nullptr, [&] { scanned = ScanMonth(connection, conn.isPostgreSQL()); }));
    }
    f.fast = Median(runs);
    rusage children{};
    getrusage(RUSAGE_CHILDREN, &children);
    f.fast->peak = children.ru_maxrss / 1024.0;
    const Sample floor = Median(floors);
    f.reference = floor.seconds;
    Tell(QStringLiteral("%1: batch calc %2 s, floor %3 s").arg(engine).arg(f.fast->seconds, 0, 'f', 3).arg(floor.seconds, 0, 'f', 3));

    // The program's grid of the month, exported as the tool exports it.
    FlexGridModel grid;
    grid.setRows(1);
    grid.setFixedRows(1);
    grid.setCols(kCountCols);
    grid.setFixedCols(3);
    for (int c = 0; c < kCountCols; ++c)
        grid.setTextMatrix(0, c, kGridCaptions.at(c));
    AddCountRows(grid, CalculateCount(conn, kMonth));
    grid.setFixedRows(0);
    grid.setFixedCols(1);
    QFile written(out);
    const bool same = ran && written.open(QIODevice::ReadOnly) && written.readAll() == GridCsvBytes(grid);
    f.failed = !same;
    f.note = !ran ? QStringLiteral("TOOL FAILED")
        : same    ? QStringLiteral("floor: %1 rows; same bytes as the grid").arg(scanned)
                  : QStringLiteral("CSV DIFFERS from the grid");
}

// Records when the grid's viewport has painted.
class PaintWatch : public QObject {
public:
    bool painted = false;
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            painted = true;
        return false;
    }
};

// Keys in the count grid of the window holding `rows` rows: each from the
// key's event to the frame painted. Gives the 90th percentile of the
// times; `worst` the slowest.
double KeyTimes(FlexGrid &grid, Qt::Key key, int presses, double &median, double &worst)
{
    PaintWatch watch;
    grid.viewport()->installEventFilter(&watch);
    std::vector<double> times;
    for (int i = 0; i < presses; ++i) {
        watch.painted = false;
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
        QElapsedTimer t;
        t.start();
        QApplication::sendEvent(&grid, &press);
        QApplication::sendEvent(&grid, &release);
        for (int round = 0; round < 10 && !watch.painted; ++round)
            QApplication::processEvents();
        times.push_back(watch.painted ? t.nsecsElapsed() / 1e9 : 1e9);
    }
    grid.viewport()->removeEventFilter(&watch);
    std::sort(times.begin(), times.end());
    median = times[times.size() / 2];
    worst = times.back();
    return times[std::min(times.size() - 1, times.size() * 9 / 10)];
}

void BenchGridKeys(const QString &engine, fmTRV518 &window, int rows)
{
    // Both rows made first: making one may move the other.
    const QString keyStep = QStringLiteral("grid: a key (down), event to frame");
    const QString pageStep = QStringLiteral("grid: a page (page down), event to frame");
    RowFor(keyStep, QStringLiteral("≤ 16 ms"), 0.016);
    RowFor(pageStep, QStringLiteral("≤ 16 ms"), 0.016);
    Row &key = RowFor(keyStep);
    Row &page = RowFor(pageStep);
    FlexGrid &grid = *window.fgEdit;
    window.txtMatType->clear();
    window.LoadMATRPT(grid, kMonthBB, kMonthSC);
    const int count = grid.rows() - 1;
    if (count <= 0)
        return;
    // The count's rows, then again from the top, up to the rows asked for.
    grid.changeModel([&](FlexGridModel &cells) {
        const int cols = cells.cols();
        cells.setRows(rows + 1);
        for (int r = count + 1; r <= rows; ++r) {
            const int from = 1 + (r - 1) % count;
            for (int c = 0; c < cols; ++c)
                cells.setTextMatrix(r, c, cells.textMatrix(from, c));
        }
    });
    window.resize(1024, 768);
    window.show();
    window.tabPage->setTabEnabled(fmTRV518::TabCount, true);
    window.tabPage->setCurrentIndex(fmTRV518::TabCount);
    grid.setFocus();
    grid.setRow(1);
    grid.setCol(CountCol::SCQty);
    QApplication::processEvents();
    double median = 0, worst = 0;
    const double k = KeyTimes(grid, Qt::Key_Down, 60, median, worst);
    key.engines[engine].fast = Sample{k, 0, PeakMiB(), 0};
    key.engines[engine].note = QStringLiteral("%1 rows; 90th percentile of 60; median %2 ms, slowest %3 ms")
                                   .arg(grid.rows() - 1)
                                   .arg(median * 1000, 0, 'f', 1)
                                   .arg(worst * 1000, 0, 'f', 1);
    const double p = KeyTimes(grid, Qt::Key_PageDown, 60, median, worst);
    page.engines[engine].fast = Sample{p, 0, PeakMiB(), 0};
    page.engines[engine].note = QStringLiteral("%1 rows; 90th percentile of 60; median %2 ms, slowest %3 ms")
                                    .arg(grid.rows() - 1)
                                    .arg(median * 1000, 0, 'f', 1)
                                    .arg(worst * 1000, 0, 'f', 1);
    window.hide();
    grid.setRows(1);
}

// The calculation on the store with years of history before the period,
// each run beside one on the store without them (the same materials and
// the same year), the medians of at least five pairs; the grids must agree
// cell for cell.
void BenchHistory(const QString &engine, Connection &plain, Connection &history, int years, int reps)
{
    Row &row = RowFor(QStringLiteral("calculate a month, %1 years before").arg(years),
                      QStringLiteral("≤ 1.2× one year"));
    row.maxFloor = 1.2;
    Figure &f = row.engines[engine];
    f.isFloor = true;
    std::unique_ptr<FlexGrid> plainGrid, historyGrid;
    std::vector<Sample> plainRuns, historyRuns;
    const auto runOn = [&](Connection &conn, std::unique_ptr<FlexGrid> &grid) {
        return MeasureOnce([&] {
            CalculateIntoGrid(conn, LoadMaterials(conn, QString()), NewCountGrid(grid), CountPath::Fast);
            NewCountGrid(grid);
        }, [&] { CalculateIntoGrid(conn, LoadMaterials(conn, QString()), *grid, CountPath::Fast); });
    };
    for (int i = 0; i < std::max(reps, 5); ++i) {
        plainRuns.push_back(runOn(plain, plainGrid));
        historyRuns.push_back(runOn(history, historyGrid));
    }
    f.fast = Median(historyRuns);
    f.reference = Median(plainRuns).seconds;
    QString difference;
    f.failed = !SameGrids(*historyGrid, *plainGrid, difference);
    f.note = f.failed ? QStringLiteral("DIFFERS: ") + difference
                      : QStringLiteral("one year %1 s; same cells").arg(*f.reference, 0, 'f', 3);
    Tell(QStringLiteral("%1: calculation with %2 years %3 s, one year %4 s")
             .arg(engine)
             .arg(years)
             .arg(f.fast->seconds, 0, 'f', 3)
             .arg(*f.reference, 0, 'f', 3));
}

// --- printing ----------------------------------------------------------------

QString Seconds(double s)
{
    return s < 10 ? QString::number(s, 'f', 3) : QString::number(s, 'f', 1);
}

void PrintTable(int materials, const QStringList &engines, const QString &title = QString())
{
    // The targets hold at head-office scale.
    const bool held = materials >= 20000;
    std::printf("\n%d materials%s (%s)\n\n", materials, qPrintable(title), qPrintable(engines.join(QStringLiteral(", "))));
    QString head = QStringLiteral("| step | target |");
    QString rule = QStringLiteral("|---|---|");
    for (const QString &e : engines) {
        head += QStringLiteral(" %1 s | reference s | ratio | peak MiB | |").arg(e);
        rule += QStringLiteral("---:|---:|---:|---:|---|");
    }
    std::printf("%s\n%s\n", qPrintable(head), qPrintable(rule));
    for (const Row &r : gRows) {
        QString line = QStringLiteral("| %1 | %2 |").arg(r.step, held ? r.target : QString());
        for (const QString &e : engines) {
            const auto it = r.engines.find(e);
            if (it == r.engines.end() || !it->second.fast) {
                line += QStringLiteral(" | | | | |");
                continue;
            }
            const Figure &f = it->second;
            const double s = f.fast->seconds;
            QString ref, ratio;
            bool ok = !f.failed && (!held || r.limit <= 0 || s <= r.limit);
            const auto times = [](double x) {
                return QStringLiteral("%1×").arg(x >= 100 ? QString::number(x, 'f', 0) : QString::number(x, 'f', 1));
            };
            if (f.reference && f.isFloor) {
                // Times the floor (or the figure it is held to): the fewer the better.
                ref = Seconds(*f.reference);
                const double judged = s / *f.reference;
                ratio = QStringLiteral("%1×").arg(QString::number(judged, 'f', 2));
                ok = ok && (!held || r.maxFloor <= 0 || judged <= r.maxFloor);
            } else if (f.reference) {
                ref = (f.estimated ? QStringLiteral("≈") : QString()) + Seconds(*f.reference);
                double judged = *f.reference / s;
                ratio = times(judged);
                // SQLite works inside this process: its processor time says
                // what each path costs, whatever else the machine runs.
                if (e == QLatin1String("sqlite") && f.referenceCpu > 0 && f.fast->cpu > 0) {
                    judged = f.referenceCpu / f.fast->cpu;
                    ratio += QStringLiteral(" (cpu %1)").arg(times(judged));
                }
                ok = ok && (!held || r.minRatio <= 0 || judged >= r.minRatio);
            }
            if (f.fast->peak > kPeakLimit)
                ok = false;
            if (!ok)
                gMissed = true;
            line += QStringLiteral(" %1 | %2 | %3 | %4 | %5%6 |")
                        .arg(Seconds(s), ref, ratio, QString::number(f.fast->peak, 'f', 0),
                             ok ? QString() : QStringLiteral("MISSED "), f.note);
        }
        std::printf("%s\n", qPrintable(line));
    }
    std::fflush(stdout);
}

// Each step's time at each size and the growth from the smallest size to
// the largest; the calculation may grow no faster than its work (the
// materials) with a tenth to spare.
void PrintGrowth(const QStringList &engines)
{
    if (gTables.size() < 2)
        return;
    const int first = gTables.front().first, last = gTables.back().first;
    const double work = double(last) / first;
    const bool held = first >= 20000;
    std::printf("\nGrowth from %d to %d materials (%.1f× the materials)\n\n", first, last, work);
    QString head = QStringLiteral("| step | growth target |");
    QString rule = QStringLiteral("|---|---|");
    for (const QString &e : engines) {
        for (const auto &t : gTables)
            head += QStringLiteral(" %1 %2 s |").arg(e).arg(t.first);
        head += QStringLiteral(" %1 growth |").arg(e);
        rule += QString(QStringLiteral("---:|")).repeated(int(gTables.size()) + 1);
    }
    std::printf("%s\n%s\n", qPrintable(head), qPrintable(rule));
    for (const Row &r : gTables.front().second) {
        if (r.step.contains(QLatin1String("no indexes")))
            continue;
        const bool limited = r.step == QLatin1String("calculate a month");
        QString line = QStringLiteral("| %1 | %2 |").arg(r.step, limited ? QStringLiteral("≤ %1×").arg(work * 1.1, 0, 'f', 1)
                                                                          : QString());
        for (const QString &e : engines) {
            std::vector<double> times;
            for (const auto &t : gTables) {
                double v = -1;
                for (const Row &other : t.second) {
                    const auto it = other.engines.find(e);
                    if (other.step == r.step && it != other.engines.end() && it->second.fast)
                        v = it->second.fast->seconds;
                }
                times.push_back(v);
                line += v < 0 ? QStringLiteral(" |") : QStringLiteral(" %1 |").arg(Seconds(v));
            }
            if (times.front() > 0 && times.back() > 0) {
                const double growth = times.back() / times.front();
                const bool ok = !limited || !held || growth <= work * 1.1;
                if (!ok)
                    gMissed = true;
                line += QStringLiteral(" %1×%2 |").arg(growth, 0, 'f', 2).arg(ok ? QString() : QStringLiteral(" MISSED"));
            } else {
                line += QStringLiteral(" |");
            }
        }
        std::printf("%s\n", qPrintable(line));
    }
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ConsoleSeam seam;
    SetSeam(&seam);

    QList<int> sizes{20000, 100000};
    QStringList engines{QStringLiteral("sqlite"), QStringLiteral("postgresql")};
    int reps = 3;
    int sample = 12;
    int history = 20000;
    int years = 10;
    int unindexed = -1;  // the first size of head-office scale
    int gridRows = 100000;
    QString keep;
    const QStringList args = app.arguments().mid(1);
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &a = args.at(i);
        const QString value = i + 1 < args.size() ? args.at(i + 1) : QString();
        if (a == QLatin1String("--sizes")) {
            sizes.clear();
            for (const QString &s : value.split(u','))
                sizes << s.toInt();
            ++i;
        } else if (a == QLatin1String("--engines")) {
            engines = value.split(u',');
            ++i;
        } else if (a == QLatin1String("--reps")) {
            reps = std::max(1, value.toInt());
            ++i;
        } else if (a == QLatin1String("--sample")) {
            sample = std::max(1, value.toInt());
            ++i;
        } else if (a == QLatin1String("--history")) {
            history = std::max(0, value.toInt());
            ++i;
        } else if (a == QLatin1String("--years")) {
            years = std::max(1, value.toInt());
            ++i;
        } else if (a == QLatin1String("--unindexed")) {
            unindexed = value.toInt();
            ++i;
        } else if (a == QLatin1String("--quick")) {
            sizes = {2000, 10000};
            history = 2000;
            reps = 1;
            gridRows = 20000;
        } else if (a == QLatin1String("--keep")) {
            keep = QDir(value).absolutePath();
            QDir().mkpath(keep);
            ++i;
        } else {
            std::fprintf(stderr, "usage: trv518_bench [--sizes 20000,100000] [--history 20000] [--years 10] "
                                 "[--unindexed 20000] [--engines sqlite,postgresql] [--reps 3] [--sample 12] "
                                 "[--keep FOLDER] [--quick]\n");
            return 2;
        }
    }
    std::sort(sizes.begin(), sizes.end());
    if (unindexed < 0) {
        unindexed = sizes.back();
        for (const int size : sizes) {
            if (size >= 20000) {
                unindexed = size;
                break;
            }
        }
    }
    if (engines.contains(QStringLiteral("postgresql")) && !test::PgServerRuns()) {
        std::printf("PostgreSQL: not run (no TRV518_PG_PORT; scripts/bench.sh starts a server)\n");
        engines.removeAll(QStringLiteral("postgresql"));
    }

    QTemporaryDir temp;
    const QString folder = keep.isEmpty() ? temp.path() : keep;
    gCustName = QStringLiteral("總部");
    const auto open = [](const QString &cs) {
        auto conn = std::make_shared<Connection>();
        conn->setConnectionString(cs);
        conn->setCommandTimeout(0);
        conn->open();
        SetDBType(conn.get());
        return conn;
    };
    for (const int materials : sizes) {
        gRows.clear();
        const bool largest = materials == sizes.back();
        for (const QString &engine : engines) {
            const QString cs = PrepareStore(engine, materials, folder, !keep.isEmpty());
            auto conn = open(cs);
            gConn = conn;
            gOPDate = StoredDate(QDate::currentDate());

            // At the largest stores the reference (statements per material,
            // minutes of them on a server) runs on a sample of the materials.
            BenchCalculation(engine, *conn, reps, true, materials >= 50000 ? materials / 50 : 0);
            BenchCommit(engine, *conn, reps);
            {
                fmTRV518 window;
                window.ensureLoaded();
                BenchReload(engine, window, reps);
                if (largest)
                    BenchGridKeys(engine, window, gridRows);
            }
            // The reference summary runs a few statements per material:
            // at the largest of several sizes it is left out.
            BenchSummary(engine, *conn, reps, !largest || sizes.size() == 1);
            BenchCountSheet(engine, *conn, reps);
            BenchDailyFile(engine, folder, reps);
            BenchGrid(engine, *conn, reps);
            BenchBatchCalc(engine, *conn, cs, folder, reps);
            BenchStartup(engine, cs, folder, reps);

            if (materials == unindexed) {
                Tell(QStringLiteral("%1: without the stock tables' indexes").arg(engine));
                const QStringList indexes = DropStockIndexes(*conn);
                conn->execute(QStringLiteral("ANALYZE"));
                BenchCalculation(engine, *conn, reps, false, sample);
                CreateIndexes(*conn, indexes);
                conn->execute(QStringLiteral("ANALYZE"));
            }
            gConn.reset();
            conn->close();
            if (keep.isEmpty() && engine == QLatin1String("postgresql") && materials != history)
                test::DropPgDatabase(StoreName(materials, 0));
        }
        PrintTable(materials, engines);
        gTables.push_back({materials, gRows});
    }
    PrintGrowth(engines);

    if (history > 0) {
        gRows.clear();
        for (const QString &engine : engines) {
            auto plain = open(PrepareStore(engine, history, folder, !keep.isEmpty()));
            auto past = open(PrepareStore(engine, history, folder, !keep.isEmpty(), years));
            SetDBType(plain.get());
            BenchHistory(engine, *plain, *past, years, reps);
            plain->close();
            past->close();
            if (keep.isEmpty() && engine == QLatin1String("postgresql")) {
                test::DropPgDatabase(StoreName(history, 0));
                test::DropPgDatabase(StoreName(history, years));
            }
        }
        PrintTable(history, engines, QStringLiteral(", %1 years of history before the period").arg(years));
    }

    std::printf("\nMedian of %d runs (the calculation with indexes: of at least 5, each after an untimed one and "
                "followed by a run of the reference; with history: of at least 5 pairs with the one-year store; "
                "the batch tool: of at least 3, each followed by the floor); ≈ marks a reference scaled up from a "
                "sample; peak is the resident high-water mark of the step (start-up and the batch tool: of the "
                "largest child process). Grid keys: the 90th percentile of 60 keys, each from its event to the "
                "painted frame. On SQLite, whose work all runs inside this process, the ratio held to its target "
                "is that of processor time (cpu); wall time on a shared machine swings with what else runs.\n",
                reps);
    SetSeam(nullptr);
    return gMissed ? 1 : 0;
}
