#include "dialogs/ElasticPanel.h"

#include <QMouseEvent>
#include <QPainter>

namespace trv {

ElasticPanel::ElasticPanel(QWidget *parent) : QFrame(parent)
{
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Sunken);
}

void ElasticPanel::setText(const QString &text)
{
    m_text = text;
    update();
}

void ElasticPanel::setFloodPercent(int percent)
{
    m_percent = qBound(0, percent, 100);
    update();
}

void ElasticPanel::setFloodColor(const QColor &color)
{
    m_flood = color;
    update();
}

void ElasticPanel::setAlignment(Qt::Alignment a)
{
    m_align = a;
    update();
}

void ElasticPanel::setWordWrap(bool on)
{
    m_wordWrap = on;
    update();
}

void ElasticPanel::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    QPainter p(this);
    const QRect inner = contentsRect().adjusted(2, 0, -2, 0);
    // Messages join their lines with CR LF; the painter breaks lines at LF.
    QString shown = m_text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    int flags = static_cast<int>(m_align) | (m_wordWrap ? Qt::TextWordWrap : 0);
    // A message wider than the panel is never cut: the font shrinks as far
    // as it stays readable, then the text wraps onto the lines there is
    // room for; only beyond that is it shortened in the middle, with the
    // whole text in the tool tip.
    QFont shownFont = font();
    const auto fits = [&](const QFont &f, int fl) {
        const QRect need = QFontMetrics(f).boundingRect(inner, fl, shown);
        return need.width() <= inner.width() && need.height() <= inner.height();
    };
    QString tip;
    if (!shown.isEmpty() && !fits(shownFont, flags)) {
        const qreal least = std::max<qreal>(8.0, font().pointSizeF() * 0.7);
        for (qreal pt = font().pointSizeF() - 0.5; pt >= least && !fits(shownFont, flags); pt -= 0.5)
            shownFont.setPointSizeF(pt);
        if (!fits(shownFont, flags) && fits(shownFont, flags | Qt::TextWrapAnywhere)) {
            flags |= Qt::TextWrapAnywhere;
        } else if (!fits(shownFont, flags)) {
            shown = QFontMetrics(shownFont).elidedText(shown.simplified(), Qt::ElideMiddle, inner.width());
            tip = m_text;
        }
    }
    if (toolTip() != tip)
        setToolTip(tip);
    p.setFont(shownFont);
    if (m_percent > 0) {
        QRect fill = contentsRect();
        fill.setWidth(fill.width() * m_percent / 100);
        p.fillRect(fill, m_flood);
        // The text stays readable over the fill: draw it light there.
        p.save();
        p.setClipRect(fill);
        p.setPen(Qt::white);
        p.drawText(inner, flags, shown);
        p.restore();
        p.setClipRect(QRect(fill.right() + 1, 0, width(), height()));
    }
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(inner, flags, shown);
    m_shownFont = shownFont;
    m_shownText = shown;
}

void ElasticPanel::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    QFrame::mouseReleaseEvent(event);
}

} // namespace trv
