// The count's draft journal: what goes in comes back, a cut last group is
// whole or absent at every byte, files of other counts, versions or no
// draft at all are refused whole, an unwritable folder is told once, a
// restore rebuilds the grid as it was typed, and a killed writer loses no
// acknowledged change.
#include "count/CountDraft.h"
#include "count/CountEdits.h"
#include "count/StockCount.h"
#include "gridmodel/FlexGridModel.h"
#include "ScriptedSeam.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

using namespace trv;

// Drives the draft journal end to end: CountDraftJournal writes a file with open, append, sync,
// rewrite, close and discard, ReadCountDraft parses it back into a CountDraft, and
// RestoreCountDraft applies that draft to a FlexGridModel built by CountGrid. Raw-byte helpers
// cut, forge or damage files between the writing and the reading, so the reader is tested on input
// the journal never writes itself. Two tests run a child process (the DRAFT_HELPER program, one of
// them under unshare) to write where this process cannot or to be killed mid-write. The metatype
// declaration lets CountDraftKey serve as a data column in otherCount_data.
Q_DECLARE_METATYPE(trv::CountDraftKey)

namespace {

// Key shared by most tests; its count date, opening date and category are what messages, file
// names and keyOfPeriod are checked against.
const CountDraftKey kKey{QDate(2026, 11, 30), QDate(2026, 11, 1), QStringLiteral("乾貨")};

// Returns an empty array when the file cannot be opened, so a missing file reads the same as an
// empty one.
QByteArray ReadBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Truncates so a shorter prefix fully replaces a longer earlier one; a failed QVERIFY here returns
// from this helper only, and the calling test keeps running.
void WriteBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// When no number is given the material number defaults to "N-" plus the name, so tests that pass
// only a name still get a stable, non-empty number; the last field is left empty.
DraftChange Change(const QString &name, int col, const QString &text, const QString &no = QString())
{
    return DraftChange{name, no.isEmpty() ? QStringLiteral("N-") + name : no, col, text, {}};
}

// (material, column) -> text of a read draft's last values.
QHash<QString, QString> Values(const CountDraft &d)
{
    // Keys join name and column with '|', for example material 甲 in column 9 gives "甲|9"; a later
    // entry for the same key overwrites the earlier one.
    QHash<QString, QString> v;
    for (const DraftChange &c : d.lastValues)
        v.insert(c.matName + u'|' + QString::number(c.col), c.text);
    return v;
}

// A count grid of n materials "物料<i>" with movements, stock and difference
// consistent, as a calculation leaves it.
FlexGridModel CountGrid(int n)
{
    FlexGridModel g;
    // One column more than kCountCols, with row 0 fixed as the caption row and the first three
    // columns fixed.
    g.setCols(kCountCols + 1);
    g.setRows(1);
    g.setFixedRows(1);
    g.setFixedCols(3);
    g.setRows(1 + n);
    for (int i = 0; i < n; ++i) {
        const int r = 1 + i;
        g.setTextMatrix(r, CountCol::BBDate, QStringLiteral("2026/11/01"));
        // Material numbers are zero-padded to five digits, so row 2 (i = 1) holds "M00001" and
        // "物料1", which changesOfAGroup relies on.
        g.setTextMatrix(r, CountCol::MatNo, QStringLiteral("M%1").arg(i, 5, 10, QLatin1Char('0')));
        g.setTextMatrix(r, CountCol::MatName, QStringLiteral("物料%1").arg(i));
        g.setTextMatrix(r, CountCol::BBQty, QString::number(10 + i % 7));
        g.setTextMatrix(r, CountCol::InQty, QString::number(i % 5));
        g.setTextMatrix(r, CountCol::SInQty, QStringLiteral("1"));
        g.setTextMatrix(r, CountCol::SOutQty, QStringLiteral("0"));
        g.setTextMatrix(r, CountCol::ScrapQty, QString::number(i % 2));
        g.setTextMatrix(r, CountCol::SaleQty, QStringLiteral("2"));
        g.setTextMatrix(r, CountCol::AdjustQty, QStringLiteral("0"));
        // Fills the derived columns of row r from the movements just set, so the grid starts in
        // the state a calculation leaves.
        CalcSCQty(g, r);
    }
    return g;
}

// Flattens every cell row by row, fixed rows and columns included, so one comparison checks the
// whole grid.
QStringList Cells(const FlexGridModel &g)
{
    QStringList all;
    for (int r = 0; r < g.rows(); ++r)
        for (int c = 0; c < g.cols(); ++c)
            all << g.textMatrix(r, c);
    return all;
}

QString Helper()
{
    // Path of the helper program that the child-process tests start, taken from the DRAFT_HELPER
    // string given by the build.
    return QStringLiteral(DRAFT_HELPER);
}

} // namespace

class tst_countdraft : public QObject {
    Q_OBJECT

    test::ScriptedSeam *m_seam = nullptr;

private slots:
    // Created once before the first test and deleted after the last, so every test runs with the
    // same instance alive.
    void initTestCase() { m_seam = new test::ScriptedSeam; }
    void cleanupTestCase() { delete m_seam; }

    void roundTrip_data()
    {
        QTest::addColumn<QString>("text");
        // Each row is a text that the journal's line form must carry through unchanged:
        // separators, escapes, controls, invalid UTF-16, characters outside the BMP, empty, padded
        // and very long text.
        QTest::newRow("chinese") << QStringLiteral("盤點數量：一二三，備註（補貨）");
        QTest::newRow("tab newline cr") << QStringLiteral("a\tb\nc\r\nd");
        QTest::newRow("backslashes") << QStringLiteral("\\t is not a tab \\\\ \\x41 \\u4e00 \\");
        // Built with an explicit length of 7 so the embedded NUL stays in the string instead of
        // ending it.
        QTest::newRow("nul and controls") << QString::fromUtf16(u"x\0y\x01\x1f\x7fz", 7);
        // An unpaired high and low surrogate are invalid UTF-16, yet they must come back as the
        // same code units.
        QTest::newRow("lone surrogates") << QString::fromUtf16(u"\xD800" u"z\xDC00", 3);
        QTest::newRow("pair outside bmp") << QStringLiteral("𠀀😀");
        QTest::newRow("empty") << QString();
        QTest::newRow("blanks") << QStringLiteral("  12.5  ");
        // Text shaped like journal lines, checking that escaping keeps it inside one record so it
        // cannot pass for a group of its own.
        QTest::newRow("looks like a group") << QStringLiteral("\nG\t9\t2026-01-01T00:00:00.000Z\t1\t5\n3\ta\tb\tc\nE\t9\t00000000\n");
        QTest::newRow("long") << QString(20000, QChar(0x76E4));
    }

    void roundTrip()
    {
        QFETCH(QString, text);
        QTemporaryDir dir;
        // The category carries a tab, a newline and part of the text, so the header has to escape
        // the key as well as the records.
        const CountDraftKey key{QDate(2026, 2, 28), QDate(2026, 2, 1), QStringLiteral("類\t別\n") + text.left(50)};
        CountDraftJournal journal;
        QVERIFY(journal.open(dir.path(), key).ok);
        const QString name = QStringLiteral("料") + text;
        // The text also serves as the material number here; for the empty row the number falls
        // back to "N-" plus the name.
        QVERIFY(journal.append(Change(name, CountCol::Remark, text, text)).ok);
        QVERIFY(journal.append({Change(name, CountCol::SCQty, QStringLiteral("12")),
                                Change(QStringLiteral("其他"), CountCol::SOQty, text)})
                    .ok);
        journal.close();

        const CountDraft d = ReadCountDraft(CountDraftPath(dir.path(), key), key);
        QCOMPARE(d.status, DraftStatus::Ok);
        QVERIFY(d.key == key);
        QCOMPARE(d.groups, 2);
        QCOMPARE(d.droppedBytes, 0);
        // Three distinct (material, column) pairs: the name in Remark, the name in SCQty, and 其他
        // in SOQty.
        QCOMPARE(d.lastValues.size(), size_t(3));
        QCOMPARE(d.lastValues[0].matName, name);
        QCOMPARE(d.lastValues[0].col, int(CountCol::Remark));
        QCOMPARE(d.lastValues[0].text, text);
        QCOMPARE(d.lastValues[0].matNo, QStringLiteral("N-") + name);  // the number given last for the name
        QCOMPARE(d.lastValues[1].text, QStringLiteral("12"));
        QCOMPARE(d.lastValues[2].text, text);
        // Two materials changed, the name and 其他, whatever the number of columns touched.
        QCOMPARE(d.changedRows(), 2);
        // One line per record: no text breaks the line form.
        const QByteArray bytes = ReadBytes(d.path);
        // One header line, one line per record (three) and two further lines for each of the two
        // groups; any text that leaked a raw newline would raise the count.
        QCOMPARE(bytes.count('\n'), 1 + 3 + 2 * 2);
    }

    void lastValueAndTime()
    {
        QTemporaryDir dir;
        CountDraftJournal journal;
        QVERIFY(journal.open(dir.path(), kKey).ok);
        // The window is widened by one millisecond on each side so a timestamp recorded at the
        // same millisecond still falls inside it.
        const QDateTime before = QDateTime::currentDateTime().addMSecs(-1);
        QVERIFY(journal.append(Change(QStringLiteral("甲"), CountCol::SCQty, QStringLiteral("1"))).ok);
        QVERIFY(journal.append(Change(QStringLiteral("乙"), CountCol::SCQty, QStringLiteral("2"))).ok);
        QVERIFY(journal.append(Change(QStringLiteral("甲"), CountCol::SCQty, QStringLiteral("3"))).ok);
        QVERIFY(journal.append(Change(QStringLiteral("甲"), CountCol::SOQty, QStringLiteral("4"))).ok);
        const QDateTime after = QDateTime::currentDateTime().addMSecs(1);
        // Appends leave a sync pending; sync flushes and clears it, which the next check confirms.
        QVERIFY(journal.syncPending());
        QVERIFY(journal.sync());
        QVERIFY(!journal.syncPending());
        const CountDraft d = ReadCountDraft(journal.path(), kKey);
        QCOMPARE(d.status, DraftStatus::Ok);
        // Records count every change written, four here, though only three (material, column)
        // pairs survive as last values.
        QCOMPARE(d.records, 4);
        const auto v = Values(d);
        QCOMPARE(v.size(), 3);
        // Column 9 is where these expectations put SCQty and column 12 SOQty; 甲 in SCQty was
        // written twice, and the later 3 wins over 1.
        QCOMPARE(v.value(QStringLiteral("甲|9")), QStringLiteral("3"));
        QCOMPARE(v.value(QStringLiteral("乙|9")), QStringLiteral("2"));
        QCOMPARE(v.value(QStringLiteral("甲|12")), QStringLiteral("4"));
        QCOMPARE(d.changedRows(), 2);
        QVERIFY(d.lastChange >= before && d.lastChange <= after);
        // The time of the last change comes back in local time, so it can be formatted directly
        // for the question shown to the user.
        QCOMPARE(d.lastChange.timeSpec(), Qt::LocalTime);
        const QString q = CountDraftQuestion(d);
        // The question names the count date in slash form, the number of changed rows as "2 筆",
        // and the last change to the second.
        QVERIFY2(q.contains(QStringLiteral("2026/11/30")) && q.contains(QStringLiteral("2 筆"))
                     && q.contains(d.lastChange.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"))),
                 qPrintable(q));
    }

    // Every prefix of a file whose last group is cut reads as the state before
    // that group, or (whole) after it; never in between, never refused.
    void cutLastGroup_data()
    {
        QTest::addColumn<int>("lastSize");
        QTest::newRow("one change") << 1;
        QTest::newRow("a paste of 40") << 40;
    }

    void cutLastGroup()
    {
        QFETCH(int, lastSize);
        QTemporaryDir dir;
        CountDraftJournal journal;
        QVERIFY(journal.open(dir.path(), kKey).ok);
        QVERIFY(journal.append(Change(QStringLiteral("甲"), CountCol::SCQty, QStringLiteral("1"))).ok);
        QVERIFY(journal.append({Change(QStringLiteral("乙"), CountCol::Remark, QStringLiteral("備\t註")),
                                Change(QStringLiteral("甲"), CountCol::SCQty, QStringLiteral("2"))})
                    .ok);
        const QString path = journal.path();
        const QByteArray beforeBytes = ReadBytes(path);
        std::vector<DraftChange> last;
        for (int i = 0; i < lastSize; ++i)
            last.push_back(Change(i % 2 ? QStringLiteral("甲") : QStringLiteral("丙%1").arg(i), CountCol::SCQty,
                                  QStringLiteral("值\n%1").arg(i)));
        QVERIFY(journal.append(last).ok);
        journal.close();
        const QByteArray full = ReadBytes(path);
        // Appending only adds bytes, so the file before the last group is an exact prefix of the
        // full file.
        QVERIFY(full.startsWith(beforeBytes));

        const QString cut = dir.filePath(QStringLiteral("cut.jnl"));
        WriteBytes(cut, beforeBytes);
        const auto beforeState = Values(ReadCountDraft(cut, kKey));
        // Before the last group the draft holds 甲 in SCQty and 乙 in Remark.
        QCOMPARE(beforeState.size(), 2);
        const CountDraft whole = ReadCountDraft(path, kKey);
        const auto afterState = Values(whole);
        // The two states must differ, or the loop below could not tell a partial read from a whole
        // one.
        QVERIFY(afterState != beforeState);

        // Every length from the end of the second group to the full file is tried; for example, 30
        // bytes past the second group must read as the before state with 30 dropped bytes and
        // still two groups.
        for (qsizetype n = beforeBytes.size(); n <= full.size(); ++n) {
            WriteBytes(cut, full.left(n));
            const CountDraft d = ReadCountDraft(cut, kKey);
            QCOMPARE(d.status, DraftStatus::Ok);
            if (n == full.size()) {
                QCOMPARE(Values(d), afterState);
                QCOMPARE(d.droppedBytes, 0);
            } else {
                QVERIFY2(Values(d) == beforeState, qPrintable(QStringLiteral("cut at %1 of %2").arg(n).arg(full.size())));
                QCOMPARE(d.droppedBytes, n - beforeBytes.size());
                QCOMPARE(d.groups, 2);
            }
        }
        // A header cut short is no draft, never a draft with changes.
        const qsizetype headerEnd = full.indexOf('\n');
        for (qsizetype n = 0; n <= headerEnd; ++n) {
            WriteBytes(cut, full.left(n));
            // Read without a key here, so the refusal comes from the header form alone.
            QCOMPARE(ReadCountDraft(cut).status, DraftStatus::NotADraft);
        }
    }

    // A journal opened on a draft with a cut tail drops the tail, so what is
    // appended after it is read.
    void appendAfterCutTail()
    {
        QTemporaryDir dir;
        QString path;
        {
            CountDraftJournal journal;
            QVERIFY(journal.open(dir.path(), kKey).ok);
            QVERIFY(journal.append(Change(QStringLiteral("甲"), CountCol::SCQty, QStringLiteral("1"))).ok);
            QVERIFY(journal.append(Change(QStringLiteral("乙"), CountCol::SCQty, QStringLiteral("2"))).ok);
            // The scope ends this journal before the file is cut and a second journal opens it.
            path = journal.path();
        }
        const QByteArray full = ReadBytes(path);
        // Removing five bytes cuts the group holding 乙, leaving only the 甲 group whole.
        WriteBytes(path, full.left(full.size() - 5));
        CountDraftJournal journal;
        QVERIFY(journal.open(dir.path(), kKey).ok);
        QVERIFY(journal.append(Change(QStringLiteral("丙"), CountCol::SCQty, QStringLiteral("3"))).ok);
        journal.close();
        const CountDraft d = ReadCountDraft(path, kKey);
        // No dropped bytes after reopening shows the cut tail was removed from the file, not
        // merely skipped when read.
        QCOMPARE(d.droppedBytes, 0);
        const auto v = Values(d);
        // 乙 is gone with the cut group, and 丙, appended after reopening, is read.
        QCOMPARE(v.size(), 2);
        QCOMPARE(v.value(QStringLiteral("甲|9")), QStringLiteral("1"));
        QCOMPARE(v.value(QStringLiteral("丙|9")), QStringLiteral("3"));
    }

    // A journal grown large is rewritten whole when opened again, holding
    // what rebuilds the same grid.
    void compactsOnOpen()
    {
        QTemporaryDir dir;
        FlexGridModel typed = CountGrid(20);
        QString path;
        {
            CountDraftJournal journal;
            QVERIFY(journal.open(dir.path(), kKey).ok);
            path = journal.path();
            // Rounds continue until the file passes 5 MiB (5 << 20 bytes), which makes the reopen
            // below compact it.
            for (int round = 0; QFileInfo(path).size() <= 5 << 20; ++round) {
                std::vector<DraftChange> paste;
                for (int i = 0; i < 4000; ++i) {
                    const int m = i % 20;
                    // Each paste spreads 4000 changes over 20 materials, with the column switching
                    // between BBQty and SCQty as (round + i) % 3 varies, so both columns end with
                    // many overwritten values.
                    const int col = (round + i) % 3 == 0 ? CountCol::BBQty : CountCol::SCQty;
                    paste.push_back(Change(QStringLiteral("物料%1").arg(m), col, QString::number(round * 7 + i % 13)));
                }
                QVERIFY(journal.append(paste).ok);
            }
        }
        const CountDraft before = ReadCountDraft(path, kKey);
        // The grid restored from the large journal is the reference the compacted journal must
        // rebuild exactly.
        RestoreCountDraft(typed, before);

        CountDraftJournal journal;
        QVERIFY(journal.open(dir.path(), kKey).ok);
        // Reopening rewrote megabytes of history as one group under 10000 bytes.
        QVERIFY(QFileInfo(path).size() < 10000);
        const CountDraft after = ReadCountDraft(path, kKey);
        QCOMPARE(after.groups, 1);
        QCOMPARE(Values(after), Values(before));
        // Compaction keeps the time of the last change rather than stamping the rewrite time.
        QCOMPARE(after.lastChange, before.lastChange);
        FlexGridModel restored = CountGrid(20);
        RestoreCountDraft(restored, after);
        QCOMPARE(Cells(restored), Cells(typed));
        // Hidden files are listed too, so a leftover temporary or backup file from the rewrite
        // would fail this check.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(path).fileName()});
    }

    void otherCount_data()
    {
        QTest::addColumn<CountDraftKey>("expected");
        // Each row differs from kKey in one part of the key: count date, opening date, or category
        // (empty here).
        QTest::newRow("count date") << CountDraftKey{QDate(2026, 12, 31), kKey.openingDate, kKey.category};
        QTest::newRow("opening date") << CountDraftKey{kKey.countDate, QDate(2026, 10, 1), kKey.category};
        QTest::newRow("all categories") << CountDraftKey{kKey.countDate, kKey.openingDate, QString()};
    }

    void otherCount()
    {
        QFETCH(CountDraftKey, expected);
        QTemporaryDir dir;
        CountDraftJournal journal;
        QVERIFY(journal.open(dir.path(), kKey).ok);
        QVERIFY(journal.append(Change(QStringLiteral("物料1"), CountCol::SCQty, QStringLiteral("99"))).ok);
        journal.close();
        // The file is put where the other count's draft would be.
        const QString theirs = CountDraftPath(dir.path(), expected);
        // The file keeps the header written for kKey while its name belongs to the expected key.
        QVERIFY(QFile::rename(journal.path(), theirs));
        const CountDraft d = ReadCountDraft(theirs, expected);
        QCOMPARE(d.status, DraftStatus::OtherCount);
        QVERIFY(!d.hasChanges());
        QVERIFY(d.replay.empty());
        // The message describes the count the file actually holds, with kKey's date and category,
        // not the one expected.
        QVERIFY2(d.message.contains(QStringLiteral("另一次盤點")) && d.message.contains(QStringLiteral("2026/11/30"))
                     && d.message.contains(QStringLiteral("乾貨")),
                 qPrintable(d.message));
        FlexGridModel grid = CountGrid(3);
        const QStringList cells = Cells(grid);
        // A draft refused as another count's restores nothing, and the grid keeps every cell.
        const DraftRestore r = RestoreCountDraft(grid, d);
        QCOMPARE(r.changedRows, 0);
        QCOMPARE(Cells(grid), cells);

        // Opening the journal of the expected count sets the file aside and starts anew.
        CountDraftJournal other;
        QVERIFY(other.open(dir.path(), expected).ok);
        // Opening for the expected count renames the foreign file with a ".bad" suffix instead of
        // deleting it.
        QVERIFY(QFile::exists(theirs + QStringLiteral(".bad")));
        // A fresh empty draft then stands at the expected path and reads as Ok without changes.
        QCOMPARE(ReadCountDraft(theirs, expected).status, DraftStatus::Ok);
        QVERIFY(!ReadCountDraft(theirs, expected).hasChanges());
    }

    void refusedFiles_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("words");
        // The header and group are built by the library itself, so each row below differs from a
        // valid file only by the one change it makes.
        const QByteArray header = CountDraftHeader(kKey);
        const QByteArray group = CountDraftGroup(1, QDateTime::currentDateTime(), {Change(QStringLiteral("甲"), 9, QStringLiteral("1"))});
        QByteArray older = header;
        // The version edits depend on the header holding the literal text "version 1".
        older.replace("version 1", "version 0");
        QByteArray newer = header;
        newer.replace("version 1", "version 2");
        QTest::newRow("older version") << older + group << int(DraftStatus::OtherVersion) << QStringLiteral("舊版");
        QTest::newRow("newer version") << newer + group << int(DraftStatus::OtherVersion) << QStringLiteral("新版");
        QTest::newRow("empty file") << QByteArray() << int(DraftStatus::NotADraft) << QStringLiteral("不是");
        QTest::newRow("a csv") << QByteArray("物料,數量\n甲,1\n") << int(DraftStatus::NotADraft) << QStringLiteral("不是");
        QTest::newRow("binary") << QByteArray("\x00\xff\xfe\x01\n\x02", 6) << int(DraftStatus::NotADraft)
                                << QStringLiteral("不是");
        QByteArray badDate = header;
        // Month 13 keeps the header's form but gives a date that cannot parse.
        badDate.replace("2026/11/30", "2026/13/30");
        QTest::newRow("bad date") << badDate + group << int(DraftStatus::NotADraft) << QStringLiteral("不是");
        // Whole groups (their check sums hold) with what no draft holds.
        QTest::newRow("foreign column") << header + CountDraftGroup(1, QDateTime::currentDateTime(), {Change(QStringLiteral("甲"), 5, QStringLiteral("1"))})
                                        << int(DraftStatus::NotADraft) << QStringLiteral("不是");
        QTest::newRow("no material") << header + CountDraftGroup(1, QDateTime::currentDateTime(), {Change(QString(), 9, QStringLiteral("1"), QStringLiteral("x"))})
                                     << int(DraftStatus::NotADraft) << QStringLiteral("不是");
    }

    void refusedFiles()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, status);
        QFETCH(QString, words);
        QTemporaryDir dir;
        const QString path = CountDraftPath(dir.path(), kKey);
        WriteBytes(path, bytes);
        const CountDraft d = ReadCountDraft(path, kKey);
        QCOMPARE(int(d.status), status);
        QVERIFY(!d.hasChanges());
        QVERIFY(d.replay.empty());
        // Every refusal message carries its kind's words and the file name, so the user can find
        // the file.
        QVERIFY2(d.message.contains(words) && d.message.contains(QFileInfo(path).fileName()), qPrintable(d.message));
        FlexGridModel grid = CountGrid(2);
        const QStringList cells = Cells(grid);
        // A refused draft must leave the grid untouched, the same as a draft of another count.
        RestoreCountDraft(grid, d);
        QCOMPARE(Cells(grid), cells);
    }

    // Damage inside an earlier group leaves it and every later group off;
    // the groups before it stand.
    void damagedMiddleGroup()
    {
        QTemporaryDir dir;
        CountDraftJournal journal;
        QVERIFY(journal.open(dir.path(), kKey).ok);
        QVERIFY(journal.append(Change(QStringLiteral("甲"), 9, QStringLiteral("1"))).ok);
        // The file size after the first group marks where the whole part must end once a later
        // group is damaged.
        const qsizetype firstEnd = ReadBytes(journal.path()).size();
        QVERIFY(journal.append(Change(QStringLiteral("乙"), 9, QStringLiteral("22"))).ok);
        QVERIFY(journal.append(Change(QStringLiteral("丙"), 9, QStringLiteral("3"))).ok);
        journal.close();
        QByteArray bytes = ReadBytes(journal.path());
        // Searching from the first group's end finds the 22 written by 乙's group; changing it to
        // 72 breaks that group's check sum.
        const qsizetype at = bytes.indexOf("22", firstEnd);
        bytes[at] = '7';
        WriteBytes(journal.path(), bytes);
        const CountDraft d = ReadCountDraft(journal.path(), kKey);
        QCOMPARE(d.status, DraftStatus::Ok);
        // 丙's group is intact yet dropped as well, since reading stops at the first damaged group.
        QCOMPARE(Values(d).keys(), QList<QString>{QStringLiteral("甲|9")});
        QCOMPARE(d.wholeBytes, firstEnd);
    }

    void missingFile()
    {
        QTemporaryDir dir;
        const CountDraft d = ReadCountDraft(dir.filePath(QStringLiteral("none.jnl")), kKey);
        QCOMPARE(d.status, DraftStatus::Missing);
        // A missing draft is not an error to report, so it carries no message.
        QVERIFY(d.message.isEmpty());
        QString error;
        // Removing a draft that does not exist still counts as success.
        QVERIFY(RemoveCountDraft(dir.filePath(QStringLiteral("none.jnl")), &error));
    }

    // The journal cannot be opened: said once, and every change after it is
    // refused quietly, so entry goes on without a draft.
    void unwritableFolder_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("folder under a file") << QStringLiteral("underfile");
        QTest::newRow("no folder") << QStringLiteral("missing");
        QTest::newRow("draft name is a folder") << QStringLiteral("dirname");
        QTest::newRow("folder without write permission") << QStringLiteral("chmod");
    }

    void unwritableFolder()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        // DAT is created in every case, so the permission reset below always finds it.
        QString folder = dir.filePath(QStringLiteral("DAT"));
        QVERIFY(QDir().mkpath(folder));
        if (kind == QLatin1String("underfile")) {
            WriteBytes(dir.filePath(QStringLiteral("file")), "x");
            // A folder path under a regular file can never be created.
            folder = dir.filePath(QStringLiteral("file/DAT"));
        } else if (kind == QLatin1String("missing")) {
            folder = dir.filePath(QStringLiteral("nowhere"));
        } else if (kind == QLatin1String("dirname")) {
            // A directory sits at the very path the draft file would take.
            QVERIFY(QDir().mkpath(CountDraftPath(folder, kKey)));
        } else if (kind == QLatin1String("chmod")) {
            // Root ignores a folder's write permission, so this case cannot fail as root.
            if (::geteuid() == 0)
                QSKIP("root writes into a folder of mode 0500; readOnlyFileSystem covers this as root");
            QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
        }
        CountDraftJournal journal;
        const DraftWrite opened = journal.open(folder, kKey);
        // Permissions are restored before any check so that QTemporaryDir can still delete the
        // tree when a check fails.
        QFile::setPermissions(dir.filePath(QStringLiteral("DAT")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QVERIFY(!opened.ok);
        QVERIFY(!journal.isOpen());
        QVERIFY2(opened.message.contains(QStringLiteral("無法寫入盤點草稿")) && opened.message.contains(QStringLiteral("仍可繼續輸入")),
                 qPrintable(opened.message));
        // After the one failed open, each append fails with no message, so the user is told only
        // once.
        for (int i = 0; i < 3; ++i) {
            const DraftWrite w = journal.append(Change(QStringLiteral("甲"), 9, QStringLiteral("1")));
            QVERIFY(!w.ok);
            QVERIFY(w.message.isEmpty());
        }
    }

    // A folder on a read-only file system, which stops root as well: the
    // child opens the journal inside a user namespace with a read-only tmpfs
    // mounted on the folder.
    void readOnlyFileSystem()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("DAT"));
        QVERIFY(QDir().mkpath(folder));
        QProcess p;
        // unshare -r maps the user to root in a new user namespace and -m gives it its own mounts;
        // in the script $0 is the folder and $1 the helper.
        p.start(QStringLiteral("unshare"),
                {QStringLiteral("-rm"), QStringLiteral("sh"), QStringLiteral("-c"),
                 QStringLiteral("mount -t tmpfs -o ro none \"$0\" || exit 90; exec \"$1\" open \"$0\""), folder, Helper()});
        if (!p.waitForStarted())
            QSKIP("unshare is not installed");
        QVERIFY(p.waitForFinished(30000));
        // Exit 1 with no output is taken as unshare itself failing, which leaves nothing to test
        // here.
        if (p.exitCode() == 90 || (p.exitCode() == 1 && p.readAllStandardOutput().isEmpty()))
            QSKIP("no user namespace with mounts here");
        const QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split(u'\n');
        // The expected exit code 3 and the four lines are the helper's report of one refused open
        // and two quiet refused appends.
        QCOMPARE(p.exitCode(), 3);
        QCOMPARE(lines.value(0), QStringLiteral("refused"));
        QVERIFY2(lines.value(1).contains(QStringLiteral("無法寫入盤點草稿")), qPrintable(lines.value(1)));
        QCOMPARE(lines.value(2), QStringLiteral("append no []"));
        QCOMPARE(lines.value(3), QStringLiteral("append no []"));
    }

    // A write that fails midway (here the file size limit) takes back what it
    // wrote, says so once, and the draft keeps every group before it.
    void failedWriteTakenBack()
    {
        QTemporaryDir dir;
        CountDraftJournal journal;
        QVERIFY(journal.open(dir.path(), kKey).ok);
        QVERIFY(journal.append(Change(QStringLiteral("甲"), 9, QStringLiteral("1"))).ok);
        const qint64 size = QFileInfo(journal.path()).size();
        std::vector<DraftChange> paste;
        // Two thousand changes write far more than the 4096 bytes allowed past the current size,
        // so the write fails partway.
        for (int i = 0; i < 2000; ++i)
            paste.push_back(Change(QStringLiteral("物料%1").arg(i), 9, QString::number(i)));

        rlimit old{};
        QCOMPARE(::getrlimit(RLIMIT_FSIZE, &old), 0);
        // Ignoring SIGXFSZ makes a write past the limit fail with an error instead of ending the
        // test process.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = old;
        // Only the soft limit is lowered, so it can be raised back to the old value.
        small.rlim_cur = rlim_t(size + 4096);
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
        const DraftWrite first = journal.append(paste);
        const DraftWrite second = journal.append(Change(QStringLiteral("乙"), 9, QStringLiteral("2")));
        ::setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);

        QVERIFY(!first.ok);
        QVERIFY2(first.message.contains(QStringLiteral("無法寫入盤點草稿")), qPrintable(first.message));
        QVERIFY(!second.ok);
        // After the failed write, later appends are refused without a second message.
        QVERIFY(second.message.isEmpty());
        // The file is back to its size before the paste, so no partial group remains.
        QCOMPARE(QFileInfo(journal.path()).size(), size);
        const CountDraft d = ReadCountDraft(journal.path(), kKey);
        QCOMPARE(d.droppedBytes, 0);
        QCOMPARE(Values(d).keys(), QList<QString>{QStringLiteral("甲|9")});
    }

    void heldByAnotherJournal()
    {
        QTemporaryDir dir;
        CountDraftJournal first;
        QVERIFY(first.open(dir.path(), kKey).ok);
        QVERIFY(first.append(Change(QStringLiteral("甲"), 9, QStringLiteral("1"))).ok);
        CountDraftJournal second;
        // A second journal on the same draft is refused while the first holds it.
        const DraftWrite w = second.open(dir.path(), kKey);
        QVERIFY(!w.ok);
        QVERIFY2(w.message.contains(QStringLiteral("另一個程式使用中")), qPrintable(w.message));
        QVERIFY(first.append(Change(QStringLiteral("乙"), 9, QStringLiteral("2"))).ok);
        // The refused open did not disturb the first journal, which keeps writing both changes.
        QCOMPARE(Values(ReadCountDraft(first.path(), kKey)).size(), 2);
    }

    void closeAndDiscard()
    {
        QTemporaryDir dir;
        {
            CountDraftJournal journal;
            QVERIFY(journal.open(dir.path(), kKey).ok);
            QVERIFY(QFile::exists(journal.path()));
            QCOMPARE(ReadCountDraft(journal.path(), kKey).status, DraftStatus::Ok);
            journal.close();
            // Closing a journal with no change deletes its file, so opening alone leaves no draft
            // to offer.
            QVERIFY2(!QFile::exists(journal.path()), "a journal without a change is not left behind");
        }
        CountDraftJournal journal;
        QVERIFY(journal.open(dir.path(), kKey).ok);
        QVERIFY(journal.append(Change(QStringLiteral("甲"), 9, QStringLiteral("1"))).ok);
        journal.close();
        QVERIFY(QFile::exists(journal.path()));
        // FindCountDrafts lists the full path of each draft left in the folder.
        QCOMPARE(FindCountDrafts(dir.path()), QStringList{journal.path()});
        QVERIFY(journal.open(dir.path(), kKey).ok);
        QVERIFY(ReadCountDraft(journal.path(), kKey).hasChanges());
        QString error;
        // Discard deletes the file of an open journal, after which no draft is found.
        QVERIFY(journal.discard(&error));
        QVERIFY(!QFile::exists(journal.path()));
        QVERIFY(FindCountDrafts(dir.path()).isEmpty());
    }

    void fileNameSafety_data()
    {
        QTest::addColumn<QString>("category");
        // Rows cover path separators, parent-folder climbs, NUL, names differing only in letter
        // case, and two long names differing by one final letter.
        QTest::newRow("empty") << QString();
        QTest::newRow("slash") << QStringLiteral("/");
        QTest::newRow("dot dot") << QStringLiteral("..");
        QTest::newRow("climbing") << QStringLiteral("../../etc/passwd");
        QTest::newRow("backslash") << QStringLiteral("..\\..\\x");
        QTest::newRow("nul") << QString(QChar(0));
        QTest::newRow("chinese") << QStringLiteral("乾貨/冷凍");
        QTest::newRow("upper") << QStringLiteral("A");
        QTest::newRow("lower") << QStringLiteral("a");
        QTest::newRow("very long") << QString(5000, QChar(0x8CA8));
        QTest::newRow("very long, one more") << QString(5000, QChar(0x8CA8)) + u'x';
    }

    void fileNameSafety()
    {
        QFETCH(QString, category);
        const CountDraftKey key{QDate(2026, 11, 30), QDate(2026, 11, 1), category};
        const QString name = CountDraftFileName(key);
        // Only hex digits and fixed words may follow the dates, so no category can put a separator
        // or dot sequence into the name.
        static const QRegularExpression form(QStringLiteral("^TRV518-draft-20261130-20261101-(all|c[0-9a-f]+(-[0-9a-f]{32})?)\\.jnl$"));
        QVERIFY2(form.match(name).hasMatch(), qPrintable(name));
        // Even a 5000-character category must give a name of at most 160 characters.
        QVERIFY(name.size() <= 160);
        // Names differ wherever keys do, letter case included.
        static QHash<QString, QString> seen;
        QVERIFY2(!seen.contains(name) || seen.value(name) == category, qPrintable(name));
        seen.insert(name, category);

        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("DAT"));
        QVERIFY(QDir().mkpath(folder));
        CountDraftJournal journal;
        QVERIFY(journal.open(folder, key).ok);
        QVERIFY(journal.append(Change(QStringLiteral("甲"), 9, QStringLiteral("1"))).ok);
        journal.close();
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{name});
        // Nothing appears beside DAT in the parent folder, so no category writes outside its
        // folder.
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{QStringLiteral("DAT")});
        const CountDraft d = ReadCountDraft(journal.path(), key);
        QCOMPARE(d.status, DraftStatus::Ok);
        // The category is read back from the file exactly, even though the name holds only digits.
        QCOMPARE(d.key.category, category);
    }

    void keyOfPeriod()
    {
        CountPeriod p;
        // The opening date carries a time and slashes and the count date uses dashes; both must
        // give the dates of kKey.
        p.bb = QStringLiteral("2026/11/01 00:00:00");
        p.sc = QStringLiteral("2026-11-30");
        p.matType = QStringLiteral("乾貨");
        QVERIFY(CountDraftKeyOf(p) == kKey);
    }

    void changesOfAGroup()
    {
        const FlexGridModel grid = CountGrid(3);
        // Row 2 holds 物料1 and row 3 物料2; row 0 is the caption row.
        const CellChanges group{CellChange{2, CountCol::SCQty, QStringLiteral("1"), QStringLiteral("7")},
                                CellChange{2, CountCol::AdjustQty, QStringLiteral("0"), QStringLiteral("3")},
                                CellChange{0, CountCol::SCQty, QString(), QStringLiteral("caption")},
                                CellChange{3, CountCol::Remark, QString(), QStringLiteral("備註")}};
        const std::vector<DraftChange> d = DraftChangesOf(grid, group);
        // Of four changes only two are journaled: the AdjustQty change and the caption-row change
        // give no draft change.
        QCOMPARE(d.size(), size_t(2));
        QCOMPARE(d[0].matName, QStringLiteral("物料1"));
        QCOMPARE(d[0].matNo, QStringLiteral("M00001"));
        QCOMPARE(d[0].col, int(CountCol::SCQty));
        QCOMPARE(d[0].text, QStringLiteral("7"));
        QCOMPARE(d[1].matName, QStringLiteral("物料2"));
        QCOMPARE(d[1].text, QStringLiteral("備註"));
        // Reversed gives the changes in reverse order with before and after swapped, so the undo
        // writes the old texts, Remark first.
        const std::vector<DraftChange> undo = DraftChangesOf(grid, Reversed(group));
        QCOMPARE(undo.size(), size_t(2));
        QCOMPARE(undo[0].text, QString());
        QCOMPARE(undo[1].text, QStringLiteral("1"));
    }

    // Restored cells equal what was typed; gone materials are skipped and listed.
    void restoreSkipsGoneMaterials()
    {
        QTemporaryDir dir;
        CountDraftJournal journal;
        QVERIFY(journal.open(dir.path(), kKey).ok);
        QVERIFY(journal.append(Change(QStringLiteral("物料1"), CountCol::SCQty, QStringLiteral("25"))).ok);
        QVERIFY(journal.append({Change(QStringLiteral("已停用"), CountCol::SCQty, QStringLiteral("5"), QStringLiteral("X99")),
                                Change(QStringLiteral("物料3"), CountCol::Remark, QStringLiteral("破損\n兩箱")),
                                Change(QStringLiteral("物料3"), CountCol::SOQty, QStringLiteral("12")),
                                Change(QStringLiteral("停產"), CountCol::Remark, QStringLiteral("x"), QStringLiteral("X98"))})
                    .ok);
        journal.close();
        const CountDraft d = ReadCountDraft(journal.path(), kKey);
        // Four materials changed in the draft, two of which are not in the grid.
        QCOMPARE(d.changedRows(), 4);

        FlexGridModel grid = CountGrid(5);
        const QString book1 = grid.textMatrix(2, CountCol::SCQty);
        const DraftRestore r = RestoreCountDraft(grid, d);
        // Only the two rows whose materials are in the grid change: row 2 is 物料1 and row 4 is 物料3.
        QCOMPARE(r.changedRows, 2);
        QCOMPARE(grid.textMatrix(2, CountCol::SCQty), QStringLiteral("25"));
        // The difference is recomputed from the restored count: 25 less the book quantity held
        // before the restore.
        QCOMPARE(grid.textMatrix(2, CountCol::AdjustQty), QString::number(25 - book1.toDouble()));
        QCOMPARE(grid.textMatrix(4, CountCol::Remark), QStringLiteral("破損\n兩箱"));
        QCOMPARE(grid.textMatrix(4, CountCol::SOQty), QStringLiteral("12"));
        // Gone materials are listed as number then name, in the order the draft holds them.
        QCOMPARE(r.gone, (QStringList{QStringLiteral("X99 已停用"), QStringLiteral("X98 停產")}));
        QVERIFY(r.goneMessage().contains(QStringLiteral("X99 已停用")));
        // The cells changed, by row and column, the difference included.
        QCOMPARE(r.cells.size(), 4);
        QCOMPARE(r.cells[0].row, 2);
        QCOMPARE(r.cells[0].col, int(CountCol::SCQty));
        QCOMPARE(r.cells[0].before, book1);
        QCOMPARE(r.cells[0].after, QStringLiteral("25"));
        QCOMPARE(r.cells[1].col, int(CountCol::AdjustQty));
        QCOMPARE(r.cells[2].row, 4);
        QCOMPARE(r.cells[2].col, int(CountCol::Remark));
        QCOMPARE(r.cells[3].col, int(CountCol::SOQty));
    }

    // A session typed at random (opening and counted quantities, remarks,
    // order quantities, pastes, undos as restoring changes), each step
    // applied by the edit routine and journaled; restoring the
    // journal onto a fresh grid gives every cell back, and so does the
    // journal compacted by a rewrite.
    void restoreRebuildsTypedGrid()
    {
        QTemporaryDir dir;
        // A fixed seed makes every round's session the same on each run, so a failure can be
        // repeated.
        QRandomGenerator rng(518);
        for (int round = 0; round < 20; ++round) {
            FlexGridModel typed = CountGrid(12);
            CountDraftJournal journal;
            QVERIFY(journal.open(dir.path(), kKey).ok);
            // A step as the window takes it: the cells set and their rows
            // recomputed by the edit routine, then journaled.
            auto step = [&](const CellChanges &group, bool undo = false) {
                ApplyCellChanges(typed, group, undo);
                // An undo journals the reversed group, so the draft records what the cells went
                // back to.
                return journal.append(DraftChangesOf(typed, undo ? Reversed(group) : group)).ok;
            };
            auto typedCell = [&](int row, int col, const QString &text) {
                return CellChanges{CellChange{row, col, typed.textMatrix(row, col), text}};
            };
            for (int n = 0; n < 60; ++n) {
                if (rng.bounded(6) == 0) {
                    // A paste into the counted column, then perhaps its undo.
                    CellChanges paste;
                    // A paste fills SCQty from a random row through row 12, the last row.
                    for (int row = 1 + rng.bounded(12); row <= 12; ++row)
                        paste.append(typedCell(row, CountCol::SCQty, QString::number(rng.bounded(1000))));
                    QVERIFY(step(paste));
                    if (rng.bounded(2))
                        QVERIFY(step(paste, true));
                } else {
                    static const int cols[] = {CountCol::BBQty, CountCol::SCQty, CountCol::Remark, CountCol::SOQty};
                    const int col = cols[rng.bounded(4)];
                    const QString text = col == CountCol::Remark ? QStringLiteral("備註%1").arg(rng.bounded(100))
                                                                 : QString::number(rng.bounded(-50, 500));
                    QVERIFY(step(typedCell(1 + rng.bounded(12), col, text)));
                }
            }
            const CountDraft d = ReadCountDraft(journal.path(), kKey);
            FlexGridModel restored = CountGrid(12);
            const DraftRestore r = RestoreCountDraft(restored, d);
            QVERIFY(r.gone.isEmpty());
            QCOMPARE(Cells(restored), Cells(typed));

            // Rewriting with the replay collapses the journal to one group; the next step adds the
            // second.
            QVERIFY(journal.rewrite(d.replay).ok);
            QVERIFY(step(typedCell(1, CountCol::Remark, QStringLiteral("之後"))));
            const CountDraft compacted = ReadCountDraft(journal.path(), kKey);
            QCOMPARE(compacted.groups, 2);
            // The rewrite keeps the earlier last change, so it can only move forward with the new
            // step.
            QVERIFY(compacted.lastChange >= d.lastChange);
            FlexGridModel again = CountGrid(12);
            RestoreCountDraft(again, compacted);
            QCOMPARE(Cells(again), Cells(typed));
            // Discarding ends the round, so the next round's journal, at the same path, starts
            // empty.
            QVERIFY(journal.discard());
        }
    }

    // A child journals without end and is killed (SIGKILL) at several
    // moments: every change it acknowledged is in the file, and at most the
    // group it was writing besides.
    void killedWriterLosesNothingAcknowledged_data()
    {
        QTest::addColumn<int>("acks");
        QTest::addColumn<int>("batch");
        // acks is how many output lines to wait for before the kill, and batch is how many changes
        // the helper's pastes hold.
        QTest::newRow("early, small pastes") << 7 << 20;
        QTest::newRow("later, small pastes") << 400 << 20;
        QTest::newRow("large pastes") << 60 << 20000;
        QTest::newRow("many changes") << 3000 << 200;
    }

    void killedWriterLosesNothingAcknowledged()
    {
        QFETCH(int, acks);
        QFETCH(int, batch);
        QTemporaryDir dir;
        QProcess child;
        // The helper prints one line per acknowledged write: "S n" for a single change, or "B n
        // count" for a paste.
        child.start(Helper(), {QStringLiteral("journal"), dir.path(), QString::number(batch)});
        QVERIFY(child.waitForStarted());
        QByteArray out;
        // Reading continues until enough lines have arrived; a helper that stopped early fails the
        // check with its error output.
        while (out.count('\n') < acks) {
            QVERIFY2(child.state() == QProcess::Running, child.readAllStandardError().constData());
            child.waitForReadyRead(10000);
            out += child.readAllStandardOutput();
        }
        child.kill();  // SIGKILL
        QVERIFY(child.waitForFinished(10000));
        // Output already sent before the kill is collected, so late acknowledgements are checked
        // too.
        out += child.readAllStandardOutput();
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);

        const CountDraft d = ReadCountDraft(CountDraftPath(dir.path(), kKey), kKey);
        QCOMPARE(d.status, DraftStatus::Ok);
        const auto v = Values(d);
        qint64 acknowledged = 0;
        const QList<QByteArray> lines = out.split('\n');
        for (const QByteArray &line : lines) {
            if (line.isEmpty())
                continue;
            const QList<QByteArray> f = line.split(' ');
            if (f[0] == "S") {
                // A single change n is material "S<n>" in column 9 with value n.
                QCOMPARE(v.value(QStringLiteral("S%1|9").arg(QString::fromLatin1(f[1]))), QString::fromLatin1(f[1]));
                ++acknowledged;
            } else {
                QCOMPARE(f[0], QByteArray("B"));
                for (int j = 0; j < f[2].toInt(); ++j)
                    QCOMPARE(v.value(QStringLiteral("B%1-%2|9").arg(QString::fromLatin1(f[1])).arg(j)), QString::fromLatin1(f[1]));
                acknowledged += f[2].toInt();
            }
        }
        QVERIFY(acknowledged > 0);
        // Beyond what was acknowledged, only the group being written when the
        // kill came, whole.
        QVERIFY2(d.records == acknowledged || d.records == acknowledged + 1 || d.records == acknowledged + batch,
                 qPrintable(QStringLiteral("%1 records, %2 acknowledged").arg(d.records).arg(acknowledged)));
    }
};

// Runs the tests under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(tst_countdraft)
#include "tst_countdraft.moc"
