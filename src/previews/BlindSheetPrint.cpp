/*
 * Builds the blind count sheet. PrintBlindSheet turns the two display dates into stored form and
 * stops when the count date is missing. Otherwise it calls PrintBlindSheetWindow, which reads the
 * category list from the report connection, turns the grid into sheet rows, writes them into a new
 * preview window's print document and shows that window without blocking.
 */
#include "previews/BlindSheetPrint.h"

#include "db/Literals.h"
#include "log/ErrorLog.h"
#include "previews/StockPrints.h"
#include "previews/frmPrint.h"
#include "reports/BlindSheet.h"
#include "reports/PrintDoc.h"

namespace trv {

frmPrint *PrintBlindSheetWindow(const FlexGridModel &grid, const StockReportRequest &req, const QString &pvSCDate,
                                const QString &pvBBDate, QWidget *parent)
{
    frmPrint *win = nullptr;
    try {
        // The rows are built before the window exists, so a failure here leaves no window to
        // delete.
        const QList<BlindSheetRow> rows = BlindSheetRows(grid, ReadMatTypes(ReportConnection(req.conn)));
        win = new frmPrint(parent);
        win->fvHeader = kBlindSheetTitle;
        win->fvProgID = kBlindSheetProgID;
        WriteBlindSheet(*win->vsp, rows, pvBBDate, pvSCDate);
        DeleteWhenLeft(win);
        win->ShowModeless();
        return win;
    } catch (...) {
        ErrMsg(QStringLiteral("fmQM4471_PrintBlindSheet"));
        // Anything that throws after the window was created lands here, and the half-built window
        // is deleted before null is returned.
        delete win;
        return nullptr;
    }
}

ReportOutcome PrintBlindSheet(const FlexGridModel &grid, const StockReportRequest &req, const QString &txtSCDate,
                              const QString &txtBBDate, QWidget *parent)
{
    try {
        const QString sc = DBDateSave(txtSCDate);
        const QString bb = DBDateSave(txtBBDate);
        // Only the count date is required; an empty before-date is passed on as it is.
        if (sc.isEmpty())
            return ReportOutcome::NoDate;
        return PrintBlindSheetWindow(grid, req, sc, bb, parent) ? ReportOutcome::Shown : ReportOutcome::NotShown;
    } catch (...) {
        ErrMsg(QStringLiteral("fmQM4471_cmdBlindSheet_Click"));
        return ReportOutcome::NotShown;
    }
}

} // namespace trv
