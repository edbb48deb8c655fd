/*
 * Sets up the blank-page preview. It hides the table source and both save buttons and resets the
 * preview; IsPrinterInstalled checks a name against the system's printers.
 */
#include "previews/frmVSPBlank.h"

#include "dialogs/FlexGrid.h"
#include "log/ErrorLog.h"
#include "reports/PrintDoc.h"

#include <QPushButton>

namespace trv {

frmVSPBlank::frmVSPBlank(QWidget *parent) : PreviewWindow(parent)
{
    setObjectName(QStringLiteral("frmVSPBlank"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
                   | Qt::WindowCloseButtonHint);
    // Opens maximised like the report preview; the user may make it smaller.
    setWindowState(Qt::WindowMaximized);
    try {
        setWindowTitle(QStringLiteral("報表預覽畫面"));
        // The table source and save buttons stay hidden because this window saves nothing.
        fgList->setVisible(false);
        cmdSaveXLS->setVisible(false);
        cmdSaveDoc->setVisible(false);
        resetPreview();
    } catch (...) {
        ErrMsgRet(QStringLiteral("Form_Load"));
    }
}

bool frmVSPBlank::IsPrinterInstalled(const QString &pvPrinter)
{
    try {
        // PrinterListed decides the match; if anything throws, an error box appears and the answer
        // is false.
        return PrinterListed(PrintDoc::installedPrinters(), pvPrinter);
    } catch (...) {
        ErrMsg(QStringLiteral("IsPrinterInstalled"));
        return false;
    }
}

} // namespace trv
