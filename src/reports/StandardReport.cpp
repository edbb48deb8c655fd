/*
 * Builds the frame of the program's standard reports when no window is involved: page setup,
 * emptying and filling the table source, and the head and foot overlaid on each finished page. A
 * StandardReport loads its logo and applies the page setup when it is made, and hooks
 * DecorateReportPages to its document's endDocument signal. header and progID are therefore read
 * only when the document ends, so they must be set before then. Callers reset the page, add
 * table-source lines with AddReportLine and write the body on vsp.
 */
#include "reports/StandardReport.h"

#include "base/AppError.h"
#include "config/Globals.h"
#include "log/ErrorLog.h"

#include <QFileInfo>
#include <QImageReader>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace trv {

QString GeneralDateTime(const QDateTime &t)
{
    // The locale is fixed to Traditional Chinese (Taiwan), not taken from the system, so "AP"
    // gives the Chinese morning and afternoon markers on every machine.
    return QLocale(QLocale::Chinese, QLocale::TraditionalChineseScript, QLocale::Taiwan)
        .toString(t, QStringLiteral("yyyy/M/d AP hh:mm:ss"));
}

namespace {

// Sizes and positions here are in twips, 1440 per inch: the default logo is 480 twips, a third of
// an inch, drawn 800 twips from the left and 500 from the top.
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
    // Pixels divided by dots per metre give metres, divided by 0.0254 give inches, and times 1440
    // give twips. Example: 200 px at 600 dpi (about 23622 dots per metre) gives 480 twips, and 96
    // px with no resolution gives 1440.
    return QSize(static_cast<int>(std::lround(img.width() / dpmX / 0.0254 * 1440)),
                 static_cast<int>(std::lround(img.height() / dpmY / 0.0254 * 1440)));
}

} // namespace

QImage DefaultReportLogo()
{
    // A stock box with a tick in a navy disc, drawn at 600 dpi.
    const int px = kDefaultLogoTwips * 600 / 1440;
    // px = 480 * 600 / 1440 = 200, and the 600 dpi stamped on the image lets TwipsOf give back 480
    // twips; the 100-unit drawing space is scaled by s = 2.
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

void LoadReportLogo(QImage &logo, QSize &sizeTwips)
{
    // The default is set first, so an early return or a file that fails to read still leaves a
    // usable picture and size.
    logo = DefaultReportLogo();
    sizeTwips = QSize(kDefaultLogoTwips, kDefaultLogoTwips);
    if (gLogoFile.isEmpty() || !QFileInfo(gLogoFile).isFile())
        return;
    // A logo that does not load leaves the default picture.
    QImageReader reader(gLogoFile);
    const QImage read = reader.read();
    if (!read.isNull()) {
        logo = read;
        sizeTwips = TwipsOf(read);
    }
}

void ApplyReportPageSetup(PrintDoc &vsp)
{
    vsp.setMarginTop(1200);
    vsp.setMarginBottom(1000);
    vsp.setFontName(kReportFont);
    vsp.setFontSize(10);
    vsp.setTableSep(QStringLiteral("#;"));
    vsp.setTableBorder(TableBorder::All);
}

void ResetReportPage(ReportTarget &target, std::optional<int> columns)
{
    ApplyReportPageSetup(target.vsp);
    target.vsp.setFontBold(false);
    target.vsp.setTextAlign(TextAlign::LeftBottom);
    // The count is checked after the setup and font are reset but before the table source is
    // touched, so a bad count leaves the old rows and columns in place.
    if (columns && *columns < 1)
        throw AppError(ErrNo::InvalidCall, QStringLiteral("欄數不正確: %1").arg(*columns));
    target.table.setFixedRows(0);
    target.table.setFixedCols(0);
    target.table.setRows(0);
    target.table.setCols(columns.value_or(100));
}

void AddReportLine(ReportTarget &target, const QString &line)
{
    // Precondition: tableSep has at least two characters, cells split by the first and rows ended
    // by the second ("#;" from the setup). A trailing row separator is dropped, so "A#B;" goes in
    // as the cells A and B.
    const QString seps = target.vsp.tableSep();
    QString text = line;
    if (!text.isEmpty() && text.back() == seps[1])
        text.chop(1);
    target.table.addItem(text, seps.left(1));
}

void DecorateReportPages(PrintDoc &vsp, const QString &header, const QString &progID, const QImage &logo,
                         QSize logoSize)
{
    const QString fontName = vsp.fontName();
    const double fontSize = vsp.fontSize();
    const bool bold = vsp.fontBold();
    const TextAlign align = vsp.textAlign();
    // Restore puts the caller's font and alignment back when the function leaves, whether it
    // returns normally or rethrows.
    struct Restore {
        PrintDoc &vsp;
        QString fontName;
        double fontSize;
        bool bold;
        TextAlign align;
        ~Restore()
        {
            vsp.setFontName(fontName);
            vsp.setFontSize(fontSize);
            vsp.setFontBold(bold);
            vsp.setTextAlign(align);
        }
    } restore{vsp, fontName, fontSize, bold, align};
    try {
        const int pages = vsp.pageCount();
        // The time is taken once, so every page shows the same print time; pages count from 1,
        // giving for example 頁次:2/5.
        const QString printed = QStringLiteral("列印時間: ")
            + GeneralDateTime(QDateTime::currentDateTime());
        for (int p = 1; p <= pages; ++p) {
            vsp.startOverlay(p);
            vsp.setFontName(kReportFont);
            vsp.setFontSize(12);
            vsp.setFontBold(false);
            vsp.setCurrentX(vsp.marginLeft());
            vsp.setCurrentY(400);
            vsp.setTextAlign(TextAlign::CenterTop);
            vsp.text(gCustName);

            vsp.setFontSize(15);
            vsp.setFontBold(true);
            vsp.setCurrentY(700);
            vsp.setCurrentX(vsp.marginLeft());
            vsp.setTextAlign(TextAlign::CenterBottom);
            vsp.text(header);

            // The print time sits 300 twips above the top margin (900 with the setup's 1200). The
            // footer line lies 150 twips below where the bottom margin starts: 14990 on a
            // 15840-twip page with the 1000 margin.
            vsp.setCurrentY(vsp.marginTop() - 300);
            vsp.setFontSize(8);
            vsp.setTextAlign(TextAlign::RightTop);
            vsp.text(printed);

            vsp.setCurrentX(vsp.marginLeft());
            vsp.setCurrentY(vsp.pageHeight() - vsp.marginBottom() + 150);
            vsp.setFontBold(true);
            vsp.setFontSize(8);
            vsp.setTextAlign(TextAlign::LeftBottom);
            vsp.text(QStringLiteral("程式編號:") + progID);
            vsp.setTextAlign(TextAlign::CenterBottom);
            vsp.text(gCustName);
            vsp.setTextAlign(TextAlign::RightBottom);
            vsp.text(QStringLiteral("頁次:%1/%2").arg(p).arg(pages));

            vsp.drawPicture(logo, kLogoLeft, kLogoTop, logoSize.width(), logoSize.height());
            vsp.endOverlay();
        }
    } catch (...) {
        vsp.endOverlay();
        throw;
    }
}

StandardReport::StandardReport()
{
    LoadReportLogo(logo, logoSize);
    ApplyReportPageSetup(vsp);
    // The connection's context is the member vsp, so the connection ends with the object; copying
    // is deleted, so the captured this stays the owner of that vsp. Errors are reported here, so
    // none leaves the signal.
    QObject::connect(&vsp, &PrintDoc::endDocument, &vsp, [this] {
        try {
            DecorateReportPages(vsp, header, progID, logo, logoSize);
        } catch (...) {
            ErrMsg(QStringLiteral("frmPrint_vsp_EndDoc"));
        }
    });
}

} // namespace trv
