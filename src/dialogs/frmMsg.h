#pragma once

#include <QDialog>

class QFrame;
class QLabel;
class QPlainTextEdit;
class QTimer;

namespace trv {

// A notice that closes itself after a number of seconds, beeping once a
// second until then, or at once on a typed character or a click.
class frmMsg final : public QDialog {
    Q_OBJECT
public:
    explicit frmMsg(QWidget *parent = nullptr);

    // Shows the message modally; returns when the notice closes.
    void SHOWMSG(const QString &pvMsg, int pvSeconds = 3);

    // One second of the notice: beeps while time remains, closes when the
    // seconds are used up. Timer1 calls it; tests call it directly.
    void Timer1_Timer();

    int seconds() const { return m_seconds; }
    int ticks() const { return m_ticks; }

    QFrame *Frame1 = nullptr;
    QLabel *lblCustName = nullptr;
    QLabel *lblMsg = nullptr;
    QLabel *imgLogo = nullptr;
    QPlainTextEdit *txtMsg = nullptr;
    QTimer *Timer1 = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void closeNotice();

    int m_seconds = 3;
    int m_ticks = 0;
};

} // namespace trv
