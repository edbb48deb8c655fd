/*
 * Runs the report preview window: it loads the logo, sets up the page, collects the report's table
 * source in the grid fgList, saves it as CSV or workbook, and decorates every page once the
 * document ends. Callers reset with ResetPage, which gives the grid its column count and shows the
 * save buttons only when a count is passed. Rows are then added with AddFGLine while the body is
 * written on vsp. decoratePages reads fvHeader and fvProgID when endDocument fires, and
 * SharedPrintWindow hands out one window made on first use.
 */
#include "reports/frmPrint.h"

#include "config/Globals.h"
#include "dialogs/FlexGrid.h"
#include "log/AppError.h"
#include "log/ErrorLog.h"
#include "reports/PrintDoc.h"
#include "reports/PrintPreview.h"
#include "reports/ReportExport.h"
#include "reports/ReportWorkbook.h"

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

// The date and time as the workstations' Traditional Chinese systems write
// them in general form, whatever locale this machine runs under:
// 2024/5/1 下午 01:45:10.
QString GeneralDateTime(const QDateTime &t)
{
    return QLocale(QLocale::Chinese, QLocale::TraditionalChineseScript, QLocale::Taiwan)
        .toString(t, QStringLiteral("yyyy/M/d AP hh:mm:ss"));
}

namespace {

// Twips, 1440 per inch: a 480-twip default logo, a third of an inch, placed 800 twips from the
// left and 500 from the top.
constexpr int kDefaultLogoTwips = 480;
constexpr int kLogoLeft = 800;
constexpr int kLogoTop = 500;
const QString kReportFont = QStringLiteral("標楷體");

// The picture's own size in twips, from its resolution (96 dpi when it
// names none).
QSize TwipsOf(const QImage &img)
{
    const double dpmX = img.dotsPerMeterX() > 0 ? img.dotsPerMeterX() : 96 / 0.0254;
    const double dpmY = img.dotsPerMeterY() > 0 ? img.dotsPerMeterY() : 96 / 0.0254;
    // Example: 200 px at 600 dpi gives 200 / 23622 / 0.0254 * 1440 = 480 twips; 96 px with no
    // stated resolution gives 1440.
    return QSize(static_cast<int>(std::lround(img.width() / dpmX / 0.0254 * 1440)),
                 static_cast<int>(std::lround(img.height() / dpmY / 0.0254 * 1440)));
}

} // namespace

QImage frmPrint::DefaultLogo()
{
    // A stock box with a tick in a navy disc, drawn at 600 dpi.
    const int px = kDefaultLogoTwips * 600 / 1440;
    // px = 480 * 600 / 1440 = 200; the 600 dpi stamped on the image gives back the 480-twip size,
    // and the 100-unit drawing space is scaled by 2.
    QImage img(px, px, QImage::Format_ARGB32_Premultiplied);
    img.setDotsPerMeterX(static_cast<int>(std::lround(600 / 0.0254)));
    img.setDotsPerMeterY(static_cast<int>(std::lround(600 / 0.0254)));
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const double s = px / 100.0;
    p.scale(s, s);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 128));
    p.drawEllipse(QRectF(2, 2, 96, 96));
    // The box: front face, top and side.
    p.setBrush(QColor(255, 222, 140));
    p.setPen(QPen(QColor(120, 72, 0), 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolygon(QPolygonF({QPointF(24, 42), QPointF(62, 42), QPointF(62, 78), QPointF(24, 78)}));
    p.setBrush(QColor(240, 196, 100));
    p.drawPolygon(QPolygonF({QPointF(24, 42), QPointF(38, 30), QPointF(76, 30), QPointF(62, 42)}));
    p.setBrush(QColor(214, 166, 70));
    p.drawPolygon(QPolygonF({QPointF(62, 42), QPointF(76, 30), QPointF(76, 66), QPointF(62, 78)}));
    // The tick of a counted box.
    p.setPen(QPen(QColor(0, 150, 0), 7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    QPainterPath tick;
    tick.moveTo(32, 60);
    tick.lineTo(41, 69);
    tick.lineTo(56, 50);
    p.drawPath(tick);
    p.end();
    return img;
}

frmPrint::frmPrint(QWidget *parent) : PreviewWindow(parent)
{
    setObjectName(QStringLiteral("frmPrint"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
                   | Qt::MSWindowsFixedSizeDialogHint);
    setWindowState(Qt::WindowMaximized);
    // Default picture and signal connections come before the try, so a logo that fails to load or
    // an error in the block still leaves a picture and working buttons.
    imgLogo = DefaultLogo();
    logoSize = QSize(kDefaultLogoTwips, kDefaultLogoTwips);
    connect(vsp, &PrintDoc::endDocument, this, &frmPrint::decoratePages);
    connect(cmdSaveDoc, &QPushButton::clicked, this, &frmPrint::cmdSaveDoc_Click);
    connect(cmdSaveXLS, &QPushButton::clicked, this, &frmPrint::cmdSaveXLS_Click);
    try {
        setWindowTitle(QStringLiteral("報表預覽畫面"));
        if (!gLogoFile.isEmpty() && QFileInfo(gLogoFile).isFile()) {
            // A logo that does not load leaves the default picture.
            QImageReader reader(gLogoFile);
            QImage logo = reader.read();
            if (!logo.isNull()) {
                imgLogo = logo;
                logoSize = TwipsOf(logo);
            }
        }
        applyPageSetup();
    } catch (...) {
        ErrMsg(QStringLiteral("frmPrint_Form_Load"));
    }
}

void frmPrint::applyPageSetup()
{
    vsp->setMarginTop(1200);
    vsp->setMarginBottom(1000);
    vsp->setFontName(kReportFont);
    vsp->setFontSize(10);
    vsp->setTableSep(QStringLiteral("#;"));
    vsp->setTableBorder(TableBorder::All);
    resetPreview();
}

void frmPrint::ResetPage(std::optional<int> pvFGCols)
{
    try {
        applyPageSetup();
        vsp->setFontBold(false);
        vsp->setTextAlign(TextAlign::LeftBottom);
        // The count is checked after the page setup, so a bad count leaves the grid as it was; the
        // error goes to ErrLog, not to ErrMsg like the other handlers here.
        if (pvFGCols && *pvFGCols < 1)
            throw AppError(ErrNo::InvalidCall, QStringLiteral("欄數不正確: %1").arg(*pvFGCols));
        fgList->setColSeparator(vsp->tableSep().left(1));
        fgList->setFixedRows(0);
        fgList->setFixedCols(0);
        fgList->setRows(0);
        fgList->setCols(pvFGCols.value_or(100));
        // Only a reset with a column count offers the save buttons; without one the grid still
        // gets 100 columns.
        cmdSaveDoc->setVisible(pvFGCols.has_value());
        cmdSaveXLS->setVisible(pvFGCols.has_value());
    } catch (...) {
        ErrLog(QStringLiteral("frmPrint_ResetPage"));
    }
}

void frmPrint::AddFGLine(const QString &pvLine)
{
    try {
        const QString seps = vsp->tableSep();
        // The separator is taken again from the current tableSep, which must hold at least two
        // characters. A trailing row separator is dropped, so "A#B;" goes in as the cells A and B.
        fgList->setColSeparator(seps.left(1));
        QString line = pvLine;
        if (!line.isEmpty() && line.back() == seps[1])
            line.chop(1);
        fgList->addItem(line);
    } catch (...) {
        ErrMsg(QStringLiteral("frmPrint_AddFGLine"));
    }
}

void frmPrint::cmdSaveDoc_Click()
{
    try {
        const QString file = AskReportFile(QStringLiteral("存檔CSV"), fvHeader, QStringLiteral("csv"),
                                           QStringLiteral("csv檔案(*.csv);;所有檔案(*.*)"));
        // An empty name writes nothing.
        if (file.isEmpty())
            return;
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
        // The false result of SaveReportXls is not needed, because it reports its own write
        // errors; the target and sample checks throw and reach ErrMsg below.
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
    // The caller's font and alignment are saved here and put back after the loop, whether or not
    // an error was reported.
    const QString fontName = vsp->fontName();
    const double fontSize = vsp->fontSize();
    const bool bold = vsp->fontBold();
    const TextAlign align = vsp->textAlign();
    try {
        const int pages = vsp->pageCount();
        // One print time serves all pages; footers count pages from 1, for example 頁次:2/5.
        const QString printed = QStringLiteral("列印時間: ")
            + GeneralDateTime(QDateTime::currentDateTime());
        for (int p = 1; p <= pages; ++p) {
            vsp->startOverlay(p);
            vsp->setFontName(kReportFont);
            vsp->setFontSize(12);
            vsp->setFontBold(false);
            vsp->setCurrentX(vsp->marginLeft());
            vsp->setCurrentY(400);
            vsp->setTextAlign(TextAlign::CenterTop);
            vsp->text(gCustName);

            vsp->setFontSize(15);
            vsp->setFontBold(true);
            vsp->setCurrentY(700);
            vsp->setCurrentX(vsp->marginLeft());
            vsp->setTextAlign(TextAlign::CenterBottom);
            vsp->text(fvHeader);

            // The time goes 300 twips above the top margin, at 900 with the setup's 1200; the
            // footer sits 150 twips below where the bottom margin starts.
            vsp->setCurrentY(vsp->marginTop() - 300);
            vsp->setFontSize(8);
            vsp->setTextAlign(TextAlign::RightTop);
            vsp->text(printed);

            // The three footer texts share one Y: program id on the left, customer centred, page
            // number on the right.
            vsp->setCurrentX(vsp->marginLeft());
            vsp->setCurrentY(vsp->pageHeight() - vsp->marginBottom() + 150);
            vsp->setFontBold(true);
            vsp->setFontSize(8);
            vsp->setTextAlign(TextAlign::LeftBottom);
            vsp->text(QStringLiteral("程式編號:") + fvProgID);
            vsp->setTextAlign(TextAlign::CenterBottom);
            vsp->text(gCustName);
            vsp->setTextAlign(TextAlign::RightBottom);
            vsp->text(QStringLiteral("頁次:%1/%2").arg(p).arg(pages));

            vsp->drawPicture(imgLogo, kLogoLeft, kLogoTop, logoSize.width(), logoSize.height());
            vsp->endOverlay();
        }
    } catch (...) {
        // Closes the overlay the failure left open; the pages after it get no decoration.
        vsp->endOverlay();
        ErrMsg(QStringLiteral("frmPrint_vsp_EndDoc"));
    }
    vsp->setFontName(fontName);
    vsp->setFontSize(fontSize);
    vsp->setFontBold(bold);
    vsp->setTextAlign(align);
}

frmPrint &SharedPrintWindow()
{
    // Made on first call with no parent and never deleted, so every caller gets the same window
    // for the rest of the run.
    static frmPrint *shared = new frmPrint();
    return *shared;
}

} // namespace trv
