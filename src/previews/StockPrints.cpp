/*
 * Builds the stock report preview windows and the count tab's print handlers that pick one of
 * them. PrintCountSheet and PrintOrderForm turn the typed dates into stored form with DBDateSave,
 * stop with NoDate when the count date comes back empty, and otherwise call a builder. Each
 * builder creates its window, has a report writer fill the window's vsp document, hands the window
 * to DeleteWhenLeft and shows it without blocking. On any exception a builder reports under its
 * own name, deletes the half-built window and returns null.
 */
#include "previews/StockPrints.h"

#include "base/UserSeam.h"
#include "db/Literals.h"
#include "log/ErrorLog.h"
#include "previews/frmPrint.h"
#include "previews/frmVSPBlank.h"
#include "reports/CountSheet.h"
#include "reports/OrderForm.h"
#include "reports/PrintDoc.h"

#include <QEvent>
#include <QWidget>

namespace trv {
namespace {

// Watches a window for the user leaving it (a hide the program asked for,
// not a minimise) and deletes it then.
class LeftWindowReaper final : public QObject {
public:
    // The reaper is a child of the window, so it is destroyed with it and needs no other owner.
    explicit LeftWindowReaper(QWidget *window) : QObject(window) { window->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Spontaneous hides come from the window system, as when minimising; only a hide the
        // program itself caused, followed by the window really being invisible, leads to deletion.
        if (event->type() == QEvent::Hide && !event->spontaneous()) {
            auto *w = static_cast<QWidget *>(watched);
            if (!w->isVisible())
                w->deleteLater();
        }
        // Returning false lets the window go on handling the hide event as usual.
        return false;
    }
};

} // namespace

void DeleteWhenLeft(QWidget *window)
{
    new LeftWindowReaper(window);
}

frmPrint *PrintMATRPT(const StockReportRequest &req, const QString &pvSCDate, const QString &pvBBDate,
                      QWidget *parent)
{
    frmPrint *win = nullptr;
    try {
        // The connection is resolved before the window exists, so a throw here leaves win null and
        // the delete in the handler does nothing.
        Connection &conn = ReportConnection(req.conn);
        win = new frmPrint(parent);
        win->fvHeader = QStringLiteral("庫存結算日報表");
        win->fvProgID = QStringLiteral("QM4471");
        WriteCountSheet(*win->vsp, conn, req, pvSCDate, pvBBDate);
        // The reaper is attached only after the sheet is written; if writing throws, the handler
        // deletes the window itself.
        DeleteWhenLeft(win);
        win->ShowModeless();
        return win;
    } catch (...) {
        ErrMsg(QStringLiteral("fmQM4471_PrintMATRPT"));
        delete win;
        return nullptr;
    }
}

frmVSPBlank *PrintMATRPT_S(const StockReportRequest &req, const QString &pvSCDate, const QString &pvBBDate,
                           QWidget *parent)
{
    frmVSPBlank *win = nullptr;
    try {
        const QString printer = ReceiptPrinterName();
        win = new frmVSPBlank(parent);
        // A printer that went away since the check also counts as missing.
        if (!win->IsPrinterInstalled(printer) || !win->vsp->setPrinterName(printer)) {
            delete win;
            // Nulling win keeps the handler from deleting the window a second time if the message
            // box throws.
            win = nullptr;
            MsgBox(QStringLiteral("帳單印表機未安裝:") + printer, MsgButtons::OK, MsgIcon::Information);
            return nullptr;
        }
        win->fvHeader = QStringLiteral("庫存盤點表");
        win->fvProgID = QStringLiteral("QM4471");
        // Here the connection is resolved after the window exists, so a throw from it is cleaned
        // up by the handler's delete.
        WriteReceiptSheet(*win->vsp, ReportConnection(req.conn), req, pvSCDate, pvBBDate);
        DeleteWhenLeft(win);
        win->ShowModeless();
        return win;
    } catch (...) {
        ErrMsg(QStringLiteral("fmQM4471_PrintMATRPT_S"));
        delete win;
        return nullptr;
    }
}

ReportOutcome PrintCountSheet(const StockReportRequest &req, const QString &txtSCDate, const QString &txtBBDate,
                              QWidget *parent)
{
    try {
        const QString sc = DBDateSave(txtSCDate);
        const QString bb = DBDateSave(txtBBDate);
        // Only the count date is required; an empty opening date is passed on as it is.
        if (sc.isEmpty())
            return ReportOutcome::NoDate;
        // req.tm88 set sends the count to the receipt printer's sheet; otherwise the full sheet
        // opens in the report preview.
        const bool shown = req.tm88 ? PrintMATRPT_S(req, sc, bb, parent) != nullptr : PrintMATRPT(req, sc, bb, parent) != nullptr;
        return shown ? ReportOutcome::Shown : ReportOutcome::NotShown;
    } catch (...) {
        ErrMsg(QStringLiteral("fmQM4471_cmdPrint_Click"));
        return ReportOutcome::NotShown;
    }
}

frmPrint *PrintOrder(const StockReportRequest &req, const QString &pvSCDate, QWidget *parent)
{
    frmPrint *win = nullptr;
    try {
        Connection &conn = ReportConnection(req.conn);
        win = new frmPrint(parent);
        win->fvHeader = pvSCDate + QStringLiteral(" 訂貨表");
        win->fvProgID = QStringLiteral("QM4471A");
        WriteOrderForm(*win->vsp, conn, req.storeCode, pvSCDate);
        DeleteWhenLeft(win);
        win->ShowModeless();
        return win;
    } catch (...) {
        ErrMsg(QStringLiteral("fmQM4471_PrintOrder"));
        delete win;
        return nullptr;
    }
}

ReportOutcome PrintOrderForm(const StockReportRequest &req, const QString &txtSCDate, QWidget *parent)
{
    try {
        const QString sc = DBDateSave(txtSCDate);
        if (sc.isEmpty())
            return ReportOutcome::NoDate;
        return PrintOrder(req, sc, parent) ? ReportOutcome::Shown : ReportOutcome::NotShown;
    } catch (...) {
        ErrMsg(QStringLiteral("fmQM4471_cmdPrintOrder_Click"));
        return ReportOutcome::NotShown;
    }
}

} // namespace trv
