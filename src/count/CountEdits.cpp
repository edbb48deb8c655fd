/*
 * Applies groups of cell changes to the count grid and keeps each touched row's computed cells in
 * step, turns a group into its undo, checks a pasted column of counted quantities before anything
 * changes, and finds rows by material number or name. PlanCountPaste yields a CellChanges group
 * for the counted-quantity column with each cell's current text as `before`. ApplyCellChanges puts
 * that group, or any other, into the grid, and Reversed (or ApplyCellChanges with `undo`) puts it
 * back.
 */
#include "count/CountEdits.h"

#include "base/AppError.h"
#include "base/NumberForm.h"
#include "count/StockCount.h"
#include "gridmodel/FlexGridModel.h"


namespace trv {

void ApplyCellChanges(FlexGridModel &grid, const CellChanges &changes, bool undo)
{
    // The text read here is discarded; only the access matters, so a bad cell stops the call
    // before setTextMatrix runs.
    for (const CellChange &c : changes)
        grid.textMatrix(c.row, c.col); // every cell is checked before the first changes
    // Reversed also swaps before and after, so writing `c.after` below puts back the old text when
    // undoing.
    const CellChanges steps = undo ? Reversed(changes) : changes;
    // Each change is followed by its row's recomputation, so a group that
    // changes an opening and a counted quantity of one row ends as typing
    // them one after the other does.
    for (const CellChange &c : steps) {
        grid.setTextMatrix(c.row, c.col, c.after);
        // Only the opening and counted quantities feed other cells; a remark or order quantity is
        // written with no recomputation.
        if (c.col == CountCol::BBQty)
            CalcSCQty(grid, c.row);
        else if (c.col == CountCol::SCQty)
            CalcAdjustQty(grid, c.row);
    }
}

CellChanges Reversed(const CellChanges &changes)
{
    CellChanges out;
    out.reserve(changes.size());
    // Going backwards matters when one cell appears twice: A(x to 1), A(1 to 2) becomes A(2 to 1),
    // A(1 to x), ending at x.
    for (auto it = changes.crbegin(); it != changes.crend(); ++it)
        out.append({it->row, it->col, it->after, it->before});
    return out;
}

PastePlan PlanCountPaste(const FlexGridModel &grid, int firstRow, const QString &text)
{
    QList<int> rows;
    // A first row among the fixed rows leaves `rows` empty, which the overload below answers with
    // its "pick a row" message.
    if (firstRow >= grid.fixedRows())
        for (int r = firstRow; r < grid.rows(); ++r)
            rows << r;
    return PlanCountPaste(grid, rows, text);
}

PastePlan PlanCountPaste(const FlexGridModel &grid, const QList<int> &rows, const QString &text)
{
    PastePlan plan;
    // Splitting at LF and dropping a trailing CR reads both LF and CRLF text.
    QStringList lines = text.split(u'\n');
    for (QString &line : lines)
        if (line.endsWith(u'\r'))
            line.chop(1);
    // A copied column ends with a line break: no value follows it.
    while (!lines.isEmpty() && lines.last().trimmed().isEmpty())
        lines.removeLast();
    // An empty clipboard is reported before a missing row, so it wins when both hold.
    if (lines.isEmpty()) {
        plan.message = QStringLiteral("剪貼簿裡沒有可以貼上的數字");
        return plan;
    }
    if (rows.isEmpty()) {
        plan.message = QStringLiteral("請先點選要貼上的第一列");
        return plan;
    }
    // Five values for three rows are refused whole rather than cut to three.
    if (lines.size() > rows.size()) {
        plan.message = QStringLiteral("貼上 %1 個數值，但從第 %2 列起只有 %3 列，沒有貼上")
                           .arg(lines.size())
                           .arg(rows.first())
                           .arg(rows.size());
        return plan;
    }
    int refused = 0;
    CellChanges changes;
    changes.reserve(lines.size());
    for (int i = 0; i < lines.size(); ++i) {
        const int row = rows.at(i);
        const QString value = lines.at(i).trimmed();
        QString reason;
        // The tab test uses the untrimmed line, so "5\t" is refused even though trimming would
        // leave a valid "5".
        if (lines.at(i).contains(u'\t'))
            reason = QStringLiteral("一列有多欄，只能貼上一欄數字");
        else if (value.isEmpty())
            reason = QStringLiteral("空白");
        else if (!IsNumeric(value))
            reason = QStringLiteral("「%1」不是數字").arg(value.left(40));
        if (!reason.isEmpty()) {
            // Every refusal is counted but only the first kMaxListed are listed; with 23 refused,
            // 20 are listed and then "…另有 3 個".
            if (++refused <= kMaxListed)
                plan.problems << QStringLiteral("第 %1 列 (%2): %3")
                                     .arg(row)
                                     .arg(grid.textMatrix(row, CountCol::MatName), reason);
            continue;
        }
        // `before` is the grid's text at planning time, which is what an undo of this group
        // restores.
        changes.append({row, CountCol::SCQty, grid.textMatrix(row, CountCol::SCQty), value});
    }
    if (refused > 0) {
        if (refused > kMaxListed)
            plan.problems << QStringLiteral("…另有 %1 個").arg(refused - kMaxListed);
        plan.message = QStringLiteral("貼上的內容有 %1 個不是正確的數字，沒有貼上").arg(refused);
        return plan;
    }
    plan.changes = changes;
    return plan;
}

int FindCountRow(const FlexGridModel &grid, const QString &text, int fromRow, bool forward, const QList<int> &shown)
{
    const QString needle = text.trimmed();
    QList<int> rows = shown;
    if (rows.isEmpty())
        for (int r = grid.fixedRows(); r < grid.rows(); ++r)
            rows << r;
    const int n = static_cast<int>(rows.size());
    if (needle.isEmpty() || n == 0)
        return -1;
    // The place to start from: the row's own, or just before the first.
    int at = static_cast<int>(rows.indexOf(fromRow));
    if (at < 0)
        at = forward ? -1 : n;
    for (int i = 0; i < n; ++i) {
        // Adding n before the second modulo keeps a backward step from index 0 in range: (-1 % 4 +
        // 4) % 4 is 3. After n steps the start row itself is the last one tested.
        at = ((forward ? at + 1 : at - 1) % n + n) % n;
        const int r = rows.at(at);
        if (grid.textMatrix(r, CountCol::MatNo).contains(needle, Qt::CaseInsensitive)
            || grid.textMatrix(r, CountCol::MatName).contains(needle, Qt::CaseInsensitive))
            return r;
    }
    return -1;
}

} // namespace trv
