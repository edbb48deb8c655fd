#pragma once

#include "reports/StockReportRows.h"

#include <QString>

class QWidget;

namespace trv {

class FlexGridModel;
class frmPrint;

// The blind count sheet of a count grid in a new report preview window
// (print, printer set-up and PDF as the other sheets), shown without
// blocking; the grid's rows in its order, their categories read from
// req.conn (or the shared connection); dates in stored form "YYYY/MM/DD".
// Null (after an error box under "fmQM4471_PrintBlindSheet") when it could
// not be made.
frmPrint *PrintBlindSheetWindow(const FlexGridModel &grid, const StockReportRequest &req, const QString &pvSCDate,
                                const QString &pvBBDate, QWidget *parent = nullptr);

// The count tab's blind-sheet button: takes the grid and the two date
// boxes' texts in display form. NoDate when the count date box holds no
// valid date. Errors are reported under "fmQM4471_cmdBlindSheet_Click".
ReportOutcome PrintBlindSheet(const FlexGridModel &grid, const StockReportRequest &req, const QString &txtSCDate,
                              const QString &txtBBDate, QWidget *parent = nullptr);

} // namespace trv
