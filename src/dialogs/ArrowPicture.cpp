/*
 * Draws an arrow picture in code on a transparent pixmap of the given size. The seven-point shape
 * is placed by fractions of the width and height, so it scales with the size. Any direction other
 * than RightArrow is drawn pointing left.
 */
#include "dialogs/ArrowPicture.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

namespace trv {

QPixmap ArrowPicture(Qt::ArrowType direction, const QSize &size, const QColor &fill, const QColor &outline)
{
    QPixmap pix(size);
    pix.fill(Qt::transparent);
    const double w = size.width();
    const double h = size.height();
    // Drawn pointing left; a right arrow is its mirror image.
    QPolygonF arrow;
    arrow << QPointF(0.08 * w, 0.5 * h) << QPointF(0.48 * w, 0.1 * h) << QPointF(0.48 * w, 0.32 * h)
          << QPointF(0.92 * w, 0.32 * h) << QPointF(0.92 * w, 0.68 * h) << QPointF(0.48 * w, 0.68 * h)
          << QPointF(0.48 * w, 0.9 * h);
    if (direction == Qt::RightArrow)
        for (QPointF &p : arrow)
            p.setX(w - p.x());

    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(outline);
    // The outline grows with the height, with a floor of one pixel: a height of 40 gives a 2-pixel
    // pen.
    pen.setWidthF(std::max(1.0, h / 20.0));
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(fill);
    p.drawPolygon(arrow);
    return pix;
}

} // namespace trv
