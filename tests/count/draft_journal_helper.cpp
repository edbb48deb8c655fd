// A child for the draft tests. "journal FOLDER BATCH" journals changes of the
// test's count without end (every fifth group a batch of BATCH values) and
// prints one line per group that the journal acknowledged: "S <i>" for the
// single change of material "S<i>", "B <i> <n>" for a batch of materials
// "B<i>-0" .. "B<i>-<n-1>"; the value of each is its line's number. The test
// kills it and checks that every acknowledged change is in the file, with
// no sync to the disk between.
// "open FOLDER" opens the journal and appends twice, printing what each step
// said, for a folder the test cannot make unwritable from inside.
#include "count/CountDraft.h"
#include "count/StockCount.h"

#include <QCoreApplication>
#include <QDate>

#include <cstdio>
#include <cstring>

using namespace trv;

namespace {

CountDraftKey TestKey()
{
    return CountDraftKey{QDate(2026, 11, 30), QDate(2026, 11, 1), QStringLiteral("乾貨")};
}

void Print(const QString &line)
{
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

int Journal(const QString &folder, int batch)
{
    CountDraftJournal journal;
    const DraftWrite opened = journal.open(folder, TestKey());
    if (!opened.ok) {
        Print(QStringLiteral("failed ") + opened.message);
        return 1;
    }
    // Without the sync: what a killed process wrote is the system's to keep.
    journal.setSyncEachGroup(false);
    for (qint64 i = 0;; ++i) {
        if (i % 5 == 4) {
            std::vector<DraftChange> changes;
            changes.reserve(size_t(batch));
            for (int j = 0; j < batch; ++j)
                changes.push_back({QStringLiteral("B%1-%2").arg(i).arg(j), QString::number(j), CountCol::SCQty,
                                   QString::number(i), {}});
            if (!journal.append(changes).ok)
                return 1;
            Print(QStringLiteral("B %1 %2").arg(i).arg(batch));
        } else {
            if (!journal.append({QStringLiteral("S%1").arg(i), QString::number(i), CountCol::SCQty, QString::number(i), {}}).ok)
                return 1;
            Print(QStringLiteral("S %1").arg(i));
        }
    }
}

int Open(const QString &folder)
{
    CountDraftJournal journal;
    const DraftWrite opened = journal.open(folder, TestKey());
    Print(opened.ok ? QStringLiteral("opened") : QStringLiteral("refused"));
    Print(opened.message.simplified());
    for (int i = 0; i < 2; ++i) {
        const DraftWrite w = journal.append({QStringLiteral("料"), QString(), CountCol::SCQty, QStringLiteral("1"), {}});
        Print(QStringLiteral("append %1 [%2]").arg(w.ok ? QStringLiteral("ok") : QStringLiteral("no"), w.message.simplified()));
    }
    return opened.ok ? 0 : 3;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc >= 4 && std::strcmp(argv[1], "journal") == 0)
        return Journal(QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]));
    if (argc >= 3 && std::strcmp(argv[1], "open") == 0)
        return Open(QString::fromLocal8Bit(argv[2]));
    std::fprintf(stderr, "usage: %s journal FOLDER BATCH | open FOLDER\n", argv[0]);
    return 2;
}
