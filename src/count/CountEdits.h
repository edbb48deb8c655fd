#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace trv {

class FlexGridModel;

// One cell of the count grid changed by the user: its row and column and the
// text before and after. A group of them is one step of the user's (a typed
// cell, a keypad entry, a paste, an import), undone as one.
struct CellChange {
    int row = -1;
    int col = -1;
    QString before;
    QString after;
};
using CellChanges = QList<CellChange>;

// Puts the new texts into the cells (or, undoing, the old ones, in reverse
// order) and recomputes each row touched: the stock after an opening quantity
// (CalcSCQty), the difference after a counted quantity (CalcAdjustQty).
// Raises AppError, before any cell changes, when a change names a cell the
// grid lacks.
void ApplyCellChanges(FlexGridModel &grid, const CellChanges &changes, bool undo = false);

// The changes that put a group back (its cells' old texts, in reverse order).
CellChanges Reversed(const CellChanges &changes);

// A paste of a column of counted quantities, checked before anything
// changes: every value must pass the rule for typed values (a number; blanks
// around it are dropped), one value per line, no more values than rows from
// the first row down. When any value is refused `changes` is empty and
// `problems` lists them ("第 12 列 (物料名稱): ..."), at most `kMaxListed`.
struct PastePlan {
    CellChanges changes;
    QStringList problems;
    QString message; // the one-line reason, empty when the paste can go on
    bool ok() const { return message.isEmpty(); }
};
inline constexpr int kMaxListed = 20;
PastePlan PlanCountPaste(const FlexGridModel &grid, int firstRow, const QString &text);
// The same into the given rows, top down (the rows a view shows from its
// current row on; the first of them names the starting row).
PastePlan PlanCountPaste(const FlexGridModel &grid, const QList<int> &rows, const QString &text);

// The next row after `fromRow` in the given direction whose material number
// or name holds `text` (letter case aside), going round the end; -1 when no
// row does. Among `shown` only, in its order, when it is given (a filtered
// or sorted view); else among every data row.
int FindCountRow(const FlexGridModel &grid, const QString &text, int fromRow, bool forward,
                 const QList<int> &shown = {});

} // namespace trv
