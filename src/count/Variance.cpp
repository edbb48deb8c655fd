/*
 * Builds the variance review of a count grid. It reads list prices from MATLIST and keeps the
 * threshold in the settings store. It walks the grid's data rows to add up surpluses and shortages
 * and to pick rows for the filters and the highlight. Every number comes from the grid's cell text
 * through ReadNum, so the review sees what the grid shows. ComputeVariance uses the price map from
 * ReadMatPrices and a counted set the caller builds, for example with RowsWithCountedCell.
 */
#include "count/Variance.h"

#include "base/NumberForm.h"
#include "config/Globals.h"
#include "config/SettingsStore.h"
#include "count/StockCount.h"
#include "db/Connection.h"
#include "gridmodel/FlexGridModel.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace trv {
namespace {

double Cell(const FlexGridModel &grid, int row, int col)
{
    return ReadNum(grid.textMatrix(row, col));
}

// A threshold value of the settings store, or the default.
double StoredNumber(const QString &key, double defaultValue)
{
    // Empty or non-numeric text falls back to the default.
    const QString text = GetSetting(kVarianceSettingsApp, ProgramId(), key).trimmed();
    if (text.isEmpty() || !IsNumeric(text))
        return defaultValue;
    const double v = ReadNum(text);
    // Rejects infinities, NaN and negative numbers; for example "-5" reads as the default.
    return std::isfinite(v) && v >= 0 ? v : defaultValue;
}

} // namespace

QHash<QString, double> ReadMatPrices(Connection &conn)
{
    QHash<QString, double> prices;
    Recordset rs = conn.execute(QStringLiteral("SELECT MatName, MatPrice FROM MATLIST"));
    for (; !rs.eof(); rs.moveNext()) {
        const QVariant name = rs.value(0);
        // Null names are skipped, and for a name listed again only its first price is kept.
        if (name.isNull() || prices.contains(name.toString()))
            continue;
        prices.insert(name.toString(), NumOf(rs.value(1)));
    }
    rs.close();
    return prices;
}

VarianceThreshold ReadVarianceThreshold()
{
    // A default-built struct supplies the fallbacks, 10 per cent and 1000.
    const VarianceThreshold defaults;
    return {StoredNumber(kVariancePercentKey, defaults.percent), StoredNumber(kVarianceValueKey, defaults.value)};
}

void SaveVarianceThreshold(const VarianceThreshold &threshold)
{
    SaveSetting(kVarianceSettingsApp, ProgramId(), kVariancePercentKey, PlainNum(threshold.percent));
    SaveSetting(kVarianceSettingsApp, ProgramId(), kVarianceValueKey, PlainNum(threshold.value));
}

bool ExceedsThreshold(double difference, double bookQty, double price, const VarianceThreshold &threshold)
{
    // Three tests must all hold. With difference -3, book 20, price 400 and threshold 10/1000: 3 >
    // 2 and 3*400 = 1200 >= 1000, so the row is highlighted. A book quantity of 0 passes the first
    // test for any nonzero difference.
    const double size = std::fabs(difference);
    return size > std::fabs(bookQty) * threshold.percent / 100.0 && size * std::fabs(price) >= threshold.value
        && size > 0;
}

double Difference(const FlexGridModel &grid, int row)
{
    return Cell(grid, row, CountCol::AdjustQty);
}

VarianceFigures ComputeVariance(const FlexGridModel &grid, const QSet<int> &counted,
                                const QHash<QString, double> &prices, const VarianceThreshold &threshold)
{
    VarianceFigures f;
    for (int r = grid.fixedRows(); r < grid.rows(); ++r) {
        ++f.rows;
        if (counted.contains(r))
            ++f.counted;
        const double diff = Difference(grid, r);
        // Zero-difference rows still count in rows and counted, but they add nothing to the sums,
        // unpriced or highlighted.
        if (diff == 0)
            continue;
        // Looks up the price by the trimmed material name; a name not in the map gets price 0 and
        // counts as unpriced.
        const auto price = prices.constFind(grid.textMatrix(r, CountCol::MatName).trimmed());
        const double p = price == prices.constEnd() ? 0.0 : *price;
        if (p == 0)
            ++f.unpriced;
        if (diff > 0) {
            f.surplusQty += diff;
            f.surplusValue += diff * p;
        } else {
            // Subtracting the negative difference keeps the shortage positive; for example
            // difference -2 at price 50 adds 2 and 100.
            f.shortageQty -= diff;
            f.shortageValue -= diff * p;
        }
        if (ExceedsThreshold(diff, BookQuantity(grid, r), p, threshold))
            f.highlighted << r;
    }
    return f;
}

QList<int> RowsWithDifference(const FlexGridModel &grid)
{
    QList<int> rows;
    for (int r = grid.fixedRows(); r < grid.rows(); ++r) {
        if (Difference(grid, r) != 0)
            rows << r;
    }
    return rows;
}

QSet<int> RowsWithCountedCell(const FlexGridModel &grid)
{
    QSet<int> rows;
    for (int r = grid.fixedRows(); r < grid.rows(); ++r) {
        if (!grid.textMatrix(r, CountCol::SCQty).trimmed().isEmpty())
            rows.insert(r);
    }
    return rows;
}

QList<int> UncountedRows(const FlexGridModel &grid, const QSet<int> &counted)
{
    QList<int> rows;
    for (int r = grid.fixedRows(); r < grid.rows(); ++r) {
        if (!counted.contains(r))
            rows << r;
    }
    return rows;
}

QList<int> RowsByDifference(const FlexGridModel &grid)
{
    std::vector<std::pair<double, int>> sized;
    // std::max keeps the reserve size from going negative when rows() is below fixedRows().
    sized.reserve(std::max(0, grid.rows() - grid.fixedRows()));
    for (int r = grid.fixedRows(); r < grid.rows(); ++r)
        sized.emplace_back(std::fabs(Difference(grid, r)), r);
    // stable_sort with a strict greater-than keeps rows of the same size in grid order.
    std::stable_sort(sized.begin(), sized.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    QList<int> rows;
    rows.reserve(qsizetype(sized.size()));
    for (const auto &s : sized)
        rows << s.second;
    return rows;
}

QString UncountedCommitQuestion(int uncounted)
{
    return QStringLiteral("尚有 %1 項未盤點，確定寫入?").arg(uncounted);
}

} // namespace trv
