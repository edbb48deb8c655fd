#pragma once

#include "count/CountEdits.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <vector>

namespace trv {

class FlexGridModel;
struct CountPeriod;

// The draft of a count: a journal, beside the store's data, of every change
// accepted in the count grid, so that a count keyed for hours survives a
// crash of the program. One file per count (count date, opening date,
// category). Each change is appended at once with one write() on a file
// opened for appending, without a buffer of our own, so a process killed
// right after finds it in the file; a batch (a paste, an import, an undo) is
// one write, one record group, whole or absent after a crash. Where the
// file is rewritten it goes through the whole-file writer.
//
// The file: a header line
//   TRV518 count draft<TAB>version 1<TAB>count YYYY/MM/DD<TAB>opening YYYY/MM/DD<TAB>category <text>
// then record groups
//   G<TAB>seq<TAB>time (UTC, ISO 8601)<TAB>records<TAB>bytes of the records
//   col<TAB>material name<TAB>material number<TAB>new text      (one line per record)
//   E<TAB>seq<TAB>CRC-32 of the G line and the records (8 hex digits)
// Texts are UTF-8 with backslash, tab, line breaks and other control
// characters escaped (\\ \t \n \r \xHH, a lone surrogate \uHHHH). A group
// cut by a kill or a full disk fails its length, end mark or CRC and is
// left off with everything after it.

inline constexpr int kCountDraftVersion = 1;

// Which count a draft belongs to.
struct CountDraftKey {
    QDate countDate;    // the count date (the period's end)
    QDate openingDate;  // the opening date (the period's start)
    QString category;   // the category box's text; empty for every category
    bool operator==(const CountDraftKey &) const = default;
};

// The key of a calculation's period (dates in stored form, "YYYY/MM/DD"
// with or without a time).
CountDraftKey CountDraftKeyOf(const CountPeriod &period);

// The grid columns a draft journals: the opening quantity (3), the counted
// quantity (9), the remark (10) and the order quantity (12).
bool IsDraftColumn(int col);

// The draft's file name: "TRV518-draft-<count>-<opening>-<category>.jnl",
// dates as YYYYMMDD, the category as "all" when empty, else "c" and the hex
// digits of its UTF-8 (a long one cut and followed by a hash of the whole),
// so no category can reach outside the folder or pass 160 characters.
QString CountDraftFileName(const CountDraftKey &key);
// The draft's path in the data folder.
QString CountDraftPath(const QString &folder, const CountDraftKey &key);
// The paths of the draft files in a folder, for the question at start.
QStringList FindCountDrafts(const QString &folder);

// One accepted change of a cell.
struct DraftChange {
    QString matName;  // the material's name, the key the grid row is found by
    QString matNo;    // the material's number, for the messages
    int col = 0;      // a draft column (IsDraftColumn)
    QString text;     // the cell's new text
    QDateTime time;   // when it was journaled (the time of its group)
};

enum class DraftStatus {
    Missing,       // no draft file
    Ok,            // a draft of the count (it may hold no change)
    OtherCount,    // a draft of another count
    OtherVersion,  // written in an older or newer format
    NotADraft,     // not a draft, or damaged beyond a cut tail
    Unreadable,    // the file could not be read
};

// What a draft file holds.
struct CountDraft {
    DraftStatus status = DraftStatus::Missing;
    // For OtherCount, OtherVersion, NotADraft and Unreadable: what to tell the
    // user (Traditional Chinese); empty otherwise.
    QString message;
    QString path;
    CountDraftKey key;     // from the header (Ok and OtherCount)
    int version = 0;       // from the header (Ok, OtherCount, OtherVersion)
    QDateTime lastChange;  // local time of the last whole group; invalid without changes
    // The last value per (material, column), in the order of those changes.
    std::vector<DraftChange> lastValues;
    // The changes that rebuild the grid, in order: what was journaled,
    // shortened to what the final cells depend on (the stock and the
    // difference follow the order of opening and counted quantities).
    std::vector<DraftChange> replay;
    int groups = 0;          // whole groups read
    qint64 records = 0;      // records in them
    qint64 wholeBytes = 0;   // header and whole groups
    qint64 droppedBytes = 0; // a cut tail left off

    bool hasChanges() const { return !lastValues.empty(); }
    // The number of materials changed.
    int changedRows() const;
};

// Reads a draft. A cut last group is left off without a word.
CountDraft ReadCountDraft(const QString &path);
// The same, and a draft of any other count than `expected` is OtherCount
// (with its message) and holds no change.
CountDraft ReadCountDraft(const QString &path, const CountDraftKey &expected);

// The question to ask before restoring, naming the count date, the number
// of changed rows and the time of the last change.
QString CountDraftQuestion(const CountDraft &draft);

// What a restore did.
struct DraftRestore {
    int changedRows = 0;              // rows in which a cell changed
    CellChanges cells;                // by row and column, the stock (9) and difference (11) included
    QStringList gone;                 // "number name" of each material no longer in the grid
    // "草稿中下列物料已不在這次盤點中，未還原：..." listing the gone materials
    // (50 at most, then how many more); empty when none is gone.
    QString goneMessage() const;
};

// Sets the draft's cells on the count grid, finding rows by material name
// (col 2): the opening quantity recomputes the stock (CalcSCQty), the
// counted quantity the difference (CalcAdjustQty), in the order typed.
// Rows whose material is gone are skipped and listed. A draft that is not
// Ok changes nothing.
DraftRestore RestoreCountDraft(FlexGridModel &grid, const CountDraft &draft);

// The draft changes of a group of cell changes of the count grid (a typed
// cell, a paste, an import, or an undo as Reversed(group)): the material's
// name and number from the row, the new text; columns a draft does not
// journal are left out.
std::vector<DraftChange> DraftChangesOf(const FlexGridModel &grid, const CellChanges &changes);

// Removes a draft (after a commit, a delete or the user's "no"). True when
// no file is left; else false with "無法刪除盤點草稿 <file>: <cause>".
bool RemoveCountDraft(const QString &path, QString *error = nullptr);

// What a journal step did. `message` is set only the first time the journal
// fails (opening or writing); the journal then stays closed, every later
// step answers false quietly, and entry goes on without a draft.
struct DraftWrite {
    bool ok = false;
    QString message;
};

// The journal of one count, open for appending.
class CountDraftJournal final {
public:
    CountDraftJournal() = default;
    ~CountDraftJournal();
    CountDraftJournal(const CountDraftJournal &) = delete;
    CountDraftJournal &operator=(const CountDraftJournal &) = delete;

    // Opens the count's journal in the data folder, making it when there is
    // none. A draft of this count that is there goes on: a cut tail is left
    // off and a journal grown large is compacted (rewritten whole). A file
    // under that name that is no draft of this count is set aside as
    // "<name>.bad". A folder that cannot be written, or a journal that
    // another program holds, fails with a message.
    DraftWrite open(const QString &folder, const CountDraftKey &key);
    bool isOpen() const { return m_fd >= 0; }
    QString path() const { return m_path; }
    CountDraftKey key() const { return m_key; }

    // Journals one change, or a batch as one group. The time is set here.
    // Ok when the group was handed to the system whole.
    DraftWrite append(const DraftChange &change);
    DraftWrite append(const std::vector<DraftChange> &changes);

    // Syncs what was journaled to the disk (fdatasync), so that it outlives a
    // crash of the system or a power cut as well; for an idle moment of the
    // window (a timer of a few seconds while syncPending()). A change is not
    // synced on its own: measured here (bench_draft), one change takes 4 µs
    // with write() alone; with fdatasync 0.19 ms typical on a quiet disk, but
    // 0.4 to 4 ms typical, 8 ms at the 99th percentile and once 231 ms while
    // other work used the disk, past the millisecond a change may cost.
    bool sync();
    bool syncPending() const { return m_fd >= 0 && m_unsynced; }
    // When on, each group is synced before append answers (off by default).
    void setSyncEachGroup(bool on) { m_syncEach = on; }

    // Rewrites the journal whole as one group holding these changes, and
    // goes on appending after it.
    DraftWrite rewrite(const std::vector<DraftChange> &changes);

    // Closes the journal; a journal without a change is removed.
    void close();
    // Closes the journal and removes its file (commit, delete, "no").
    // False with the reason when the file could not be removed.
    bool discard(QString *error = nullptr);

    // The groups journaled through this object (and the group number of the
    // next one).
    qint64 nextSeq() const { return m_seq; }

private:
    DraftWrite fail(const QString &message);
    DraftWrite writeGroup(const QByteArray &group);
    bool openForAppend();

    QString m_path;
    CountDraftKey m_key;
    int m_fd = -1;
    qint64 m_size = 0;  // bytes of whole groups in the file
    qint64 m_seq = 1;
    bool m_hasChanges = false;
    bool m_syncEach = false;
    bool m_unsynced = false;
    bool m_failed = false;
};

// --- Pieces of the file form, for the tests and the benchmark ----------------

// The header line of a key's draft, line break included.
QByteArray CountDraftHeader(const CountDraftKey &key);
// One record group, end mark included.
QByteArray CountDraftGroup(qint64 seq, const QDateTime &time, const std::vector<DraftChange> &changes);

} // namespace trv
