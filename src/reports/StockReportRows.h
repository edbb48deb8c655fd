#pragma once

#include <QString>

namespace trv {

class Connection;
class PrintDoc;
class Recordset;

// The main window's state that the count sheet and the order form read when
// they are printed (the order form reads only the store code, the database
// and the owner).
struct StockReportRequest {
    QString storeCode = QStringLiteral("TRV");
    QString matType;           // txtMatType: one category, or empty for all (full sheet only)
    bool skipIdleMat = false;  // chkSkipIdleMat: leave out materials without stock and sales
    bool tm88 = false;         // chkTM88: the receipt-printer form instead of the full sheet
    Connection *conn = nullptr;  // the database; null means the shared gConn
};

// What a click of a print button came to.
enum class ReportOutcome {
    Shown,     // a preview window is open
    NoDate,    // the count date box holds no valid date; nothing printed
    NotShown,  // stopped: the receipt printer is missing, or an error was reported
};

// The stock-count fields as the count sheet and the order form read them:
// numbers from the leading numeric part of the value (null, empty or a
// field the result lacks read as 0), texts as stored (null or missing give
// the empty text).
double FieldNum(const Recordset &rs, const QString &name);
QString FieldText(const Recordset &rs, const QString &name);

// A text made safe to stand in one table cell: the document's column and
// row separators become their full-width forms, so a material name holding
// "#" or ";" cannot shift the cells behind it or start a new row.
QString CellText(const QString &text, const QString &tableSep);

// The table idiom of the reports: the heading printed once, shaded yellow,
// where the table starts; then each row continuing the table with the
// heading (yellow) repeated wherever the table moves on.
void AddHeadingRow(PrintDoc &vsp, const QString &format, const QString &heading);
void AddBodyRow(PrintDoc &vsp, const QString &format, const QString &heading, const QString &row);

// The connection a report reads: the given one, else the shared one; throws
// AppError when there is none or it is closed.
Connection &ReportConnection(Connection *conn);


} // namespace trv
