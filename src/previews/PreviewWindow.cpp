/*
 * Builds the shared report preview dialog: a raised grey band of fixed-size buttons above a scroll
 * view of the print document vsp, with a hidden grid kept over the same area. Button clicks go to
 * slots that move the shown page, print all pages or the current one, run the print dialog or save
 * a PDF. Each slot catches its own exceptions and reports them under its own name. Printing goes
 * through readyPrinter, which creates one high-resolution QPrinter per window on first use and
 * points it at a chosen printer. Clicking the band switches between whole-page and zoomed display.
 */
#include "previews/PreviewWindow.h"

#include "config/Globals.h"
#include "dialogs/ArrowPicture.h"
#include "dialogs/FlexGrid.h"
#include "dialogs/Twips.h"
#include "base/UserSeam.h"
#include "dialogs/WindowSeam.h"
#include "log/ErrorLog.h"
#include "previews/PrinterOutput.h"
#include "reports/PageRender.h"
#include "reports/PrintDoc.h"
#include "previews/PrintPreview.h"
#include "reports/ReportExport.h"

#include <QApplication>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QVBoxLayout>

namespace trv {
namespace {

constexpr int kBandHeight = 600;
constexpr int kButtonHeight = 480;

enum class Nav { First, Previous, Next, Last };

// The picture of a page button: an arrow, with a bar for first and last.
QIcon NavIcon(Nav nav)
{
    // The same size is later passed to setIconSize in PictureButton, so the drawn arrow matches
    // the icon slot.
    const QSize size = TwipSize(420, 360);
    const Qt::ArrowType dir = (nav == Nav::First || nav == Nav::Previous) ? Qt::LeftArrow : Qt::RightArrow;
    QPixmap arrow = ArrowPicture(dir, size, QColor(255, 255, 0), QColor(0, 0, 128));
    if (nav == Nav::First || nav == Nav::Last) {
        QPainter p(&arrow);
        // The bar is an eighth of the icon width but at least 2 pixels, e.g. 3 pixels on a
        // 28-pixel icon. It sits at the left edge for First and the right edge for Last, covering
        // the middle 80% of the height.
        const int bar = std::max(2, size.width() / 8);
        const int x = nav == Nav::First ? 0 : size.width() - bar;
        p.fillRect(QRect(x, size.height() / 10, bar, size.height() * 8 / 10), QColor(0, 0, 128));
    }
    return QIcon(arrow);
}

QPushButton *Button(QWidget *parent, QBoxLayout *row, const char *name, const QString &text, int width)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setFixedSize(TwipSize(width, kButtonHeight));
    // With autoDefault off, a focused button does not become the dialog's default for Enter;
    // TabFocus means a mouse click does not move focus onto it.
    b->setAutoDefault(false);
    b->setFocusPolicy(Qt::TabFocus);
    row->addWidget(b);
    return b;
}

QPushButton *PictureButton(QWidget *parent, QBoxLayout *row, const char *name, Nav nav, const QString &tip)
{
    // Picture buttons carry no text, only the icon, and share the text buttons' height.
    QPushButton *b = Button(parent, row, name, QString(), 600);
    b->setIcon(NavIcon(nav));
    b->setIconSize(TwipSize(420, 360));
    b->setToolTip(tip);
    return b;
}

void RestoreCursor()
{
    // Pops every stacked override cursor, so error paths get the normal cursor back even when a
    // throw skipped the matching restore.
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}

} // namespace

const QString PreviewWindow::kNoPrinterMessage = QStringLiteral(
    "找不到可用的印表機，無法列印。\r\n請先安裝印表機，或按「存PDF」把報表存成PDF檔。");

PreviewWindow::PreviewWindow(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("報表預覽畫面"));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, WinColor(0x800000));
    setPalette(pal);
    setAutoFillBackground(true);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    vsFrame = new QFrame(this);
    vsFrame->setObjectName(QStringLiteral("vsFrame"));
    vsFrame->setFixedHeight(Px(kBandHeight));
    vsFrame->setFrameShape(QFrame::Panel);
    vsFrame->setFrameShadow(QFrame::Raised);
    vsFrame->setAutoFillBackground(true);
    QPalette band = vsFrame->palette();
    band.setColor(QPalette::Window, QColor(192, 192, 192));
    vsFrame->setPalette(band);
    // Mouse presses on the band come to eventFilter, where they switch the display mode.
    vsFrame->installEventFilter(this);
    auto *row = new QHBoxLayout(vsFrame);
    row->setContentsMargins(Px(60), 0, Px(60), 0);
    row->setSpacing(Px(60));

    cmdSetupPrinter = Button(vsFrame, row, "cmdSetupPrinter", QStringLiteral("指定印表機"), 1300);
    cmdFirst = PictureButton(vsFrame, row, "cmdFirst", Nav::First, QStringLiteral("第一頁"));
    cmdPrevious = PictureButton(vsFrame, row, "cmdPrevious", Nav::Previous, QStringLiteral("上一頁"));
    cmdNext = PictureButton(vsFrame, row, "cmdNext", Nav::Next, QStringLiteral("下一頁"));
    cmdLast = PictureButton(vsFrame, row, "cmdLast", Nav::Last, QStringLiteral("最後一頁"));
    cmdSaveXLS = Button(vsFrame, row, "cmdSaveXLS", QStringLiteral("存檔XLS"), 1200);
    cmdSaveDoc = Button(vsFrame, row, "cmdSaveDoc", QStringLiteral("存檔CSV"), 1200);
    cmdSavePdf = Button(vsFrame, row, "cmdSavePdf", QStringLiteral("存PDF"), 1100);
    cmdPrintPage = Button(vsFrame, row, "cmdPrintPage", QStringLiteral("列印本頁"), 1200);
    cmdPrint = Button(vsFrame, row, "cmdPrint", QStringLiteral("&P 列印"), 1100);
    cmdExit = Button(vsFrame, row, "cmdExit", QStringLiteral("離開"), 1000);
    // The stretch keeps the buttons packed to the left as the window widens.
    row->addStretch(1);
    cmdSaveXLS->setVisible(false);
    cmdSaveDoc->setVisible(false);
    outer->addWidget(vsFrame);

    elaMin = new QWidget(this);
    elaMin->setObjectName(QStringLiteral("elaMin"));
    auto *area = new QVBoxLayout(elaMin);
    area->setContentsMargins(0, 0, 0, 0);
    // vsp is parented to the dialog, not to the view, so it lives as long as the window; the
    // preview only points at it.
    vsp = new PrintDoc(this);
    vsp->setObjectName(QStringLiteral("vsp"));
    vspView = new PrintPreview(elaMin);
    vspView->setObjectName(QStringLiteral("vspView"));
    vspView->setDocument(vsp);
    area->addWidget(vspView);
    // The table source only collects rows for saving; the preview covers it.
    fgList = new FlexGrid(elaMin);
    fgList->setObjectName(QStringLiteral("fgList"));
    fgList->setVisible(false);
    outer->addWidget(elaMin, 1);

    // Whenever the document finishes, the view returns to page 1, so a rebuilt report does not
    // stay on a page number from an earlier one.
    connect(vsp, &PrintDoc::endDocument, this, [this] { vspView->setPreviewPage(1); });
    connect(cmdFirst, &QPushButton::clicked, this, &PreviewWindow::cmdFirst_Click);
    connect(cmdPrevious, &QPushButton::clicked, this, &PreviewWindow::cmdPrevious_Click);
    connect(cmdNext, &QPushButton::clicked, this, &PreviewWindow::cmdNext_Click);
    connect(cmdLast, &QPushButton::clicked, this, &PreviewWindow::cmdLast_Click);
    connect(cmdPrint, &QPushButton::clicked, this, &PreviewWindow::cmdPrint_Click);
    connect(cmdPrintPage, &QPushButton::clicked, this, &PreviewWindow::cmdPrintPage_Click);
    connect(cmdSetupPrinter, &QPushButton::clicked, this, &PreviewWindow::cmdSetupPrinter_Click);
    connect(cmdSavePdf, &QPushButton::clicked, this, &PreviewWindow::cmdSavePdf_Click);
    connect(cmdExit, &QPushButton::clicked, this, &PreviewWindow::cmdExit_Click);
}

PreviewWindow::~PreviewWindow() = default;

void PreviewWindow::ShowModeless()
{
    // setModal(false) clears any modality left on the window before it is shown.
    setModal(false);
    show();
    raise();
    activateWindow();
}

void PreviewWindow::ShowModal()
{
    WinSeam().runModal(*this);
}

bool PreviewWindow::wholePageShown() const
{
    return vspView->wholePage();
}

void PreviewWindow::toggleDisplay()
{
    vspView->setWholePage(!vspView->wholePage());
}

void PreviewWindow::resetPreview()
{
    // Zoom 80 is also PrintPreview's starting m_zoom, so this puts the view back to how it was
    // first made.
    vspView->setZoom(80);
    vspView->setWholePage(false);
    vspView->setPreviewPage(1);
}

bool PreviewWindow::eventFilter(QObject *watched, QEvent *event)
{
    // Only presses on the band itself come here; presses on its buttons reach the buttons.
    // Returning true keeps the press from the frame even when the switch throws.
    if (watched == vsFrame && event->type() == QEvent::MouseButtonPress) {
        try {
            toggleDisplay();
        } catch (...) {
            // A display switch that fails leaves the view as it was.
        }
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void PreviewWindow::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // fgList is in no layout, so it is laid over the preview's area by hand on every resize.
    fgList->setGeometry(vspView->geometry());
}

void PreviewWindow::cmdFirst_Click()
{
    try {
        vspView->setPreviewPage(1);
    } catch (...) {
        ErrMsgRet(QStringLiteral("cmdFirst_Click"));
    }
}

void PreviewWindow::cmdPrevious_Click()
{
    try {
        const int p = vspView->previewPage();
        // Previous stops at page 1 and Next at the last page. With no pages, previewPage is 0 and
        // pageCount is 0, so neither moves.
        if (p > 1)
            vspView->setPreviewPage(p - 1);
    } catch (...) {
        ErrMsgRet(QStringLiteral("cmdPrevious_Click"));
    }
}

void PreviewWindow::cmdNext_Click()
{
    try {
        const int p = vspView->previewPage();
        if (p < vsp->pageCount())
            vspView->setPreviewPage(p + 1);
    } catch (...) {
        ErrMsgRet(QStringLiteral("cmdNext_Click"));
    }
}

void PreviewWindow::cmdLast_Click()
{
    try {
        // With no pages this asks for page 0, and PrintPreview keeps showing 0.
        vspView->setPreviewPage(vsp->pageCount());
    } catch (...) {
        ErrMsgRet(QStringLiteral("cmdLast_Click"));
    }
}

QPrinter *PreviewWindow::readyPrinter()
{
    // Checked first, so no printer object is made when none is installed.
    const QStringList installed = PrintDoc::installedPrinters();
    if (installed.isEmpty()) {
        MsgBox(kNoPrinterMessage, MsgButtons::OK, MsgIcon::Exclamation);
        return nullptr;
    }
    if (!m_printer)
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    // The name is the one the document remembers from the print dialog, else the system default,
    // else the first installed printer.
    QString name = vsp->printerName();
    if (name.isEmpty())
        name = QPrinterInfo::defaultPrinterName();
    if (name.isEmpty())
        name = installed.first();
    // Clearing the output file name drops a file chosen earlier in the print dialog, so this path
    // goes to a printer, not to that file.
    m_printer->setOutputFileName(QString());
    m_printer->setPrinterName(name);
    // A name that is no usable printer leaves the QPrinter invalid, and it is refused with the
    // same message.
    if (m_printer->outputFormat() != QPrinter::NativeFormat || !m_printer->isValid()) {
        MsgBox(kNoPrinterMessage, MsgButtons::OK, MsgIcon::Exclamation);
        return nullptr;
    }
    return m_printer.get();
}

void PreviewWindow::printRange(QPrinter &printer, int from, int to)
{
    // The job name is the report title, or the window title when the report set none.
    PrintPages(*vsp, printer, from, to, fvHeader.isEmpty() ? windowTitle() : fvHeader);
}

void PreviewWindow::cmdPrint_Click()
{
    try {
        // The button stays disabled during the print so a second click cannot start a second job;
        // both exit paths enable it again.
        cmdPrint->setEnabled(false);
        // An empty document prints nothing and shows no message.
        if (vsp->pageCount() > 0) {
            if (QPrinter *printer = readyPrinter()) {
                QApplication::setOverrideCursor(Qt::WaitCursor);
                printRange(*printer, 1, vsp->pageCount());
                QApplication::restoreOverrideCursor();
            }
        }
        cmdPrint->setEnabled(true);
    } catch (...) {
        RestoreCursor();
        cmdPrint->setEnabled(true);
        ErrMsgRet(QStringLiteral("cmdPrint_Click"));
    }
}

void PreviewWindow::cmdPrintPage_Click()
{
    try {
        const int p = vspView->previewPage();
        // previewPage is 0 only when the document has no pages.
        if (p < 1)
            return;
        if (QPrinter *printer = readyPrinter())
            printRange(*printer, p, p);
    } catch (...) {
        ErrMsg(QStringLiteral("cmdPrintPage_Click"));
    }
}

void PreviewWindow::cmdSetupPrinter_Click()
{
    try {
        if (vsp->pageCount() < 1)
            return;
        if (!m_printer)
            m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        // The dialog opens on the document's remembered printer when there is one.
        if (!vsp->printerName().isEmpty())
            m_printer->setPrinterName(vsp->printerName());
        // A cancelled dialog prints nothing.
        if (!WinSeam().printDialog(*m_printer, this))
            return;
        // A real printer chosen here becomes the document's printer, so later Print and Print Page
        // clicks reach it through readyPrinter.
        if (m_printer->outputFormat() == QPrinter::NativeFormat && m_printer->isValid()) {
            vsp->setPrinterName(m_printer->printerName());
        } else if (m_printer->outputFileName().isEmpty()) {
            // Without a printer Qt offers only a file; nothing was chosen.
            MsgBox(kNoPrinterMessage, MsgButtons::OK, MsgIcon::Exclamation);
            return;
        }
        // A file named in the dialog is the user's own choice of output.
        printRange(*m_printer, 1, vsp->pageCount());
    } catch (...) {
        ErrMsg(QStringLiteral("cmdSetupPrinter_Click"));
    }
}

void PreviewWindow::cmdSavePdf_Click()
{
    try {
        if (vsp->pageCount() < 1)
            return;
        // The PDF title falls back to the program id plus a fixed suffix, but the suggested file
        // name is built from fvHeader even when it is empty.
        const QString title = fvHeader.isEmpty() ? ProgramId() + QStringLiteral("報表輸出") : fvHeader;
        QString file = WinSeam().saveFileName(QStringLiteral("存PDF"), ReportFileName(fvHeader) + QStringLiteral(".pdf"),
                                           QStringLiteral("PDF檔案(*.pdf);;所有檔案(*)"));
        if (file.isEmpty())
            return;
        // A name typed without an extension gets ".pdf"; a name with any other suffix is kept as
        // typed.
        if (QFileInfo(file).suffix().isEmpty())
            file += QStringLiteral(".pdf");
        QApplication::setOverrideCursor(Qt::WaitCursor);
        SavePdf(*vsp, file, title);
        QApplication::restoreOverrideCursor();
    } catch (...) {
        RestoreCursor();
        ErrMsg(QStringLiteral("cmdSavePdf_Click"));
    }
}

void PreviewWindow::cmdExit_Click()
{
    // Exit only hides the window; nothing here closes or deletes it.
    hide();
}

} // namespace trv
