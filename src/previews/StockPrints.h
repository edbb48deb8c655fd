#pragma once

#include "reports/StockReportRows.h"

#include <QString>

class QWidget;

namespace trv {

class frmPrint;
class frmVSPBlank;

// The preview windows below belong to `parent` (the main window), when given.

// The full sheet in a new report preview window, shown without blocking;
// dates in stored form "YYYY/MM/DD". Null (after an error box under
// "fmQM4471_PrintMATRPT") when it could not be made.
frmPrint *PrintMATRPT(const StockReportRequest &req, const QString &pvSCDate, const QString &pvBBDate,
                      QWidget *parent = nullptr);
// The receipt sheet in a new blank-page preview window on the receipt
// printer. Null after the box "帳單印表機未安裝:" + name when that printer is
// not installed, or after an error box under "fmQM4471_PrintMATRPT_S".
frmVSPBlank *PrintMATRPT_S(const StockReportRequest &req, const QString &pvSCDate, const QString &pvBBDate,
                           QWidget *parent = nullptr);

// The count tab's print button (and the commit after storing a count):
// takes the two date boxes' texts in display form and prints the receipt
// sheet when req.tm88 is set, else the full sheet. Errors are reported under
// "fmQM4471_cmdPrint_Click".
ReportOutcome PrintCountSheet(const StockReportRequest &req, const QString &txtSCDate, const QString &txtBBDate,
                              QWidget *parent = nullptr);

// The order form in a new report preview window, shown without blocking;
// the count date in stored form "YYYY/MM/DD". Null (after an error box under
// "fmQM4471_PrintOrder") when it could not be made.
frmPrint *PrintOrder(const StockReportRequest &req, const QString &pvSCDate, QWidget *parent = nullptr);

// The count tab's order-form button: takes the count date box's text in
// display form. Errors are reported under "fmQM4471_cmdPrintOrder_Click".
ReportOutcome PrintOrderForm(const StockReportRequest &req, const QString &txtSCDate, QWidget *parent = nullptr);

// Deletes a report's own preview window once the user has left it: nothing
// shows a left window again, and a long report's pages would otherwise stay
// in memory until the program ends.
void DeleteWhenLeft(QWidget *window);

} // namespace trv
