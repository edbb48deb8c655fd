#include "dialogs/CaptionButton.h"

#include <QStyleOptionButton>
#include <QStylePainter>

namespace trv {

void CaptionButton::paintEvent(QPaintEvent *)
{
    QStylePainter p(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    const QString caption = option.text;
    option.text.clear();
    p.drawControl(QStyle::CE_PushButton, option);
    QRect area = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    if (isDown())
        area.translate(1, 1);
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    int flags = Qt::AlignCenter | Qt::TextWordWrap | Qt::TextShowMnemonic;
    // A caption without blanks (Chinese) still wraps, character by character.
    if (fontMetrics().horizontalAdvance(caption) > area.width() && !caption.contains(u' '))
        flags = (flags & ~Qt::TextWordWrap) | Qt::TextWrapAnywhere;
    p.drawText(area, flags, caption);
}

} // namespace trv
