#pragma once

#include <QPushButton>

namespace trv {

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
