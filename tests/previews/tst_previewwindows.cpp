/*
 * Tests the report preview windows (frmPrint and its bare-receipt form frmVSPBlank) with a
 * ScriptedSeam standing in for every message box, dialog and beep, so each check counts what the
 * seam recorded instead of what was shown. A test builds a window, fills its PrintDoc (usually
 * through WriteDocument, which grows the document to an exact page count), and then checks either
 * the page items laid on each page or the window's buttons, grid, display switch and modal loop.
 * init resets the globals the page decoration reads (error file, customer name, logo file) before
 * each test. PDF output is checked through pdftotext, and printing only where the machine has no
 * printers.
 */
#include "config/Globals.h"
#include "dialogs/FlexGrid.h"
#include "reports/PrintDoc.h"
#include "previews/PrintPreview.h"
#include "previews/frmPrint.h"
#include "previews/frmVSPBlank.h"
#include "support/ScriptedSeam.h"
#include "support/TestEnv.h"

#include "ReportTestMain.h"

#include <QDir>
#include <QFrame>
#include <QPrinterInfo>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>

using namespace trv;

namespace {

// Data-row selectors: Logo picks how gLogoFile is set before the window decorates its pages, Press
// picks the navigation button, and PrintButton picks the print button and, for the setup button,
// whether the scripted print dialog is confirmed.
enum class Logo { None, Folder, Missing, File };
enum class Press { First, Previous, Next, Last };
enum class PrintButton { Print, PrintPage, SetupConfirmed, SetupCancelled };

const QString kCustomer = QStringLiteral("測試門市");

// A document of the given number of pages: a period line, then a table in
// the reports' row-by-row idiom.
void WriteDocument(PrintDoc &vsp, int pages)
{
    // Rows are added until the page count reaches the target, so the document has exactly the
    // requested number of pages.
    vsp.startDoc();
    vsp.setTableSep(QStringLiteral("#;"));
    vsp.paragraph(QStringLiteral("  盤點期間: 2024/05/01 - 2024/05/31"));
    vsp.setFontSize(8);
    vsp.setTextAlign(TextAlign::CenterBottom);
    const QString format = QStringLiteral("<900#<2100#>900;");
    const QString heading = QStringLiteral("料號#物料名稱#庫存量;");
    // The heading is laid once as a shaded table; the later calls pass it as their heading
    // argument, and savePdf finds it once per page of a two-page document.
    vsp.addTable(format, QString(), heading, QColor(), kShadeYellow);
    // The loop writes at least three rows even for one page and stops at the first row that makes
    // pageCount equal the target. Asking for 0 pages still gives three rows on one page.
    for (int r = 1; vsp.pageCount() < pages || r <= 3; ++r)
        vsp.addTable(format, heading, QStringLiteral("M%1#物料%1#%2;").arg(r).arg(r * 7), kShadeYellow, QColor(), true);
    // The row that opened the last page stays; nothing more is written.
    vsp.setFontSize(10);
    vsp.endDoc();
}

// Integer midpoint of a box, e.g. x 100, width 51 gives 125; the centring checks allow one twip
// for this truncation.
int CenterOf(const QRect &r)
{
    return r.x() + r.width() / 2;
}

// Runs pdftotext in layout mode with "-" as output so the text comes back on standard output. A
// timeout after 30 seconds, a start failure or a nonzero exit all give an empty string, and the
// callers' contains checks then fail.
QString PdfText(const QString &pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// True when Qt lists no printer names; it decides whether the print tests run at all.
bool NoPrinters()
{
    return QPrinterInfo::availablePrinterNames().isEmpty();
}

} // namespace

// Registering the enums lets QTest data columns and QFETCH carry them.
Q_DECLARE_METATYPE(Logo)
Q_DECLARE_METATYPE(Press)
Q_DECLARE_METATYPE(PrintButton)

class tst_previewwindows : public QObject {
    Q_OBJECT
private slots:
    void init();
    void decoration_data();
    void decoration();
    void navigation_data();
    void navigation();
    void printWithoutPrinter_data();
    void printWithoutPrinter();
    void setupPrinterEmptyDocument();
    void tableSource_data();
    void tableSource();
    void resetPageAndDisplaySwitch();
    void modalUse();
    void savePdf();
    void blankWindow();
    void printerListed_data();
    void printerListed();

private:
    std::unique_ptr<test::ProgramRoot> m_root;
};

// Each test gets a fresh program root and the same customer name, with no logo configured unless
// the test sets one.
void tst_previewwindows::init()
{
    m_root = std::make_unique<test::ProgramRoot>();
    gErrFile = m_root->log() + QStringLiteral("/TRV518.ERR");
    gCustName = kCustomer;
    gLogoFile.clear();
}

void tst_previewwindows::decoration_data()
{
    QTest::addColumn<int>("pages");
    QTest::addColumn<Logo>("logo");
    QTest::newRow("one page, no logo configured") << 1 << Logo::None;
    QTest::newRow("three pages, logo names a folder") << 3 << Logo::Folder;
    QTest::newRow("two pages, logo file missing") << 2 << Logo::Missing;
    QTest::newRow("two pages, logo file") << 2 << Logo::File;
}

void tst_previewwindows::decoration()
{
    QFETCH(int, pages);
    QFETCH(Logo, logo);

    // 64 by 32 pixels at 3780 dots per metre is 64 × 15 = 960 by 32 × 15 = 480 twips, the box
    // expected for the File case; the other cases expect the default logo laid at 480 by 480.
    QImage own(64, 32, QImage::Format_RGB32);
    own.fill(Qt::red);
    own.setDotsPerMeterX(3780);  // 96 dpi: 15 twips a pixel
    own.setDotsPerMeterY(3780);
    switch (logo) {
    case Logo::None: break;
    // A folder path and a path to a missing file both leave no usable picture, so both expect the
    // default logo further down.
    case Logo::Folder: gLogoFile = m_root->dat(); break;
    case Logo::Missing: gLogoFile = m_root->dat() + QStringLiteral("/nologo.bmp"); break;
    case Logo::File:
        gLogoFile = m_root->dat() + QStringLiteral("/logo.png");
        QVERIFY(own.save(gLogoFile));
        break;
    }
    const QSize logoTwips = logo == Logo::File ? QSize(960, 480) : QSize(480, 480);

    test::ScriptedSeam seam;
    frmPrint win;
    win.fvHeader = QStringLiteral("庫存結算日報表");
    win.fvProgID = QStringLiteral("QM4471");
    PrintDoc &vsp = *win.vsp;
    WriteDocument(vsp, pages);
    // The page count is checked first because every later check loops over exactly these pages.
    QCOMPARE(vsp.pageCount(), pages);
    QVERIFY(seam.messages().isEmpty());

    const int left = vsp.marginLeft();
    const int right = vsp.pageWidth() - vsp.marginRight();
    const int middle = (left + right) / 2;
    // Foot lines sit 850 twips above the page bottom: 1000 up, then 150 down; a 16000-twip page
    // puts them at 15150.
    const int footY = vsp.pageHeight() - 1000 + 150;
    for (int p = 1; p <= pages; ++p) {
        QList<PageItem> customer;
        const PageItem *title = nullptr, *printed = nullptr, *prog = nullptr, *pageNo = nullptr, *picture = nullptr;
        // Items are sorted by their text; only the picture is found by kind, and the customer name
        // is gathered twice because it appears in the head and in the foot.
        for (const PageItem &i : vsp.page(p).items) {
            if (i.kind == PageItemKind::Picture)
                picture = &i;
            if (i.kind != PageItemKind::Text)
                continue;
            if (i.text == kCustomer)
                customer << i;
            else if (i.text == win.fvHeader)
                title = &i;
            else if (i.text.startsWith(QStringLiteral("列印時間: ")))
                printed = &i;
            else if (i.text == QStringLiteral("程式編號:QM4471"))
                prog = &i;
            else if (i.text.startsWith(QStringLiteral("頁次:")))
                pageNo = &i;
        }
        QVERIFY(title && printed && prog && pageNo && picture);
        // Exactly two customer lines: one at y 400 above the title, one centred in the foot.
        QCOMPARE(customer.size(), 2);
        QCOMPARE(customer[0].box.y(), 400);
        QVERIFY(qAbs(CenterOf(customer[0].box) - middle) <= 1);
        QCOMPARE(vsp.font(customer[0].font).size, 12.0);
        QCOMPARE(title->box.y(), 700);
        QVERIFY(qAbs(CenterOf(title->box) - middle) <= 1);
        QCOMPARE(vsp.font(title->font).size, 15.0);
        QVERIFY(vsp.font(title->font).bold);
        QCOMPARE(vsp.font(title->font).name, QStringLiteral("標楷體"));
        QCOMPARE(printed->box.y(), 900);
        // The print-time line is right-aligned: its right edge equals the page width less the
        // right margin.
        QCOMPARE(printed->box.x() + printed->box.width(), right);
        QVERIFY(printed->text.size() > QStringLiteral("列印時間: ").size());
        // The foot: one line, left, centre and right.
        QCOMPARE(prog->box.y(), footY);
        QCOMPARE(prog->box.x(), left);
        QCOMPARE(customer[1].box.y(), footY);
        QVERIFY(qAbs(CenterOf(customer[1].box) - middle) <= 1);
        // The page number shows the current page over the total, e.g. "頁次:2/3" on page 2 of 3.
        QCOMPARE(pageNo->text, QStringLiteral("頁次:%1/%2").arg(p).arg(pages));
        QCOMPARE(pageNo->box.y(), footY);
        QCOMPARE(pageNo->box.x() + pageNo->box.width(), right);
        QVERIFY(vsp.font(pageNo->font).bold);
        QCOMPARE(vsp.font(pageNo->font).size, 8.0);
        // The logo, at its own size.
        QCOMPARE(picture->box, QRect(QPoint(800, 500), logoTwips));
        if (logo == Logo::File)
            QCOMPARE(vsp.picture(picture->picture).size(), own.size());
        else
            QCOMPARE(vsp.picture(picture->picture).size(), frmPrint::DefaultLogo().size());
    }
    // Writes after the decoration go on where the report left off.
    QCOMPARE(vsp.fontSize(), 10.0);
    QVERIFY(seam.messages().isEmpty());
}

void tst_previewwindows::navigation_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<Press>("press");
    QTest::addColumn<int>("expected");
    // The first two rows check the ends: Previous on page 1 and Next on the last page leave the
    // page unchanged.
    QTest::newRow("previous on page 1") << 1 << Press::Previous << 1;
    QTest::newRow("next on the last page") << 3 << Press::Next << 3;
    QTest::newRow("next") << 1 << Press::Next << 2;
    QTest::newRow("previous") << 3 << Press::Previous << 2;
    QTest::newRow("first") << 3 << Press::First << 1;
    QTest::newRow("last") << 1 << Press::Last << 3;
    QTest::newRow("first on page 1") << 1 << Press::First << 1;
    QTest::newRow("last on the last page") << 3 << Press::Last << 3;
}

void tst_previewwindows::navigation()
{
    QFETCH(int, from);
    QFETCH(Press, press);
    QFETCH(int, expected);

    test::ScriptedSeam seam;
    frmPrint win;
    WriteDocument(*win.vsp, 3);
    win.show();
    // A shown window opens on page 1; the start page is then set directly so the click alone
    // decides the result.
    QCOMPARE(win.vspView->previewPage(), 1);
    win.vspView->setPreviewPage(from);
    QPushButton *b = press == Press::First ? win.cmdFirst
        : press == Press::Previous         ? win.cmdPrevious
        : press == Press::Next             ? win.cmdNext
                                           : win.cmdLast;
    QTest::mouseClick(b, Qt::LeftButton);
    QCOMPARE(win.vspView->previewPage(), expected);
    QVERIFY(seam.messages().isEmpty());
}

void tst_previewwindows::printWithoutPrinter_data()
{
    QTest::addColumn<PrintButton>("button");
    QTest::addColumn<int>("dialogs");
    QTest::addColumn<int>("messages");
    // dialogs counts print dialogs the seam recorded; messages counts no-printer messages. A
    // confirmed setup dialog still ends in the message, a cancelled one ends quietly, and Print or
    // Print Page give the message without a dialog.
    QTest::newRow("print") << PrintButton::Print << 0 << 1;
    QTest::newRow("print this page") << PrintButton::PrintPage << 0 << 1;
    QTest::newRow("printer dialog confirmed") << PrintButton::SetupConfirmed << 1 << 1;
    QTest::newRow("printer dialog cancelled") << PrintButton::SetupCancelled << 1 << 0;
}

void tst_previewwindows::printWithoutPrinter()
{
    QFETCH(PrintButton, button);
    QFETCH(int, dialogs);
    QFETCH(int, messages);
    // With printers present the clicks would print for real, so the test only runs on a machine
    // without any.
    if (!NoPrinters())
        QSKIP("this machine has printers; the test would print");

    test::ScriptedSeam seam;
    // printAnswer is the scripted print dialog's answer; only the cancelled row answers no.
    seam.printAnswer = button != PrintButton::SetupCancelled;
    // Both windows hold their own printer; neither may become a PDF writer.
    frmPrint win;
    frmVSPBlank blank;
    WriteDocument(*win.vsp, 2);
    WriteDocument(*blank.vsp, 2);
    const QString before = QDir::currentPath();
    // The current folder is moved to bin so that any file written in place of printing, under a
    // relative name, lands where the final check lists files.
    QDir::setCurrent(m_root->bin());
    // Both windows are driven through their PreviewWindow buttons, and the seam is cleared per
    // window so the counts are per window.
    for (PreviewWindow *w : {static_cast<PreviewWindow *>(&win), static_cast<PreviewWindow *>(&blank)}) {
        seam.clear();
        switch (button) {
        case PrintButton::Print: w->cmdPrint->click(); break;
        case PrintButton::PrintPage: w->cmdPrintPage->click(); break;
        default: w->cmdSetupPrinter->click(); break;
        }
        int shown = 0;
        for (const test::SeamEvent &e : seam.events)
            shown += e.kind == QLatin1String("print");
        QCOMPARE(shown, dialogs);
        QCOMPARE(seam.messages().size(), messages);
        if (messages) {
            QCOMPARE(seam.messages().first(), PreviewWindow::kNoPrinterMessage);
            QCOMPARE(seam.events.last().icon, MsgIcon::Exclamation);
            QCOMPARE(seam.events.last().caption, kAppTitle);
        }
        // The print button stays enabled after the failure, so the user can try again.
        QVERIFY(w->cmdPrint->isEnabled());
    }
    QDir::setCurrent(before);
    // Nothing was written in place of printing.
    QCOMPARE(QDir(m_root->bin()).entryList(QDir::Files), QStringList());
}

// A window with no pages: setup, print and PDF save must each do nothing, not even raise a dialog
// or message.
void tst_previewwindows::setupPrinterEmptyDocument()
{
    test::ScriptedSeam seam;
    frmPrint win;
    QCOMPARE(win.vsp->pageCount(), 0);
    win.cmdSetupPrinter->click();
    win.cmdPrint->click();
    win.cmdSavePdf->click();
    QVERIFY(seam.events.isEmpty());
}

void tst_previewwindows::tableSource_data()
{
    QTest::addColumn<QString>("separators");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("cells");
    // The separators string gives the cell separator first and the row separator second. A
    // trailing row separator is dropped, empty cells keep their place, and cells past the given
    // text read empty because the grid has 12 columns.
    QTest::newRow("row separator at the end") << QStringLiteral("#;") << QStringLiteral("A#B;") << QStringList{"A", "B"};
    QTest::newRow("no row separator") << QStringLiteral("#;") << QStringLiteral("A#B") << QStringList{"A", "B"};
    QTest::newRow("empty line") << QStringLiteral("#;") << QString() << QStringList{"", ""};
    QTest::newRow("one cell") << QStringLiteral("#;") << QStringLiteral("期間進銷存彙總表") << QStringList{"期間進銷存彙總表", ""};
    QTest::newRow("empty cells kept") << QStringLiteral("#;") << QStringLiteral("#B#;") << QStringList{"", "B", ""};
    QTest::newRow("summary separators") << QStringLiteral("|;") << QStringLiteral("M1|物料|3;") << QStringList{"M1", "物料", "3"};
}

void tst_previewwindows::tableSource()
{
    QFETCH(QString, separators);
    QFETCH(QString, line);
    QFETCH(QStringList, cells);

    test::ScriptedSeam seam;
    frmPrint win;
    // ResetPage(12) prepares a 12-column grid; the first added line lands in row 0, the tested
    // line in row 1.
    win.ResetPage(12);
    win.vsp->setTableSep(separators);
    win.AddFGLine(QStringLiteral("期間進銷存彙總表"));
    win.AddFGLine(line);
    QCOMPARE(win.fgList->rows(), 2);
    QCOMPARE(win.fgList->cols(), 12);
    QCOMPARE(win.fgList->textMatrix(0, 0), QStringLiteral("期間進銷存彙總表"));
    for (int c = 0; c < cells.size(); ++c)
        QCOMPARE(win.fgList->textMatrix(1, c), cells[c]);
    QVERIFY(seam.messages().isEmpty());
}

void tst_previewwindows::resetPageAndDisplaySwitch()
{
    test::ScriptedSeam seam;
    frmPrint win;
    win.show();
    // Before any ResetPage the save buttons are hidden and the preview shows zoom 80, not the
    // whole page.
    QVERIFY(win.cmdSaveDoc->isHidden() && win.cmdSaveXLS->isHidden());
    QCOMPARE(win.vspView->zoom(), 80);
    QVERIFY(!win.wholePageShown());

    win.ResetPage(12);
    QVERIFY(win.cmdSaveDoc->isVisible() && win.cmdSaveXLS->isVisible());
    win.AddFGLine(QStringLiteral("A#B;"));
    // A click on the band outside its buttons switches the display, and back.
    const QPoint empty(win.vsFrame->width() - 5, win.vsFrame->height() / 2);
    // The point must hit no child widget, or the click would go to a button instead of the band.
    QVERIFY(!win.vsFrame->childAt(empty));
    QTest::mouseClick(win.vsFrame, Qt::LeftButton, {}, empty);
    QVERIFY(win.wholePageShown());
    QTest::mouseClick(win.vsFrame, Qt::LeftButton, {}, empty);
    QVERIFY(!win.wholePageShown());
    QTest::mouseClick(win.vsFrame, Qt::LeftButton, {}, empty);
    QVERIFY(win.wholePageShown());

    // Without a column count: 100 empty columns, no saving, first display.
    win.vsp->setFontBold(true);
    // ResetPage without a count clears the grid to 100 empty columns, hides the save buttons,
    // returns to the first display and puts the PrintDoc back to its defaults, undoing the bold
    // set just before.
    win.ResetPage();
    QVERIFY(win.cmdSaveDoc->isHidden() && win.cmdSaveXLS->isHidden());
    QCOMPARE(win.fgList->rows(), 0);
    QCOMPARE(win.fgList->cols(), 100);
    QVERIFY(!win.wholePageShown());
    QCOMPARE(win.vsp->marginTop(), 1200);
    QCOMPARE(win.vsp->marginBottom(), 1000);
    QCOMPARE(win.vsp->fontName(), QStringLiteral("標楷體"));
    QCOMPARE(win.vsp->tableSep(), QStringLiteral("#;"));
    QVERIFY(!win.vsp->fontBold());
    QCOMPARE(win.vsp->textAlign(), TextAlign::LeftBottom);
    QVERIFY(seam.messages().isEmpty());
}

void tst_previewwindows::modalUse()
{
    test::ScriptedSeam seam;
    // SharedPrintWindow hands out one window; the second call must return the same object.
    frmPrint &win = SharedPrintWindow();
    QCOMPARE(&SharedPrintWindow(), &win);
    win.ResetPage(12);
    WriteDocument(*win.vsp, 2);
    bool wasShown = false;
    // The queued script runs once the seam sees the modal dialog; it checks that the dialog is
    // this window, visible and titled, and then closes it with the exit button so ShowModal can
    // return.
    seam.modalScripts.enqueue([&](QDialog &shown) {
        QCOMPARE(&shown, static_cast<QDialog *>(&win));
        wasShown = win.isVisible();
        QCOMPARE(win.windowTitle(), QStringLiteral("報表預覽畫面"));
        QTest::mouseClick(win.cmdExit, Qt::LeftButton);
    });
    win.ShowModal();
    QVERIFY(wasShown);
    QVERIFY(!win.isVisible());
    // Leaving only hides the window: the document and table source stay.
    QCOMPARE(win.vsp->pageCount(), 2);
    QCOMPARE(win.fgList->cols(), 12);
}

void tst_previewwindows::savePdf()
{
    test::ScriptedSeam seam;
    frmPrint win;
    win.fvHeader = QStringLiteral("2024/05/31 訂貨表");
    win.fvProgID = QStringLiteral("QM4471A");
    WriteDocument(*win.vsp, 2);
    QTemporaryDir out;

    // Cancelling the file dialog writes nothing.
    win.cmdSavePdf->click();
    QCOMPARE(QDir(out.path()).entryList(QDir::Files), QStringList());

    // The chosen name has no extension; the saved file gets ".pdf" added.
    const QString file = out.filePath(QStringLiteral("report"));
    seam.fileAnswers.enqueue(file);
    win.cmdSavePdf->click();
    QVERIFY(seam.messages().isEmpty());
    QVERIFY(QFileInfo::exists(file + QStringLiteral(".pdf")));
    const QString text = PdfText(file + QStringLiteral(".pdf"));
    for (const QString &expected : {QStringLiteral("2024/05/31 訂貨表"), QStringLiteral("物料名稱"),
                                    QStringLiteral("盤點期間: 2024/05/01 - 2024/05/31"), QStringLiteral("程式編號:QM4471A"),
                                    QStringLiteral("頁次:1/2"), QStringLiteral("頁次:2/2"), kCustomer})
        QVERIFY2(text.contains(expected), qPrintable(expected));
    // Two pages give the column heading "料號" twice, once at the top of each page's table.
    QCOMPARE(text.count(QStringLiteral("料號")), 2);
    // Setting TRV518_KEEP_PDF keeps a copy of the PDF at that path for inspection.
    if (qEnvironmentVariableIsSet("TRV518_KEEP_PDF"))
        QFile::copy(file + QStringLiteral(".pdf"), qEnvironmentVariable("TRV518_KEEP_PDF"));
}

void tst_previewwindows::blankWindow()
{
    test::ScriptedSeam seam;
    frmVSPBlank win;
    win.fvHeader = QStringLiteral("庫存盤點表");
    win.fvProgID = QStringLiteral("QM4471");
    // The receipt preview keeps the minimise and maximise buttons. An empty printer name is never
    // installed, and "TM88" is only checked when the machine has no printers at all.
    QVERIFY(win.windowFlags() & Qt::WindowMinimizeButtonHint);
    QVERIFY(win.windowFlags() & Qt::WindowMaximizeButtonHint);
    QVERIFY(!win.IsPrinterInstalled(QString()));
    if (NoPrinters())
        QVERIFY(!win.IsPrinterInstalled(QStringLiteral("TM88")));

    PrintDoc &vsp = *win.vsp;
    vsp.startDoc();
    vsp.setTableSep(QStringLiteral("#;"));
    vsp.setTextAlign(TextAlign::CenterBottom);
    vsp.setFontSize(12);
    vsp.paragraph(QStringLiteral("庫存盤點表"));
    vsp.setFontSize(8);
    vsp.addTable(QStringLiteral("<1300#>550#>550#>550#>800;"), QString(),
                 QStringLiteral("物料名稱#期初#入庫#出庫#庫存量;"), QColor(), kShadeYellow);
    vsp.endDoc();
    win.show();
    // The receipt's preview opens maximised, as the report preview does.
    QVERIFY(win.windowState() & Qt::WindowMaximized);
    // A fresh frmPrint is also maximised, so both previews open the same way.
    QVERIFY(frmPrint().windowState() & Qt::WindowMaximized);
    QCOMPARE(win.vspView->previewPage(), 1);
    // The page holds only the document's own texts and no picture, so this window adds no head,
    // foot or logo.
    QCOMPARE(vsp.pageTexts(1), QStringList({"庫存盤點表", "物料名稱", "期初", "入庫", "出庫", "庫存量"}));
    for (const PageItem &i : vsp.page(1).items)
        QVERIFY(i.kind != PageItemKind::Picture);
    // A one-page document stays on page 1 when Last is pressed.
    win.cmdLast->click();
    QCOMPARE(win.vspView->previewPage(), 1);
    QVERIFY(win.cmdSaveDoc->isHidden() && win.cmdSaveXLS->isHidden() && win.fgList->isHidden());
    QVERIFY(seam.messages().isEmpty());
}

void tst_previewwindows::printerListed_data()
{
    QTest::addColumn<QStringList>("printers");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("listed");
    const QStringList some{QStringLiteral("Office_Laser"), QStringLiteral("TM88")};
    // The match is exact and case-sensitive, with no prefix match; an empty name is never listed,
    // even when the list holds an empty entry.
    QTest::newRow("exact") << some << QStringLiteral("TM88") << true;
    QTest::newRow("letter case differs") << some << QStringLiteral("tm88") << false;
    QTest::newRow("prefix only") << some << QStringLiteral("TM8") << false;
    QTest::newRow("empty name") << (some + QStringList{QString()}) << QString() << false;
    QTest::newRow("no printers") << QStringList() << QStringLiteral("TM88") << false;
}

void tst_previewwindows::printerListed()
{
    QFETCH(QStringList, printers);
    QFETCH(QString, name);
    QFETCH(bool, listed);
    QCOMPARE(PrinterListed(printers, name), listed);
}

TRV_REPORT_TEST_MAIN(tst_previewwindows)
#include "tst_previewwindows.moc"
