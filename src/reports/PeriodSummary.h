#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>

namespace trv {

class Connection;
class FlexGridModel;
struct ReportTarget;


// The period summary "期間進銷存彙總表": per material, the opening quantity
// of the count that starts the period, the movements summed over every count
// in it, and the stock of the count that ends it.

inline const QString kSummaryTitle = QStringLiteral("期間進銷存彙總表");
// The report's table in the separators "|;".
inline const QString kSummaryFormat = QStringLiteral("<900|<2000|>900|>900|>900|>900|>900|>900|>900|>900|>900;");
inline const QString kSummaryHeading =
    QStringLiteral("料號|物料名稱|期初量|入庫|轉入|轉出|損耗|銷售|庫存量|盤盈虧|訂貨;");

// The rows of MATRPT of every head-office count that starts on or after
// bbDate and ends on or before scDate (stored forms "YYYY/MM/DD"), as a
// Where clause with a leading blank.
QString PeriodCondition(const QString &bbDate, const QString &scDate);

// Runs a query on the shared connection and loads its result into the grid
// without captions: the grid keeps its fixed rows, takes one column per field
// and one row per record (values as text). False when the result is empty or
// the query failed (reported under "FGLoad"; pbFailed tells which).
bool FGLoad(FlexGridModel &grid, const QString &pvSQL, bool *pbFailed = nullptr);

// What is wrong with the chain of stored counts of a period: the message to
// show, the cells of the confirmation window's list to paint red (row, col;
// the list's row 0 is its heading, so count k is row k + 1) and the row to
// scroll to the top. An empty message means the chain holds.
struct ChainFault {
    QString message;
    QList<std::pair<int, int>> cells;
    int topRow = -1;

    bool holds() const { return message.isEmpty(); }
};

// Checks that the counts (opening date, count date) in order start on bbDate,
// end on scDate and each begins on the day the one before ends or the day
// after. Dates compare as dates.
ChainFault CheckCountChain(const QList<std::pair<QString, QString>> &chain, const QString &bbDate,
                           const QString &scDate);

// How the figures are worked out. PerMaterial runs the look-ups material by
// material, four statements each; SetBased works them out for all materials
// at once in four statements. They give the same rows.
enum class SummaryMethod { SetBased, PerMaterial };

// The report's material rows in the table text format with the separators
// "|;" (料號|物料名稱|期初量|入庫|轉入|轉出|損耗|銷售|庫存量|盤盈虧|訂貨;), in the
// order of category, material number and name. Dates are stored forms.
// Raises AppError.
QStringList PeriodSummaryRows(Connection &conn, const QString &bbDate, const QString &scDate,
                              SummaryMethod method = SummaryMethod::SetBased);

// Writes the report into a target (the preview window's, or a standard
// report of its own), the document and its table source alike: title,
// period line (the date texts as the user typed them), heading row and the
// material rows. Raises AppError.
void WritePeriodSummary(ReportTarget &target, const QString &bbDateText, const QString &scDateText,
                        const QStringList &rows);

// What the period typed in the two date boxes comes to before the summary
// is made: the stored dates, the chain of counts in it, and when it is not
// Ready, why (`notice` the text to show for `noticeSeconds`; a query that
// failed was reported already; a broken chain has its fault).
struct SummaryPeriod {
    enum class Status { Ready, BadDate, Reversed, NoCounts, Failed, BrokenChain };
    Status status = Status::Failed;
    QString bb;
    QString sc;
    QString notice;
    int noticeSeconds = 3;
    QList<std::pair<QString, QString>> chain;
    ChainFault fault;
};

// Checks the period: both dates, their order, the counts in it (loaded into
// chainGrid, the window's hidden grid of counts, through FGLoad) and their
// chain.
SummaryPeriod CheckSummaryPeriod(const QString &bbDateText, const QString &scDateText, FlexGridModel &chainGrid);

} // namespace trv
