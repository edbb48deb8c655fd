// Times the count's draft journal: one change journaled (typical and 99th
// percentile over 1,000 changes), with and without a sync of each change to
// the disk; a paste of 20,000 values journaled in one write; reading that
// journal and restoring it onto a count grid of 20,000 rows. The journal is
// written in the folder given (default: the system's temporary folder), so
// run it on the disk that holds the store's DAT folder.
#include "count/CountDraft.h"
#include "count/StockCount.h"
#include "gridmodel/FlexGridModel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace trv;

namespace {

// Number of single appends timed in each SingleChanges run.
constexpr int kChanges = 1000;
constexpr int kRows = 20000;

// Opening, reading and restoring all use this one key.
const CountDraftKey kKey{QDate(2026, 11, 30), QDate(2026, 11, 1), QStringLiteral("乾貨")};

QString Name(int i)
{
    return QStringLiteral("物料名稱%1").arg(i);
}

// All four figures are in microseconds.
struct Stats {
    double median = 0, p99 = 0, max = 0, mean = 0;
};

// Takes a copy and sorts it. The median is the upper middle value; p99 takes index floor(n * 0.99)
// capped at n - 1, which is 990 for 1,000 values and 4 (the max) for 5.
Stats Of(std::vector<qint64> nanos)
{
    std::sort(nanos.begin(), nanos.end());
    Stats s;
    const size_t n = nanos.size();
    s.median = nanos[n / 2] / 1e3;
    s.p99 = nanos[std::min(n - 1, size_t(double(n) * 0.99))] / 1e3;
    s.max = nanos.back() / 1e3;
    double sum = 0;
    for (qint64 v : nanos)
        sum += double(v);
    s.mean = sum / double(n) / 1e3;
    return s;
}

void Line(const char *step, const Stats &s)
{
    std::printf("%-44s %10.1f %10.1f %10.1f %10.1f\n", step, s.median, s.p99, s.max, s.mean);
    std::fflush(stdout);
}

// 1,000 single changes of the counted quantity, each timed.
Stats SingleChanges(const QString &folder, bool syncEach)
{
    CountDraftJournal journal;
    // A journal that fails to open gives all-zero figures.
    if (!journal.open(folder, kKey).ok)
        return {};
    journal.setSyncEachGroup(syncEach);
    std::vector<qint64> nanos;
    nanos.reserve(kChanges);
    QElapsedTimer t;
    for (int i = 0; i < kChanges; ++i) {
        // Names cycle within the kRows names; each value is i * 3 + 0.5.
        const DraftChange c{Name(i % kRows), QStringLiteral("M%1").arg(i), CountCol::SCQty, QString::number(i * 3 + 0.5), {}};
        // Restarted on every change, so only the append itself is timed.
        t.start();
        const bool ok = journal.append(c).ok;
        nanos.push_back(t.nsecsElapsed());
        if (!ok)
            std::fprintf(stderr, "append failed\n");
    }
    // Discarded because every run opens the same folder and key.
    journal.discard();
    return Of(nanos);
}

// salt shifts the values between rounds: i = 1 with salt 0 gives 37.25. Unlike SingleChanges,
// material numbers here are zero-padded, as the grid's are.
std::vector<DraftChange> Paste(int salt)
{
    std::vector<DraftChange> paste;
    paste.reserve(kRows);
    for (int i = 0; i < kRows; ++i)
        paste.push_back({Name(i), QStringLiteral("M%1").arg(i, 5, 10, QLatin1Char('0')), CountCol::SCQty,
                         QString::number((i * 37 + salt) % 1000 + 0.25), {}});
    return paste;
}

FlexGridModel CountGrid()
{
    FlexGridModel g;
    // One more column than kCountCols, with one header row and three fixed columns, then 20,000
    // data rows.
    g.setCols(kCountCols + 1);
    g.setRows(1);
    g.setFixedRows(1);
    g.setFixedCols(3);
    g.setRows(1 + kRows);
    for (int i = 0; i < kRows; ++i) {
        const int r = 1 + i;
        g.setTextMatrix(r, CountCol::MatNo, QStringLiteral("M%1").arg(i, 5, 10, QLatin1Char('0')));
        g.setTextMatrix(r, CountCol::MatName, Name(i));
        for (int c = CountCol::BBQty; c <= CountCol::SaleQty; ++c)
            g.setTextMatrix(r, c, QString::number((i + c) % 40));
        g.setTextMatrix(r, CountCol::AdjustQty, QStringLiteral("0"));
        CalcSCQty(g, r);
    }
    return g;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // A folder given on the command line gets a uniquely named subfolder; none means the system's
    // temporary folder. Either is removed at exit.
    QTemporaryDir temp(argc > 1 ? QString::fromLocal8Bit(argv[1]) + QStringLiteral("/draft-bench-XXXXXX")
                                : QString());
    if (!temp.isValid()) {
        std::fprintf(stderr, "cannot make a folder to write in\n");
        return 1;
    }
    const QString folder = temp.path();
    std::printf("draft journal in %s\n", qPrintable(folder));
    std::printf("%-44s %10s %10s %10s %10s\n", "step (microseconds)", "median", "p99", "max", "mean");

    // Warm the file system's caches and the code once.
    SingleChanges(folder, false);
    Line("one change, write() only (1,000)", SingleChanges(folder, false));
    Line("one change, write() + fdatasync (1,000)", SingleChanges(folder, true));

    // A paste of 20,000 values in one group, one write.
    std::vector<qint64> pasteNanos, pasteSyncNanos, readNanos, restoreNanos;
    qint64 bytes = 0;
    int restoredRows = 0;
    for (int round = 0; round < 5; ++round) {
        const std::vector<DraftChange> paste = Paste(round);
        CountDraftJournal journal;
        if (!journal.open(folder, kKey).ok)
            return 1;
        // Sync stays off so that append measures the write alone; the sync is timed next and added
        // to it.
        journal.setSyncEachGroup(false);
        QElapsedTimer t;
        t.start();
        if (!journal.append(paste).ok)
            return 1;
        pasteNanos.push_back(t.nsecsElapsed());
        t.start();
        journal.sync();
        pasteSyncNanos.push_back(pasteNanos.back() + t.nsecsElapsed());
        // Only the last round's journal size is printed.
        bytes = QFileInfo(journal.path()).size();

        t.start();
        const CountDraft d = ReadCountDraft(journal.path(), kKey);
        readNanos.push_back(t.nsecsElapsed());
        // The grid is built outside the timing; only the restore is timed.
        FlexGridModel grid = CountGrid();
        t.start();
        const DraftRestore r = RestoreCountDraft(grid, d);
        restoreNanos.push_back(t.nsecsElapsed());
        restoredRows = r.changedRows;
        // Any shortfall in records read back, or a non-empty gone list, is reported on stderr.
        if (d.records != kRows || !r.gone.isEmpty())
            std::fprintf(stderr, "the draft read back %lld records\n", d.records);
        journal.discard();
    }
    Line("paste of 20,000 values, one write (5)", Of(pasteNanos));
    Line("paste of 20,000 values, write + fdatasync (5)", Of(pasteSyncNanos));
    Line("read the 20,000-value draft (5)", Of(readNanos));
    Line("restore 20,000 changes on 20,000 rows (5)", Of(restoreNanos));
    std::printf("paste journal %lld bytes; restore changed %d rows\n", bytes, restoredRows);
    return 0;
}
