#pragma once

#include "count/CountEdits.h"
#include "count/CountsFile.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace trv {

class FlexGridModel;

// Counted quantities from a scanner or a spreadsheet into the count grid:
// the counts file's grammar (material, counted quantity, optional order
// quantity, optional remark), read by one routine for the window's import
// and the batch tool's commit. The material is a name of the count or a
// material number; the separator is a comma, a tab or a semicolon, the one
// the file uses; the text is UTF-8 (with or without a byte-order mark) or
// code page 950.

// A physical line longer than this (in bytes) is no line of a counts file.
inline constexpr int kCountsLineLimit = 16 * 1024;
// Nor is a file larger than this.
inline constexpr qsizetype kCountsFileLimit = 64 * 1024 * 1024;

// What a counts file's material names: a material of the count, found by
// its name or its number. The keys are whatever the caller counts rows by
// (grid rows for the window and the batch).
class CountsMaterials {
public:
    // The data rows of a count grid (CountCol::MatNo and MatName, trimmed);
    // the key is the grid row.
    static CountsMaterials FromGrid(const FlexGridModel &grid);
    // Names alone; the key is the name's place in `names`.
    static CountsMaterials FromNames(const QStringList &names);

    // What a material field is.
    struct Match {
        enum Kind { None, Found, Ambiguous } kind = None;
        int key = -1;         // Found
        QString name;         // Found: the material's name
        QStringList names;    // Ambiguous: the names the text stands for
        bool byNumber = false;
    };
    Match match(const QString &text) const;
    QString name(int key) const { return m_names.value(key); }

private:
    QHash<QString, QList<int>> m_byName;
    QHash<QString, QList<int>> m_byNumber;
    QHash<int, QString> m_names;
};

// How a material named on more than one line is taken.
enum class DuplicateRule {
    Refuse,  // none of its lines is taken
    Sum,     // counted and order quantities added, different remarks joined with "; "
};

struct CountsImportOptions {
    DuplicateRule duplicates = DuplicateRule::Refuse;
};

// A line whose material is no material of the count.
struct ImportUnknown {
    int line = 0;
    QString text;  // the material field as the file gives it (cut to 100 characters)
};

// A material named on more than one line.
struct ImportDuplicate {
    int key = -1;
    QString matName;
    QList<int> lines;
};

// What the shared reader made of a counts file.
struct CountsRead {
    // The file as a whole is refused (not text, UTF-16, mixed encodings, a
    // line too long, no material at all): why, in one line; then every list
    // below but `problems` is empty.
    QString fault;
    QString encoding;   // "UTF-8", "UTF-8 (BOM)" or "Big5 (950)"
    QChar separator;    // ',', '\t' or ';'
    int materialLines = 0;
    QList<CountsLine> rows;  // the materials taken, in the order of their first line
    QList<int> rowKeys;      // each row's key, as rows
    QList<ImportUnknown> unknown;
    QList<CountsProblem> refused;       // refused lines other than unknowns and duplicates, in line order
    QList<ImportDuplicate> duplicates;  // in the order of their first line
    // Everything that keeps the file from being taken whole, one entry per
    // line (line 0: the file), in line order: what the batch tool lists.
    QList<CountsProblem> problems;
    bool ok() const { return fault.isEmpty(); }
};

// Reads a counts file against the materials of a count. Blank lines are
// passed over, so is a first line of captions (the first non-blank line when
// its material is none of the count and its second field is text that is
// no number). A line is refused without a material, with a number standing
// for more than one name (the names listed), without a counted quantity,
// with a quantity that ReadCountQty refuses, with a remark wider than
// kCountRemarkWidth, with text beyond the fourth field, or whose quoted
// field never closes. Under DuplicateRule::Sum the sums (and the joined
// remark) must still fit. Line numbers are the file's physical lines.
CountsRead ReadCounts(const QByteArray &bytes, const CountsMaterials &materials, const CountsImportOptions &options = {});

// One grid row that an import changes; old and new texts of its cells
// (the same text where the file leaves a cell as it is).
struct ImportChange {
    int row = 0;
    QString matNo;
    QString matName;
    QList<int> lines;
    QString oldCount, newCount;    // CountCol::SCQty
    QString oldOrder, newOrder;    // CountCol::SOQty
    QString oldRemark, newRemark;  // CountCol::Remark
};

// What importing a counts file into a count grid would do.
struct CountsImportPreview {
    QString fault;  // as CountsRead::fault; nothing else is set then
    QString encoding;
    QChar separator;
    DuplicateRule duplicates = DuplicateRule::Refuse;
    int materialLines = 0;
    QList<ImportChange> changes;  // in grid order
    int unchanged = 0;            // materials of the file whose cells already hold its values
    QList<ImportUnknown> unknown;
    QList<CountsProblem> refused;
    QList<ImportDuplicate> duplicateLines;
    QList<CountsProblem> problems;  // as CountsRead::problems
    bool ok() const { return fault.isEmpty(); }
};

// Reads the bytes of a counts file against the data rows of a count grid
// and tells what importing it would change; the grid is not touched. A
// cell that already holds the text the import would write (quantities in
// their plain form, PlainNum) is no change.
CountsImportPreview PreviewCountsImport(const QByteArray &bytes, const FlexGridModel &grid,
                                        const CountsImportOptions &options = {});

struct CountsImportApplied {
    bool ok = false;
    QString reason;     // when not ok: why nothing was written
    CellChanges cells;  // the cells written, in order (count/CountEdits.h)
};

// Writes a preview's changes into the grid it was made from, as one group
// of cell changes (ApplyCellChanges: the counted quantity, the order
// quantity and the remark of each row, the difference recomputed after a
// counted quantity). All or nothing: refused, with the grid as it was, when
// the preview holds a fault or the grid no longer holds a change's old texts
// (it changed since the preview). The returned cells are the group that
// ApplyCellChanges(grid, cells, true) undoes and a draft journal records;
// they hold only cells whose text changes.
CountsImportApplied ApplyCountsImport(FlexGridModel &grid, const CountsImportPreview &preview);

} // namespace trv
