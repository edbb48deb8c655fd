#pragma once

#include "reports/StockReportRows.h"

#include <QString>

namespace trv {

class Connection;
class PrintDoc;

// The twelve-column full sheet and the five-column receipt sheet: formats
// and heading texts in the table text format.
inline const QString kSheetFormat = QStringLiteral("<900#<2100#>900#>700#>700#>700#>700#>900#>900#^1000#>700#>700;");
inline const QString kSheetHeading = QStringLiteral("料號#物料名稱#期初量#入庫#轉入#-轉出#-損耗#-銷售#庫存量#備註說明#盤盈虧#訂貨;");
inline const QString kReceiptFormat = QStringLiteral("<1300#>550#>550#>550#>800;");
inline const QString kReceiptHeading = QStringLiteral("物料名稱#期初#入庫#出庫#庫存量;");

// The receipt printer named in the suite's settings (QM5, KP, CPrinter);
// empty when none is set.
QString ReceiptPrinterName();

// True when the skip-idle switch leaves this row out: nothing in stock and
// nothing delivered.
bool IsIdleRow(double scQty, double saleQty);

// Writes the full sheet of one stored count into a document, from its start
// to its end; answers the stock value before rounding. Throws AppError.
double WriteCountSheet(PrintDoc &vsp, Connection &conn, const StockReportRequest &req, const QString &pvSCDate,
                       const QString &pvBBDate);
// Writes the receipt sheet of one stored count into a document. Throws AppError.
void WriteReceiptSheet(PrintDoc &vsp, Connection &conn, const StockReportRequest &req, const QString &pvSCDate,
                       const QString &pvBBDate);

} // namespace trv
