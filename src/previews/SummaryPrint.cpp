/*
 * Runs the period summary. CheckSummaryPeriod checks the typed period while it fills the hidden
 * chain grid. Any status other than Ready ends the run with a timed notice, with the fault list,
 * or with nothing more. For a Ready period the main window is disabled, the rows are read over the
 * global connection and written into the shared preview's table source, and the preview is shown
 * modally. A local guard re-enables the main window on every way out.
 */
#include "previews/SummaryPrint.h"

#include "base/AppError.h"
#include "db/Connection.h"
#include "dialogs/FlexGrid.h"
#include "dialogs/frmMsg.h"
#include "dialogs/frmSure.h"
#include "log/ErrorLog.h"
#include "previews/frmPrint.h"
#include "reports/PeriodSummary.h"
#include "reports/PrintDoc.h"

#include <QPointer>
#include <QWidget>

namespace trv {
namespace {

// The colour of a faulty date in the list of counts (red).
constexpr quint32 kFaultColor = 0x0000FF;

// The notice lives only for this call; SHOWMSG gets the text and how many seconds to show it.
void TimedNotice(const QString &text, int seconds)
{
    frmMsg notice;
    notice.SHOWMSG(text, seconds);
}

// The list of counts with the faulty dates in red, under the fault's message.
void ShowChainFault(const SummaryPeriod &period)
{
    frmSure sure;
    sure.AddLine(QStringLiteral("期初日期(起)\t盤點日期(迄)"));
    for (const auto &[opening, count] : period.chain)
        sure.AddLine(opening + u'\t' + count);
    sure.fgList->setFixedRows(1);
    for (const auto &[row, col] : period.fault.cells)
        sure.fgList->setCellForeColor(row, col, WinColor(kFaultColor));
    // Scrolls the list so that the row the fault names is at the top.
    sure.fgList->setTopRow(period.fault.topRow);
    sure.SHOWMSG(period.fault.message, kAppTitle, QStringLiteral("N"), nullptr, QStringLiteral("確定"),
                 QStringLiteral("取消"), false);
}

} // namespace

bool PrintPeriodSummary(const QString &bbDateText, const QString &scDateText, FlexGrid &fgCheckDate,
                        QWidget *mainWindow, const PanelMessage &panel)
{
    // Whatever ends the run, the main window it disabled is enabled again.
    struct Reenable {
        // QPointer becomes null if the window is destroyed meanwhile, so the destructor never
        // touches a deleted widget.
        QPointer<QWidget> window;
        ~Reenable()
        {
            if (window)
                window->setEnabled(true);
        }
    } reenable;

    try {
        const SummaryPeriod period = fgCheckDate.changeModel(
            [&](FlexGridModel &chain) { return CheckSummaryPeriod(bbDateText, scDateText, chain); });
        // Two rows mean the heading plus at least one count, so the first data row is selected
        // only when one exists.
        if (fgCheckDate.rows() >= 2)
            fgCheckDate.setRow(1);
        switch (period.status) {
        case SummaryPeriod::Status::Ready:
            break;
        case SummaryPeriod::Status::BrokenChain:
            ShowChainFault(period);
            return false;
        case SummaryPeriod::Status::Failed:
            return false;
        // Every other status has its own notice text and display time.
        default:
            TimedNotice(period.notice, period.noticeSeconds);
            return false;
        }

        frmPrint &window = SharedPrintWindow();
        if (panel)
            panel(QStringLiteral("開始列印，請稍候..."));
        if (mainWindow) {
            mainWindow->setEnabled(false);
            // The guard is armed only after disabling, so the early returns above never change the
            // main window's state.
            reenable.window = mainWindow;
        }
        if (!gConn)
            throw AppError(ErrNo::ObjectRequired, QStringLiteral("Object required: no database connection"));
        const QStringList rows = PeriodSummaryRows(*gConn, period.bb, period.sc);
        // A column count of 12 also shows the save buttons.
        window.ResetPage(12);
        window.fgList->changeModel([&](FlexGridModel &table) {
            ReportTarget target = window.target(table);
            WritePeriodSummary(target, bbDateText, scDateText, rows);
        });
        // ShowModal blocks until the preview closes, so the guard re-enables the main window only
        // after that.
        window.ShowModal();
        return true;
    } catch (...) {
        // Enables the main window before the error box appears instead of after it closes; the
        // guard enabling it again later does no harm.
        if (reenable.window)
            reenable.window->setEnabled(true);
        ErrMsg(QStringLiteral("fmQM4471_cmdPrintRptA_Click"));
        return false;
    }
}

} // namespace trv
