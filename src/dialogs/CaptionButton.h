#pragma once

#include <QPushButton>

namespace trv {

// The lines a caption takes in a button of the given inner width: broken
// between Chinese characters and at blanks, never inside a parenthesised
// key like "(A)" or inside a number (the mnemonic marker "&" left out).
QStringList CaptionLines(const QString &caption, const QFont &font, int width);

// A push button whose caption wraps onto further lines when it is wider than
// the button, as the program's picture-style buttons show long captions.
class CaptionButton final : public QPushButton {
    Q_OBJECT
public:
    explicit CaptionButton(const QString &text, QWidget *parent = nullptr) : QPushButton(text, parent) {}

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace trv
