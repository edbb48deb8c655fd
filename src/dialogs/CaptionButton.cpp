#include "dialogs/CaptionButton.h"

#include <QStyleOptionButton>
#include <QStylePainter>
#include <QTextLayout>

namespace trv {

QStringList CaptionLines(const QString &caption, const QFont &font, int width)
{
    // The mnemonic marker takes no room; it stays with its letter.
    QString shown = caption;
    shown.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    shown.remove(u'&');
    shown.replace(u'\x01', u'&');
    QTextLayout layout(shown, font);
    QTextOption option(Qt::AlignCenter);
    // Line breaks by the Unicode rules: between Chinese characters and at
    // blanks, never inside "(A)" or a number.
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        lines << shown.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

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
    // Word wrap breaks lines by the Unicode rules, so a caption without
    // blanks still wraps between its Chinese characters.
    p.drawText(area, Qt::AlignCenter | Qt::TextWordWrap | Qt::TextShowMnemonic, caption);
}

} // namespace trv
