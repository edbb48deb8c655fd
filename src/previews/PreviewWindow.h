#pragma once

#include <QDialog>

#include <memory>

class QFrame;
class QPrinter;
class QPushButton;

namespace trv {

class FlexGrid;
class PrintDoc;
class PrintPreview;

// What the two report preview windows share: the button band, the print
// engine vsp with its preview, page navigation, printing on the window's
// own printer, the system print dialog and saving the document as PDF.
class PreviewWindow : public QDialog {
    Q_OBJECT
public:
    ~PreviewWindow() override;

    // Report title and program id, set by the report.
    QString fvHeader;
    QString fvProgID;

    // Shows the window without blocking the caller.
    void ShowModeless();
    // Shows the window modally; returns when the user leaves it.
    void ShowModal();

    // Display switch: whole page (true) or the zoomed view (false).
    bool wholePageShown() const;
    void toggleDisplay();

    QFrame *vsFrame = nullptr;
    QPushButton *cmdSetupPrinter = nullptr;
    QPushButton *cmdFirst = nullptr;
    QPushButton *cmdPrevious = nullptr;
    QPushButton *cmdNext = nullptr;
    QPushButton *cmdLast = nullptr;
    QPushButton *cmdSaveXLS = nullptr;
    QPushButton *cmdSaveDoc = nullptr;
    QPushButton *cmdSavePdf = nullptr;
    QPushButton *cmdPrintPage = nullptr;
    QPushButton *cmdPrint = nullptr;
    QPushButton *cmdExit = nullptr;
    QWidget *elaMin = nullptr;
    PrintDoc *vsp = nullptr;
    PrintPreview *vspView = nullptr;
    FlexGrid *fgList = nullptr;

    // The message shown when no printer can take the document.
    static const QString kNoPrinterMessage;

public slots:
    void cmdFirst_Click();
    void cmdPrevious_Click();
    void cmdNext_Click();
    void cmdLast_Click();
    void cmdPrint_Click();
    void cmdPrintPage_Click();
    void cmdSetupPrinter_Click();
    void cmdSavePdf_Click();
    void cmdExit_Click();

protected:
    explicit PreviewWindow(QWidget *parent = nullptr);
    // Preview on page 1, zoom 80, display switch in its first state.
    void resetPreview();
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // The window's own printer, set to the document's printer; null (after
    // telling the user) when no printer is installed.
    QPrinter *readyPrinter();
    void printRange(QPrinter &printer, int from, int to);
    void placeControls();

    std::unique_ptr<QPrinter> m_printer;
};

} // namespace trv
