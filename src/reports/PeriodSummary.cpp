/*
 * Builds the rows of the period summary from MATRPT and MATLIST and writes them into a report
 * target, after checking the period the user typed. CheckSummaryPeriod turns the two date texts
 * into stored forms, loads the counts of the period into the window's hidden grid through FGLoad
 * and tests their chain with CheckCountChain. Only a Ready period is meant to go on to
 * PeriodSummaryRows, which picks the one-by-one or the set-based look-ups. WritePeriodSummary then
 * puts the rows into the document and the target's table source, line for line. Both row builders
 * key every look-up by MatchText so they meet the same records.
 */
#include "reports/PeriodSummary.h"

#include "config/Globals.h"
#include "db/Connection.h"
#include "db/Literals.h"
#include "gridmodel/RecordSource.h"
#include "base/AppError.h"
#include "log/ErrorLog.h"
#include "reports/PrintDoc.h"
#include "reports/StandardReport.h"
#include "count/CountChain.h"
#include "count/StockCount.h"
#include "gridmodel/FlexGridModel.h"
#include "base/NumberForm.h"

#include <QHash>

#include <array>
#include <optional>

namespace trv {
namespace {

// The seven movement sums of a material, in the order the sum statement
// selects them: InQty, SInQty, SOutQty, ScrapQty, SaleQty, AdjustQty, SOQty.
using Sums = std::array<double, 7>;

// One material's figures: its number from MATLIST (empty when unlisted), the opening of the count
// that starts the period, the period's sums and the stock of the count that ends it; every figure
// stays 0 when its look-up finds nothing.
struct Figures {
    QString matNo;
    double opening = 0;
    Sums sums{};
    double stock = 0;
};

// A stored quantity as a number; a missing or empty value is 0.
double Qty(const QVariant &v)
{
    if (v.isNull() || !v.isValid())
        return 0;
    // Numeric columns convert directly; any other type, such as text, goes through ReadNum.
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return v.toDouble();
    default:
        return ReadNum(v.toString());
    }
}

// The text that a QuotStr literal of the name stands for, that is the name
// the look-ups by name really match (blanks around it are dropped).
QString MatchText(const QString &name)
{
    // For a literal 'a''b' the outer quotes are cut and the doubled quote undone, giving a'b, so
    // the key matches what WHERE MatName = 'a''b' finds.
    const QString literal = QuotStr(name);
    return literal.mid(1, literal.size() - 2).replace(QStringLiteral("''"), QStringLiteral("'"));
}

// A text cell of the table: the table separators inside it would split it,
// so they are shown as their full-width forms.
QString CellText(QString text)
{
    text.replace(u'|', QChar(0xFF5C));
    text.replace(u';', QChar(0xFF1B));
    return text;
}

// Eleven cells in the heading's order; AdjustQty (s[5]) is placed after the stock as 盤盈虧 and SOQty
// (s[6]) last as 訂貨. Only the two text cells go through CellText.
QString RowText(const QString &name, const Figures &f)
{
    const Sums &s = f.sums;
    const QStringList cells = {CellText(f.matNo), CellText(name), PlainNum(f.opening), PlainNum(s[0]),
                               PlainNum(s[1]),    PlainNum(s[2]), PlainNum(s[3]),     PlainNum(s[4]),
                               PlainNum(f.stock), PlainNum(s[5]), PlainNum(s[6])};
    return cells.join(u'|') + u';';
}

// The materials of the period, one line per name, by category, material
// number and name.
QStringList MaterialNames(Connection &conn, const QString &condition)
{
    // The grouping gives one line per category, number and name; a name that MATLIST lists under
    // two numbers or categories comes out once for each.
    Recordset rs = conn.execute(QStringLiteral("Select  matrpt.MatName , count(*)  from matrpt")
                                + QStringLiteral(" left join matlist on matrpt.matname = matlist.matname") + condition
                                + QStringLiteral(" group by Matlist.mattype , matlist.matno,matrpt.matname")
                                + QStringLiteral(" order by Matlist.mattype , matlist.matno,matrpt.matname"));
    QStringList names;
    for (; !rs.eof(); rs.moveNext())
        names << rs.value(0).toString();
    rs.close();
    return names;
}

// Four statements per material; each single-row look-up takes the first record the database
// returns, with no ORDER BY.
Figures FiguresOneByOne(Connection &conn, const QString &name, const QString &bbDate, const QString &scDate,
                        const QString &condition)
{
    Figures f;
    Recordset rs = conn.execute(QStringLiteral("Select * from matlist where matname = ") + QuotStr(name));
    if (!rs.eof())
        f.matNo = FieldText(rs.value(QStringLiteral("MatNo")));
    rs.close();

    rs = conn.execute(QStringLiteral(" Select BBQty From MatRpt ") + QStringLiteral(" Where BBDate = ") + QuotDate(bbDate)
                      + QStringLiteral("   And MatName = ") + QuotStr(name) + QStringLiteral("   And StoreID = ")
                      + QuotStr(kStoreCode));
    if (!rs.eof())
        f.opening = Qty(rs.value(0));
    rs.close();

    rs = conn.execute(QStringLiteral("Select InQty , SInQty , SOutQty , ScrapQty , ")
                      + QStringLiteral(" SaleQty , Adjustqty , SOQty From MatRpt ") + condition
                      + QStringLiteral(" And MatName = ") + QuotStr(name));
    // Every record of the period adds in; Qty makes a null quantity count as 0.
    for (; !rs.eof(); rs.moveNext())
        for (int i = 0; i < 7; ++i)
            f.sums[i] += Qty(rs.value(i));
    rs.close();

    rs = conn.execute(QStringLiteral(" Select SCQty From MatRpt ") + QStringLiteral(" Where SCDate = ") + QuotDate(scDate)
                      + QStringLiteral("   And MatName = ") + QuotStr(name) + QStringLiteral("   And StoreID = ")
                      + QuotStr(kStoreCode));
    if (!rs.eof())
        f.stock = Qty(rs.value(0));
    rs.close();
    return f;
}

// Per name, the second field of the first row that carries the name; rows
// without a name match no look-up and are left out.
QHash<QString, QVariant> FirstByName(Connection &conn, const QString &sql)
{
    // The first record wins, so the statement's ORDER BY decides which value a name keeps.
    QHash<QString, QVariant> first;
    Recordset rs = conn.execute(sql);
    for (; !rs.eof(); rs.moveNext()) {
        const QVariant name = rs.value(0);
        if (!name.isNull() && !first.contains(name.toString()))
            first.insert(name.toString(), rs.value(1));
    }
    rs.close();
    return first;
}

// With m materials this runs 1 + 4m statements.
QStringList RowsOneByOne(Connection &conn, const QString &bbDate, const QString &scDate)
{
    const QString condition = PeriodCondition(bbDate, scDate);
    QStringList rows;
    for (const QString &name : MaterialNames(conn, condition))
        rows << RowText(name, FiguresOneByOne(conn, name, bbDate, scDate, condition));
    return rows;
}

// The same rows in four statements over the whole period. The lines of the
// material list come with the sums of their names, summed once per name
// before MATLIST is joined. "The first row" of a look-up is the one the
// one-by-one statement meets first through the name index: for the opening
// the earliest count, for counts the lowest RNo, for the material master
// the first row the table gives (it has no row number of its own).
QStringList RowsSetBased(Connection &conn, const QString &bbDate, const QString &scDate)
{
    const QString condition = PeriodCondition(bbDate, scDate);
    QStringList names;
    QHash<QString, Sums> sums;
    // The inner query sums each name once, so joining MATLIST afterwards cannot multiply the sums
    // by duplicate MATLIST rows; the outer MIN only satisfies GROUP BY, since every joined row of
    // a group carries the same sums.
    Recordset rs = conn.execute(
        QStringLiteral("SELECT g.MatName, MIN(g.s1), MIN(g.s2), MIN(g.s3), MIN(g.s4), MIN(g.s5), MIN(g.s6), MIN(g.s7)"
                       " FROM (SELECT matrpt.MatName AS MatName, SUM(matrpt.InQty) AS s1, SUM(matrpt.SInQty) AS s2,"
                       " SUM(matrpt.SOutQty) AS s3, SUM(matrpt.ScrapQty) AS s4, SUM(matrpt.SaleQty) AS s5,"
                       " SUM(matrpt.AdjustQty) AS s6, SUM(matrpt.SOQty) AS s7 FROM MATRPT")
        + condition
        + QStringLiteral(" GROUP BY matrpt.MatName) g LEFT JOIN MATLIST ON g.MatName = MATLIST.MatName"
                         " GROUP BY MATLIST.MatType, MATLIST.MatNo, g.MatName"
                         " ORDER BY MATLIST.MatType, MATLIST.MatNo, g.MatName"));
    for (; !rs.eof(); rs.moveNext()) {
        names << rs.value(0).toString();
        // The line stays in names, so the report still prints it, but no sums are stored for it.
        if (rs.isNull(0))
            continue;  // no look-up by name matches a row without one
        Sums s{};
        for (int i = 0; i < 7; ++i)
            s[i] = Qty(rs.value(i + 1));
        sums.insert(names.constLast(), s);
    }
    rs.close();

    // MATLIST has no row number, so the first row is the one the table returns first.
    const QHash<QString, QVariant> matNo =
        FirstByName(conn, QStringLiteral("SELECT MatName, MatNo FROM MATLIST"));
    // Sorted by SCDate then RNo, so the earliest count starting on bbDate gives the opening.
    const QHash<QString, QVariant> opening =
        FirstByName(conn, QStringLiteral("SELECT MatName, BBQty FROM MATRPT WHERE BBDate = ") + QuotDate(bbDate)
                              + QStringLiteral(" AND StoreID = ") + QuotStr(kStoreCode)
                              + QStringLiteral(" ORDER BY SCDate, RNo"));
    // Sorted by RNo, so the lowest row number of the count ending on scDate gives the stock.
    const QHash<QString, QVariant> stock =
        FirstByName(conn, QStringLiteral("SELECT MatName, SCQty FROM MATRPT WHERE SCDate = ") + QuotDate(scDate)
                              + QStringLiteral(" AND StoreID = ") + QuotStr(kStoreCode) + QStringLiteral(" ORDER BY RNo"));

    QStringList rows;
    rows.reserve(names.size());
    for (const QString &name : names) {
        // The key is the text the one-by-one WHERE clause would match, so both methods find the
        // same record for a name.
        const QString key = MatchText(name);
        Figures f;
        f.matNo = FieldText(matNo.value(key));
        f.opening = Qty(opening.value(key));
        // A name with no stored sums gets seven zeros.
        f.sums = sums.value(key, Sums{});
        f.stock = Qty(stock.value(key));
        rows << RowText(name, f);
    }
    return rows;
}

// Empty when ToDate cannot read the text.
std::optional<QDateTime> DateOf(const QString &text)
{
    return ToDate(QVariant(text));
}

// False when either text is not a date, so an unreadable date never matches.
bool SameDate(const QString &a, const QString &b)
{
    const auto x = DateOf(a);
    const auto y = DateOf(b);
    return x && y && *x == *y;
}

} // namespace

// Both ends are inclusive: a count starting on bbDate and one ending on scDate are both in the
// period.
QString PeriodCondition(const QString &bbDate, const QString &scDate)
{
    return QStringLiteral(" Where matrpt.BBDate >= ") + QuotDate(bbDate) + QStringLiteral(" And matrpt.SCDate <= ")
        + QuotDate(scDate) + QStringLiteral(" And matrpt.StoreID = ") + QuotStr(kStoreCode);
}

// The grid is cut back to its fixed rows before the query, so an empty result or a failure leaves
// it with no data rows; columns are set only when records exist. Every exception is caught and
// reported, never passed on.
bool FGLoad(FlexGridModel &grid, const QString &pvSQL, bool *pbFailed)
{
    if (pbFailed)
        *pbFailed = false;
    bool loaded = false;
    Recordset rs;
    try {
        grid.setRows(grid.fixedRows());
        if (!gConn)
            throw AppError(ErrNo::ObjectRequired, QStringLiteral("Object required: no database connection"));
        rs = gConn->execute(pvSQL);
        if (!rs.eof()) {
            const int fields = rs.fieldCount();
            grid.setCols(fields);
            for (; !rs.eof(); rs.moveNext()) {
                const int row = grid.rows();
                grid.setRows(row + 1);
                for (int f = 0; f < fields; ++f)
                    grid.setTextMatrix(row, f, FieldText(rs.value(f)));
            }
            loaded = true;
        }
    } catch (...) {
        loaded = false;
        if (pbFailed)
            *pbFailed = true;
        ErrMsg(QStringLiteral("FGLoad\r\npvSQL:") + pvSQL);
    }
    // Closed on both the success and the failure path.
    if (rs.isOpen())
        rs.close();
    return loaded;
}

// Checks run in order (no counts, wrong start, wrong end, then each gap), and the first fault
// found is returned. For a gap between chain entries k and k+1 the cells are (k+1, 1), the count
// date of the first, and (k+2, 0), the opening of the second; a gap between the first two gives
// (1,1), (2,0) and top row 1.
ChainFault CheckCountChain(const QList<std::pair<QString, QString>> &chain, const QString &bbDate,
                           const QString &scDate)
{
    ChainFault fault;
    const int n = static_cast<int>(chain.size());
    if (n == 0) {
        fault.message = QStringLiteral("在指定的時間內，沒有庫存盤點記錄");
        return fault;
    }
    if (!SameDate(chain.first().first, bbDate)) {
        fault.message = QStringLiteral("指定的期初日期並無記錄");
        fault.cells = {{1, 0}};
        fault.topRow = 1;
        return fault;
    }
    if (!SameDate(chain.last().second, scDate)) {
        fault.message = QStringLiteral("指定的盤點日期並無記錄");
        fault.cells = {{n, 1}};
        fault.topRow = n;
        return fault;
    }
    for (int k = 0; k + 1 < n; ++k) {
        const auto ends = DateOf(chain.at(k).second);
        const auto next = DateOf(chain.at(k + 1).first);
        const bool joined = ends && next
            && (*next == *ends || (next->date() == ends->date().addDays(1) && next->time() == ends->time()));
        if (!joined) {
            fault.message = QStringLiteral("盤點記錄的日期一定要連續");
            fault.cells = {{k + 1, 1}, {k + 2, 0}};
            fault.topRow = k + 1;
            return fault;
        }
    }
    return fault;
}

QStringList PeriodSummaryRows(Connection &conn, const QString &bbDate, const QString &scDate, SummaryMethod method)
{
    return method == SummaryMethod::SetBased ? RowsSetBased(conn, bbDate, scDate)
                                             : RowsOneByOne(conn, bbDate, scDate);
}

// The "|;" separators must be set before any addTable call, since the format and heading use them.
// Each line also goes to AddReportLine so the table source matches the document.
void WritePeriodSummary(ReportTarget &target, const QString &bbDateText, const QString &scDateText,
                        const QStringList &rows)
{
    PrintDoc &vsp = target.vsp;
    ResetReportPage(target, 12);
    vsp.setTableSep(QStringLiteral("|;"));

    target.header = kSummaryTitle;
    AddReportLine(target, kSummaryTitle);
    target.progID = ProgramId() + QStringLiteral("(A)");

    vsp.setOrientation(PageOrientation::Portrait);
    vsp.startDoc();
    vsp.setFontSize(12);
    vsp.setTextAlign(TextAlign::LeftBottom);
    const QString period = QStringLiteral("列印期間:") + bbDateText + QStringLiteral(" - ") + scDateText;
    vsp.paragraph(period);
    AddReportLine(target, period);

    // A 200-twip gap between the period line and the table.
    vsp.setCurrentY(vsp.currentY() + 200);
    vsp.setFontSize(8);
    vsp.setTextAlign(TextAlign::CenterBottom);
    // The heading row is shaded yellow; each body row passes the heading too, so the open table
    // keeps it and placeRow repeats it at the top of a new page or column.
    vsp.addTable(kSummaryFormat, QString(), kSummaryHeading, QColor(), kShadeYellow, true);
    AddReportLine(target, kSummaryHeading);

    for (const QString &row : rows) {
        vsp.addTable(kSummaryFormat, kSummaryHeading, row, QColor(), QColor(), true);
        AddReportLine(target, row);
    }
    vsp.endDoc();
}

// The grid is cleared first, so every early return leaves it without counts. Stored dates compare
// as text, which matches date order for the stored form YYYY/MM/DD.
SummaryPeriod CheckSummaryPeriod(const QString &bbDateText, const QString &scDateText, FlexGridModel &chainGrid)
{
    SummaryPeriod p;
    chainGrid.setRows(chainGrid.fixedRows());
    p.bb = DBDateSave(bbDateText);
    p.sc = DBDateSave(scDateText);
    if (p.bb.isEmpty() || p.sc.isEmpty()) {
        p.status = SummaryPeriod::Status::BadDate;
        p.notice = QStringLiteral("日期格式不對");
        p.noticeSeconds = 5;
        return p;
    }
    if (p.bb > p.sc) {
        p.status = SummaryPeriod::Status::Reversed;
        p.notice = QStringLiteral("期初日期不可大於盤點日期");
        p.noticeSeconds = 5;
        return p;
    }
    bool failed = false;
    // The grid's first two columns are read as (opening date, count date), sorted by opening then
    // count date, which is the order CheckCountChain expects.
    if (!FGLoad(chainGrid, CountChainSQL(PeriodCondition(p.bb, p.sc) + QStringLiteral(" Order by BBDate , SCDate ")),
                &failed)) {
        // A failed query was reported already; only an empty one is a notice.
        p.status = failed ? SummaryPeriod::Status::Failed : SummaryPeriod::Status::NoCounts;
        if (!failed)
            p.notice = QStringLiteral("在指定的時間內，沒有庫存盤點記錄");
        return p;
    }
    for (int r = chainGrid.fixedRows(); r < chainGrid.rows(); ++r)
        p.chain.append({chainGrid.textMatrix(r, 0), chainGrid.textMatrix(r, 1)});
    p.fault = CheckCountChain(p.chain, p.bb, p.sc);
    // Ready only when the chain check finds no fault.
    p.status = p.fault.holds() ? SummaryPeriod::Status::Ready : SummaryPeriod::Status::BrokenChain;
    return p;
}

} // namespace trv
