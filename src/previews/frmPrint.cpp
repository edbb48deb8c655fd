/*
 * Implements the report preview window. The constructor connects the document's endDocument signal
 * to decoratePages, so every finished document gets the standard head and foot, and connects the
 * two save buttons to the CSV and XLS exports. It then loads the logo and applies the page setup,
 * reporting a failure without stopping construction. A report first calls ResetPage and then
 * writes through target() inside fgList->changeModel, which hands out the model; AddFGLine appends
 * one line the same way. Both exports ask for a file with AskReportFile and save rows taken from
 * fgList's model.
 */
#include "previews/frmPrint.h"

#include "config/Globals.h"
#include "dialogs/FlexGrid.h"
#include "base/AppError.h"
#include "log/ErrorLog.h"
#include "reports/PrintDoc.h"
#include "previews/PrintPreview.h"
#include "reports/ReportExport.h"
#include "reports/ReportWorkbook.h"
#include "reports/StandardReport.h"
#include "dialogs/WindowSeam.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

#include <cmath>

namespace trv {

namespace {

// Asks where to save a report: the save dialog starts on the proposed name
// with `suffix` ("csv", "xls"). Empty when the user cancels; a name without
// an extension gets `suffix`.
QString AskReportFile(const QString &title, const QString &fvHeader, const QString &suffix, const QString &filter)
{
    // The proposed name comes from the report's header, followed by the suffix, e.g. "header.csv".
    QString file = WinSeam().saveFileName(title, ReportFileName(fvHeader) + u'.' + suffix, filter);
    if (file.isEmpty())
        return {};
    // A chosen name "report" becomes "report.csv", while "report.txt" is kept as it is.
    if (QFileInfo(file).suffix().isEmpty())
        file += u'.' + suffix;
    return file;
}

} // namespace

QImage frmPrint::DefaultLogo()
{
    return DefaultReportLogo();
}

frmPrint::frmPrint(QWidget *parent) : PreviewWindow(parent)
{
    setObjectName(QStringLiteral("frmPrint"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
                   | Qt::MSWindowsFixedSizeDialogHint);
    setWindowState(Qt::WindowMaximized);
    // The connections are made before the try block, so they are in place even when loading the
    // logo or applying the page setup throws.
    connect(vsp, &PrintDoc::endDocument, this, &frmPrint::decoratePages);
    connect(cmdSaveDoc, &QPushButton::clicked, this, &frmPrint::cmdSaveDoc_Click);
    connect(cmdSaveXLS, &QPushButton::clicked, this, &frmPrint::cmdSaveXLS_Click);
    try {
        setWindowTitle(QStringLiteral("報表預覽畫面"));
        LoadReportLogo(imgLogo, logoSize);
        applyPageSetup();
    } catch (...) {
        ErrMsg(QStringLiteral("frmPrint_Form_Load"));
    }
}

void frmPrint::applyPageSetup()
{
    ApplyReportPageSetup(*vsp);
    // The preview is reset after the setup so that it lays out pages with the new setup.
    resetPreview();
}

ReportTarget frmPrint::target(FlexGridModel &table)
{
    return {*vsp, table, fvHeader, fvProgID};
}

void frmPrint::ResetPage(std::optional<int> pvFGCols)
{
    try {
        resetPreview();
        // The grid takes only the first character of the document's table separator; "#;" gives
        // '#'.
        fgList->setColSeparator(vsp->tableSep().left(1));
        fgList->changeModel([&](FlexGridModel &table) {
            ReportTarget t = target(table);
            ResetReportPage(t, pvFGCols);
        });
        // The save buttons show only when the caller gave a column count.
        cmdSaveDoc->setVisible(pvFGCols.has_value());
        cmdSaveXLS->setVisible(pvFGCols.has_value());
    } catch (...) {
        ErrLog(QStringLiteral("frmPrint_ResetPage"));
    }
}

void frmPrint::AddFGLine(const QString &pvLine)
{
    try {
        fgList->setColSeparator(vsp->tableSep().left(1));
        fgList->changeModel([&](FlexGridModel &table) {
            ReportTarget t = target(table);
            AddReportLine(t, pvLine);
        });
    } catch (...) {
        ErrMsg(QStringLiteral("frmPrint_AddFGLine"));
    }
}

void frmPrint::cmdSaveDoc_Click()
{
    try {
        const QString file = AskReportFile(QStringLiteral("存檔CSV"), fvHeader, QStringLiteral("csv"),
                                           QStringLiteral("csv檔案(*.csv);;所有檔案(*.*)"));
        if (file.isEmpty())
            return;
        // The rows are read from the table source's model, not from the printed pages.
        SaveReportCsv(TableSourceRows(fgList->model()), file);
    } catch (...) {
        ErrMsg(QStringLiteral("frmPrint_cmdSaveDoc_Click"));
    }
}

void frmPrint::cmdSaveXLS_Click()
{
    try {
        const QString file = AskReportFile(QStringLiteral("存檔XLS"), fvHeader, QStringLiteral("xls"),
                                           QStringLiteral("xls檔案(*.xls);;所有檔案(*.*)"));
        if (!file.isEmpty())
            SaveReportXls(TableSourceRows(fgList->model()), file);
    } catch (...) {
        ErrMsg(QStringLiteral("frmPrint_cmdSaveXLS_Click"));
    }
    // The save dialog may have moved the working folder.
    QDir::setCurrent(ProgramFolder());
}

void frmPrint::decoratePages()
{
    try {
        DecorateReportPages(*vsp, fvHeader, fvProgID, imgLogo, logoSize);
    } catch (...) {
        ErrMsg(QStringLiteral("frmPrint_vsp_EndDoc"));
    }
}

frmPrint &SharedPrintWindow()
{
    // Created once on first call, with no parent, and never deleted, so the same window serves
    // every run until the program ends.
    static frmPrint *shared = new frmPrint();
    return *shared;
}

} // namespace trv
