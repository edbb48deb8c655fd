#pragma once

#include <QFrame>

namespace trv {

// A panel that shows a caption over an optional progress fill (0 to 100 per
// cent), like the message panel in the main window's status bar.
class ElasticPanel final : public QFrame {
    Q_OBJECT
public:
    explicit ElasticPanel(QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    int floodPercent() const { return m_percent; }
    void setFloodPercent(int percent);
    void setFloodColor(const QColor &color);
    void setAlignment(Qt::Alignment a);
    // Long captions wrap onto further lines instead of being cut off.
    void setWordWrap(bool on);
    // What the last painting showed and in which font: the text itself
    // unless it had to be shortened (see paintEvent).
    QString shownText() const { return m_shownText; }
    QFont shownFont() const { return m_shownFont; }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString m_text;
    int m_percent = 0;
    QColor m_flood = QColor(0, 0, 128);
    Qt::Alignment m_align = Qt::AlignLeft | Qt::AlignVCenter;
    bool m_wordWrap = false;
    QString m_shownText;
    QFont m_shownFont;
};

} // namespace trv
