#pragma once

#include <QString>
#include <QVariant>
#include <array>
#include <vector>

namespace trv {

class Connection;
class FlexGridModel;

// The store code of every head-office stock row ("TRV" in StoreID) and the
// mark of head-office deliveries in MatOrder.OrderNo.
inline const QString kStoreCode = QStringLiteral("TRV");

// Columns of the count row in the count grid.
namespace CountCol {
enum : int {
    BBDate = 0,  // opening date
    MatNo,       // material number (not stored)
    MatName,
    BBQty,       // opening quantity
    InQty,       // purchases
    SInQty,      // transfers in
    SOutQty,     // transfers out
    ScrapQty,
    SaleQty,     // deliveries to the stores
    SCQty,       // stock
    Remark,      // remark or restock note
    AdjustQty,   // over/short quantity
    SOQty,       // order quantity
    FileDate,    // insert time, only after a reload (not stored)
};
} // namespace CountCol
inline constexpr int kCountCols = 13;

// One count row as the calculation produces it: the thirteen cells as text
// and the row tag (the reorder level as a double, or an invalid QVariant).
struct CountRow {
    std::array<QString, kCountCols> cells;
    QVariant tag;
};
using CountRows = std::vector<CountRow>;

// A material of MATLIST as the calculation reads it (texts; null is empty).
struct Material {
    QString matNo;
    QString matName;
    QString remark;
};

// What a calculation is asked for: dates in stored form, the category box's
// text (empty for every category) and the ShiftMatRpt setting of the window.
struct CountPeriod {
    QString bb;
    QString sc;
    QString matType;
    QString shiftMatRpt;
};

// Fast: a few set-based statements for all materials. Reference: the
// statements per material, one after the other. Both give the same cells.
enum class CountPath { Fast, Reference };

// --- Head-office deliveries ------------------------------------------------

// True when ShiftMatRpt makes the deliveries those whose OrderNo begins
// with "TRV" but is not "TRV" itself; otherwise they are OrderNo = "TRV".
bool ShiftedDeliveries(const QString &shiftMatRpt);
// The OrderNo condition of head-office deliveries, without the word that
// joins it to the statement: "Left(OrderNo,3) = 'TRV'    And OrderNo <>  'TRV' "
// for shifted deliveries, else "OrderNo = 'TRV' ".
QString DeliveryOrderNoCondition(const QString &shiftMatRpt);
// The same rule for one order number.
bool IsHeadOfficeDelivery(const QString &orderNo, const QString &shiftMatRpt);

// --- Calculation --------------------------------------------------------------

// The material query: every material of the category (all when matType is
// empty), never "PM", by MatType, MatNo, MatName.
QString MaterialQuerySQL(const QString &matType);
// Runs the material query. Throws AppError.
std::vector<Material> LoadMaterials(Connection &conn, const QString &matType);

// The row tag of a remark: its number when the remark is a decimal number,
// else an invalid QVariant.
QVariant ReorderLevel(const QString &remark);
// "請補貨(" + level + ")".
QString RestockNote(double level);

// Appends one row per material to `rows` with the opening quantity, the
// movement sums, the remark and a stored difference; the deliveries and the
// stock stay empty (CalcSaleQty fills them). Rows appended before a failure
// stay. Throws AppError.
void BuildCountRows(Connection &conn, const std::vector<Material> &materials, const CountPeriod &period,
                    CountRows &rows, CountPath path = CountPath::Fast);

// Appends count rows to a grid after its present rows, row tags included.
void AddCountRows(FlexGridModel &grid, const CountRows &rows);

// Fills the deliveries (col 8) and the stock (col 9) of every data row of the
// grid and puts the restock note into col 10 where the stock has fallen to
// the row's reorder level. An empty bb means 2000/01/01. Reports a failure
// under "fmQM4471_CalcSaleQty" and answers false; the rows not reached keep
// their cells.
bool CalcSaleQty(FlexGridModel &grid, Connection &conn, const QString &bb, const QString &sc,
                 const QString &shiftMatRpt, CountPath path = CountPath::Fast);

// The whole calculation without a window: materials, rows and deliveries.
// Throws AppError (also when the deliveries fail).
CountRows CalculateCount(Connection &conn, const CountPeriod &period, CountPath path = CountPath::Fast);

// --- Row recomputation ----------------------------------------------------

// Stock (col 9) from cols 3 to 8 and the difference (col 11). Reports a
// failure under "fmQM4471_CalcSCQty"; the row then keeps its value.
bool CalcSCQty(FlexGridModel &grid, int row);
// Difference (col 11) from the stock (col 9) and cols 3 to 8. Reports a
// failure under "fmQM4471_CalcAdjustQty".
bool CalcAdjustQty(FlexGridModel &grid, int row);

// The book quantity of a row: opening + purchases + transfers in -
// transfers out - scrap - deliveries (cols 3 to 8, by the cell rule).
double BookQuantity(const FlexGridModel &grid, int row);

// A database value read as a number by the cell rule (a double through its
// plain form, a null as 0).
double NumOf(const QVariant &value);
// A database value as cell text: empty for null, plain form for numbers,
// "YYYY/MM/DD HH:MM:SS" for dates and times.
QString ValueText(const QVariant &value);

} // namespace trv
