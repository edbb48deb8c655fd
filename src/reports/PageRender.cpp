#include "reports/PageRender.h"

#include "base/AppError.h"
#include "base/WholeFile.h"
#include "reports/PrintDoc.h"

#include <QFileInfo>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>

namespace trv {
namespace {

// The run-time error number of a printer failure.
constexpr qint32 kPrinterError = 482;

// Border lines: about a quarter of a point.
constexpr int kLineWidth = 8;

} // namespace

QPageLayout LayoutOf(const PrintPage &p)
{
    const QSizeF portrait(std::min(p.width, p.height) / 1440.0, std::max(p.width, p.height) / 1440.0);
    return QPageLayout(QPageSize(portrait, QPageSize::Inch, QString(), QPageSize::FuzzyMatch),
                       p.width > p.height ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(0, 0, 0, 0));
}

// Paints pages from..to on a device already begun, its origin at the
// paper's top-left corner; the device's own resolution gives the scale.
void PaintPages(QPainter &painter, QPagedPaintDevice &device, const PrintDoc &doc, int from, int to,
                bool changeLayout)
{
    const double sx = device.logicalDpiX() / 1440.0;
    const double sy = device.logicalDpiY() / 1440.0;
    for (int p = from; p <= to; ++p) {
        if (p > from) {
            if (changeLayout)
                device.setPageLayout(LayoutOf(doc.page(p)));
            if (!device.newPage())
                throw AppError(kPrinterError, QStringLiteral("無法開始新的一頁"));
        }
        painter.save();
        painter.scale(sx, sy);
        RenderPage(painter, doc, p);
        painter.restore();
    }
}


void RenderPage(QPainter &painter, const PrintDoc &doc, int page)
{
    const PrintPage &pg = doc.page(page);
    QPen pen(Qt::black);
    pen.setWidth(kLineWidth);
    pen.setCapStyle(Qt::SquareCap);
    int lastFont = -1;
    for (const PageItem &item : pg.items) {
        switch (item.kind) {
        case PageItemKind::Fill:
            painter.fillRect(item.box, QColor::fromRgb(item.color));
            break;
        case PageItemKind::Line:
            painter.setPen(pen);
            painter.drawLine(item.line());
            break;
        case PageItemKind::Picture:
            painter.save();
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(QRectF(item.box), doc.picture(item.picture));
            painter.restore();
            break;
        case PageItemKind::Text: {
            if (item.font != lastFont) {
                painter.setFont(doc.drawFont(item.font));
                lastFont = item.font;
            }
            painter.setPen(Qt::black);
            // Drawn in its area with its alignment, so a device that sets
            // text a little wider still keeps the cell's edge; text that
            // nearly fills its area is clipped to it.
            const QRectF rect(item.area.x(), item.box.y(), item.area.width(), item.box.height());
            const bool clip = item.clipped || (item.area != item.box && item.box.width() * 10 > item.area.width() * 9);
            if (clip) {
                painter.save();
                painter.setClipRect(rect, Qt::IntersectClip);
            }
            painter.drawText(rect, item.align | Qt::AlignTop | Qt::TextSingleLine, item.text);
            if (clip)
                painter.restore();
            break;
        }
        }
    }
}

void SavePdf(const PrintDoc &doc, const QString &path, const QString &title)
{
    if (doc.pageCount() < 1)
        throw AppError(ErrNo::InvalidCall, QStringLiteral("文件沒有頁面"));
    // The pages go to a temporary file that takes the name only when the
    // whole document is on the disk.
    WholeFileWriter file(path);
    if (!file.open())
        throw WriteFailure(file);
    {
        QPdfWriter writer(&file);
        writer.setResolution(1200);
        writer.setTitle(title);
        writer.setCreator(QStringLiteral("TRV518"));
        writer.setPageLayout(LayoutOf(doc.page(1)));
        QPainter painter;
        if (!painter.begin(&writer))
            throw AppError(ErrNo::PathFileAccess, QStringLiteral("無法寫入PDF檔: ") + path);
        try {
            PaintPages(painter, writer, doc, 1, doc.pageCount(), true);
        } catch (...) {
            painter.end();
            if (!file.errorText().isEmpty())
                throw WriteFailure(file);
            throw;
        }
        painter.end();
    }
    if (!file.commit())
        throw WriteFailure(file);
}

} // namespace trv
