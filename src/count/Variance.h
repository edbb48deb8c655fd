#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

namespace trv {

class Connection;
class FlexGridModel;

// The variance review of a count grid before it is committed: how much is
// counted, what the count finds over and short (盤盈 / 盤虧) in quantity
// and in value at the material's list price, and which rows to look at.
// Rows are the grid's data rows (from fixedRows()); the difference of a row
// is its CountCol::AdjustQty cell as the grid shows it (what a commit
// writes), its book quantity opening + purchases + transfers in - transfers
// out - scrap - deliveries (CountCol::BBQty to SaleQty).

// The list price (MATLIST.MatPrice) of every material by name; the first
// row the table gives for a name listed twice, 0 for a null price. Throws
// AppError.
QHash<QString, double> ReadMatPrices(Connection &conn);

// When a row's difference is worth a second look: more than `percent` per
// cent of its book quantity (any difference when the book quantity is 0)
// and worth at least `value` at the list price.
struct VarianceThreshold {
    double percent = 10;
    double value = 1000;
};

// Where the threshold is kept: the settings store, application "QM5",
// the program's section (ProgramId()), keys "VariancePercent" and
// "VarianceValue" (plain numbers).
inline const QString kVarianceSettingsApp = QStringLiteral("QM5");
inline const QString kVariancePercentKey = QStringLiteral("VariancePercent");
inline const QString kVarianceValueKey = QStringLiteral("VarianceValue");

// The threshold of the settings store; a key that is missing, or holds
// no number or a negative one, reads as the default.
VarianceThreshold ReadVarianceThreshold();
// Writes the threshold to the settings store.
void SaveVarianceThreshold(const VarianceThreshold &threshold);

// The threshold's test of one row.
bool ExceedsThreshold(double difference, double bookQty, double price, const VarianceThreshold &threshold);

// One row's difference (its book quantity: BookQuantity of StockCount.h).
double Difference(const FlexGridModel &grid, int row);

// The figures of the whole grid. `counted` holds the rows that count as
// counted (the caller decides what that means); the sums cover every data
// row, as the commit writes them all.
struct VarianceFigures {
    int rows = 0;      // data rows
    int counted = 0;   // data rows in `counted`
    double surplusQty = 0;     // 盤盈: sum of the positive differences
    double shortageQty = 0;    // 盤虧: sum of the negative differences, as a positive quantity
    double surplusValue = 0;   // the same at the list price
    double shortageValue = 0;  // positive
    int unpriced = 0;          // rows with a difference whose material has no list price (value 0)
    QList<int> highlighted;    // rows beyond the threshold, in grid order
};
VarianceFigures ComputeVariance(const FlexGridModel &grid, const QSet<int> &counted,
                                const QHash<QString, double> &prices, const VarianceThreshold &threshold = {});

// The filter 只顯示有差異: the rows whose difference is not 0, in grid order.
QList<int> RowsWithDifference(const FlexGridModel &grid);
// The rows whose counted cell (CountCol::SCQty) holds more than blanks:
// one way for a caller to say which rows count as counted.
QSet<int> RowsWithCountedCell(const FlexGridModel &grid);

// The filter 未盤點: the rows not in `counted`, in grid order.
QList<int> UncountedRows(const FlexGridModel &grid, const QSet<int> &counted);
// The data rows by the size of their difference, largest first; rows of
// the same size keep the grid's order.
QList<int> RowsByDifference(const FlexGridModel &grid);

// The question the commit asks once when rows are not counted:
// "尚有 N 項未盤點，確定寫入?".
QString UncountedCommitQuestion(int uncounted);

} // namespace trv
