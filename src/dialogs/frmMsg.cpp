/*
 * Shows a borderless, modal notice that closes itself after a set number of seconds, beeping once
 * each second before then. SHOWMSG fills the labels and text, resets the tick count and starts
 * Timer1, then blocks in the window seam's modal run. Each tick runs Timer1_Timer, which beeps and
 * pulls the window forward until the seconds are used up, then calls closeNotice. A typed
 * character or a click on the frame or text also calls closeNotice, through the event filter or
 * the dialog's own key handler.
 */
#include "dialogs/frmMsg.h"

#include "config/Globals.h"
#include "dialogs/Twips.h"
#include "base/UserSeam.h"
#include "dialogs/WindowSeam.h"
#include "log/ErrorLog.h"

#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTimer>

namespace trv {
namespace {

const QColor kDarkBlue(0, 0, 192);
const QColor kLightCyan(128, 255, 255);

QFont MakeFont(const QString &family, double points, bool bold)
{
    QFont f(family);
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

// Changes one role on a copy of the widget's palette, so the widget's other colours stay as they
// were.
void Paint(QWidget *w, QPalette::ColorRole role, const QColor &color)
{
    QPalette p = w->palette();
    p.setColor(role, color);
    w->setPalette(p);
}

} // namespace

frmMsg::frmMsg(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmMsg"));
    // Without a frame there is no title bar or close box, so only the timer, a typed key or a
    // click can end the notice.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setModal(true);
    setFixedSize(Px(7065), Px(4320));
    setAutoFillBackground(true);
    Paint(this, QPalette::Window, kDarkBlue);

    // Frame1 leaves a 60-twip dark-blue margin on every side of the 7065 by 4320 twip window.
    Frame1 = new QFrame(this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Frame1->setFrameShape(QFrame::Box);
    Frame1->setAutoFillBackground(true);
    Paint(Frame1, QPalette::Window, kDarkBlue);
    PlaceTwips(Frame1, 60, 60, 6960, 4110);

    lblCustName = new QLabel(Frame1);
    lblCustName->setObjectName(QStringLiteral("lblCustName"));
    lblCustName->setFont(MakeFont(QStringLiteral("Arial"), 14.25, false));
    Paint(lblCustName, QPalette::WindowText, kLightCyan);
    PlaceTwips(lblCustName, 150, 210, 2625, 375);

    lblMsg = new QLabel(Frame1);
    lblMsg->setObjectName(QStringLiteral("lblMsg"));
    lblMsg->setFont(MakeFont(QStringLiteral("Times New Roman"), 18, true));
    lblMsg->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Paint(lblMsg, QPalette::WindowText, kLightCyan);
    PlaceTwips(lblMsg, 5670, 150, 1065, 390);

    imgLogo = new QLabel(Frame1);
    imgLogo->setObjectName(QStringLiteral("imgLogo"));
    imgLogo->setScaledContents(true);
    PlaceTwips(imgLogo, 180, 750, 615, 585);

    txtMsg = new QPlainTextEdit(Frame1);
    txtMsg->setObjectName(QStringLiteral("txtMsg"));
    txtMsg->setReadOnly(true);
    txtMsg->setFont(MakeFont(QStringLiteral("Times New Roman"), 15.75, true));
    Paint(txtMsg, QPalette::Base, QColor(255, 255, 192));
    Paint(txtMsg, QPalette::Text, QColor(192, 0, 0));
    PlaceTwips(txtMsg, 780, 600, 5445, 3195);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &frmMsg::Timer1_Timer);

    // The window sees every key and click before its controls do.
    Frame1->installEventFilter(this);
    txtMsg->installEventFilter(this);
    txtMsg->viewport()->installEventFilter(this);
}

void frmMsg::SHOWMSG(const QString &pvMsg, int pvSeconds)
{
    try {
        // Hiding a notice that is still showing lets the modal run below start afresh with the new
        // text.
        if (isVisible())
            hide();
        lblCustName->setText(gCustName);
        lblMsg->setText(QString()); // the program's file description, which this build leaves empty
        // Sizes the label to its text, then moves it left so its right edge stays at twip 5670 +
        // 1065 = 6735.
        lblMsg->adjustSize();
        lblMsg->move(Px(5670 + 1065) - lblMsg->width(), Px(150));

        m_seconds = pvSeconds;
        m_ticks = 0;
        Timer1->setInterval(1000);
        QString text = pvMsg;
        // Windows line ends become single line breaks.
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        txtMsg->setPlainText(text);
        setEnabled(true);
        Timer1->start();
        WinSeam().runModal(*this);
        // Stopping the timer here keeps a tick from reaching a notice that is already closed.
        Timer1->stop();
    } catch (...) {
        Timer1->stop();
        ErrMsg(QStringLiteral("frmMsg_ShowMsg"));
    }
}

void frmMsg::Timer1_Timer()
{
    try {
        ++m_ticks;
        // Example with pvSeconds = 3: ticks 1 and 2 beep, and tick 3 closes the notice about three
        // seconds after it opened. A value of 1 or less closes on the first tick without a beep.
        if (m_ticks < m_seconds) {
            Beep();
            // Re-enabling, activating and focusing the text each second keeps the notice in front,
            // so typed keys reach the filter.
            setEnabled(true);
            activateWindow();
            txtMsg->setFocus();
        } else {
            closeNotice();
        }
    } catch (...) {
        ErrMsg(QStringLiteral("frmMsg_Timer1_Timer"));
    }
}

void frmMsg::closeNotice()
{
    // Stops the ticks before hiding, so no beep or second close follows.
    Timer1->stop();
    hide();
}

bool frmMsg::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        // Keys that type a character close the notice; arrows and function keys do not.
        if (!static_cast<QKeyEvent *>(event)->text().isEmpty()) {
            closeNotice();
            return true;
        }
        break;
    case QEvent::MouseButtonRelease:
        // Clicks inside the text land on its viewport, not on the text edit, so the viewport is
        // the object checked here. Returning true keeps the click from reaching the control.
        if (watched == Frame1 || watched == txtMsg->viewport()) {
            closeNotice();
            return true;
        }
        break;
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}

void frmMsg::keyPressEvent(QKeyEvent *event)
{
    // Handles keys that reach the dialog itself rather than a filtered child, with the same
    // typed-character rule.
    if (!event->text().isEmpty()) {
        closeNotice();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace trv
