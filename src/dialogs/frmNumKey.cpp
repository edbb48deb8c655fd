/*
 * An on-screen numeric keypad in a modal window. The constructor builds the display, eleven digit
 * keys, a point and four command keys, then calls Form_Load, which installs the window's event
 * filter on itself and on every child. The filter turns each key press into a key-down code and a
 * typed character and passes them first to Form_KeyDown, then to Form_KeyPress. Buttons and keys
 * reach the same click handlers. ShowInput2 resets the entry and the m_confirmed flag and runs the
 * window modally. cmdEnter_Click sets that flag, and ShowInput2 reads it once the window is
 * hidden.
 */
#include "dialogs/frmNumKey.h"

#include "dialogs/ArrowPicture.h"
#include "dialogs/ElasticPanel.h"
#include "dialogs/FlexGrid.h"
#include "dialogs/Twips.h"
#include "base/UserSeam.h"
#include "dialogs/WindowSeam.h"
#include "log/ErrorLog.h"
#include "dialogs/Twips.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

namespace trv {
namespace {

const QString kDefaultHead = QStringLiteral("數字輸入視窗");
const QColor kFormGrey(192, 192, 192);
const QColor kKeyGrey(224, 224, 224);

QFont TimesBold(double points)
{
    QFont f(QStringLiteral("Times New Roman"));
    f.setPointSizeF(points);
    f.setBold(true);
    return f;
}

void Paint(QWidget *w, QPalette::ColorRole role, const QColor &color)
{
    QPalette p = w->palette();
    p.setColor(role, color);
    w->setPalette(p);
}

// The key-down code of the keys the keypad acts on (0 for the rest).
int KeyDownCode(const QKeyEvent *e)
{
    switch (e->key()) {
    case Qt::Key_Escape: return VbKey::Escape;
    case Qt::Key_Delete: return VbKey::Delete;
    case Qt::Key_Return:
    // Both the main Return key and the keypad Enter key map to the same code.
    case Qt::Key_Enter: return VbKey::Return;
    case Qt::Key_Backspace: return VbKey::Back;
    default: return 0;
    }
}

// Packs the modifiers as bits: Shift 1, Ctrl 2, Alt 4. Ctrl+Shift, for example, gives 3.
int ShiftOf(Qt::KeyboardModifiers m)
{
    return ((m & Qt::ShiftModifier) ? 1 : 0) | ((m & Qt::ControlModifier) ? 2 : 0)
        | ((m & Qt::AltModifier) ? 4 : 0);
}

// The character a key types; 0 for none. Backspace and Enter type their
// control characters even where the platform leaves the text empty.
int TypedChar(const QKeyEvent *e)
{
    // With Ctrl or Alt held, a key counts as a shortcut, not as typing, so no digit is entered.
    if (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
        return 0;
    const QString t = e->text();
    if (!t.isEmpty())
        return t.at(0).unicode();
    switch (e->key()) {
    case Qt::Key_Backspace: return VbKey::Back;
    case Qt::Key_Return:
    case Qt::Key_Enter: return VbKey::Return;
    default: return 0;
    }
}

} // namespace

frmNumKey::frmNumKey(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmNumKey"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                   | Qt::MSWindowsFixedSizeDialogHint);
    setModal(true);
    setFixedSize(Px(4935), Px(6015));
    setAutoFillBackground(true);
    Paint(this, QPalette::Window, kFormGrey);

    txtDisp = new QLineEdit(this);
    txtDisp->setObjectName(QStringLiteral("txtDisp"));
    txtDisp->setReadOnly(true);
    txtDisp->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    txtDisp->setFont(TimesBold(36));
    Paint(txtDisp, QPalette::Base, QColor(255, 255, 128));
    PlaceTwips(txtDisp, 30, 150, 4875, 765);

    auto makeKey = [this](const QString &name, const QString &caption, double points) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(name);
        b->setFont(TimesBold(points));
        // Keeps each key from becoming the default button when it takes focus, so only cmdEnter
        // stays default.
        b->setAutoDefault(false);
        Paint(b, QPalette::Button, kKeyGrey);
        return b;
    };

    // Digit keys in three columns, 7 8 9 on top, 0 and 00 at the bottom.
    const int columns[] = {180, 1350, 2520};
    for (int digit = 1; digit <= 9; ++digit) {
        const int left = columns[(digit - 1) % 3];
        // Rows go upward from 3150 in steps of 1050. Digit 1 lands at (180, 3150), digit 5 at
        // (1350, 2100) and digit 7 at (180, 1050), with 0, 00 and the point on the row at 4200.
        const int top = 3150 - 1050 * ((digit - 1) / 3);
        cmdNum[digit] = makeKey(QStringLiteral("cmdNum%1").arg(digit), QString::number(digit), 24);
        PlaceTwips(cmdNum[digit], left, top, 1000, 1000);
    }
    cmdNum[0] = makeKey(QStringLiteral("cmdNum0"), QStringLiteral("0"), 24);
    PlaceTwips(cmdNum[0], 180, 4200, 1000, 1000);
    cmdNum[10] = makeKey(QStringLiteral("cmdNum10"), QStringLiteral("00"), 24);
    PlaceTwips(cmdNum[10], 1350, 4200, 1000, 1000);
    cmdDot = makeKey(QStringLiteral("cmdDot"), QStringLiteral("."), 24);
    PlaceTwips(cmdDot, 2520, 4200, 1000, 1000);

    cmdBack = makeKey(QStringLiteral("cmdBack"), QString(), 18);
    cmdBack->setIcon(ArrowPicture(Qt::LeftArrow, TwipSize(600, 450), QColor(0, 0, 128), Qt::black));
    cmdBack->setIconSize(TwipSize(600, 450));
    PlaceTwips(cmdBack, 3780, 1080, 1000, 795);
    cmdDel = makeKey(QStringLiteral("cmdDel"), QStringLiteral("清除"), 18);
    PlaceTwips(cmdDel, 3780, 1950, 1000, 795);
    cmdExit = makeKey(QStringLiteral("cmdExit"), QStringLiteral("離開"), 18);
    PlaceTwips(cmdExit, 3780, 2820, 1000, 795);
    cmdEnter = makeKey(QStringLiteral("cmdEnter"), QStringLiteral("確定"), 18);
    cmdEnter->setDefault(true);
    PlaceTwips(cmdEnter, 3750, 3690, 1035, 1515);

    elaSBar = new ElasticPanel(this);
    elaSBar->setObjectName(QStringLiteral("elaSBar"));
    PlaceTwips(elaSBar, 0, 5370, 4935, 645);
    elaMsg = new ElasticPanel(elaSBar);
    elaMsg->setObjectName(QStringLiteral("elaMsg"));
    PlaceTwips(elaMsg, 300, 120, 4290, 420);

    for (int i = 0; i < static_cast<int>(cmdNum.size()); ++i)
        connect(cmdNum[i], &QPushButton::clicked, this, [this, i] { cmdNum_Click(i); });
    connect(cmdDot, &QPushButton::clicked, this, &frmNumKey::cmdDot_Click);
    connect(cmdBack, &QPushButton::clicked, this, &frmNumKey::cmdBack_Click);
    connect(cmdDel, &QPushButton::clicked, this, &frmNumKey::cmdDel_Click);
    connect(cmdEnter, &QPushButton::clicked, this, &frmNumKey::cmdEnter_Click);
    connect(cmdExit, &QPushButton::clicked, this, &frmNumKey::cmdExit_Click);

    Form_Load();
}

void frmNumKey::Form_Load()
{
    try {
        // Keyboard preview: the window sees every key before its controls.
        installEventFilter(this);
        // findChildren sees only the widgets that exist now. That is why Form_Load runs at the end
        // of the constructor, after every control is built.
        for (QWidget *w : findChildren<QWidget *>())
            w->installEventFilter(this);
        elaMsg->setText(kDefaultHead);
    } catch (...) {
        ErrMsg(QStringLiteral("frmNumKey_Form_Load"));
    }
}

bool frmNumKey::ShowInput2(QString &pvInputText, const QString &pvHead, std::optional<QString> pvDefault)
{
    bool result = false;
    try {
        elaMsg->setText(kDefaultHead);
        if (pvHead.isEmpty()) {
            setWindowTitle(kDefaultHead);
        } else {
            setWindowTitle(pvHead);
            elaMsg->setText(pvHead);
        }
        txtDisp->setEchoMode(QLineEdit::Normal);
        // With no default given, the entry starts empty.
        txtDisp->setText(pvDefault.value_or(QString()));
        // Clearing the flag before the modal run keeps an earlier confirmation from counting for
        // this opening.
        m_confirmed = false;
        // CornerForm places the window before it is shown.
        CornerForm(this);
        WinSeam().runModal(*this);
        if (m_confirmed) {
            pvInputText = txtDisp->text();
            result = true;
        }
    } catch (...) {
        ErrMsg(QStringLiteral("frmNumKey_ShowInput2"));
    }
    return result;
}

// Characters are only ever added at the end. Nothing checks the number's form; the caller reads
// the text as it stands.
void frmNumKey::append(const QString &text)
{
    txtDisp->setText(txtDisp->text() + text);
}

void frmNumKey::cmdNum_Click(int index)
{
    try {
        append(index == 10 ? QStringLiteral("00") : QString::number(index));
        // Enter right after a digit then confirms instead of pressing the digit again.
        cmdEnter->setFocus();
    } catch (...) {
    }
}

void frmNumKey::cmdDot_Click()
{
    try {
        append(QStringLiteral("."));
    } catch (...) {
    }
}

void frmNumKey::cmdBack_Click()
{
    try {
        const QString t = txtDisp->text();
        // On an empty entry, Backspace does nothing. Otherwise it drops the last character.
        if (!t.isEmpty())
            txtDisp->setText(t.left(t.size() - 1));
    } catch (...) {
        ErrMsg(QStringLiteral("frmNumKey_cmdBack_Click"));
    }
}

void frmNumKey::cmdDel_Click()
{
    try {
        txtDisp->clear();
    } catch (...) {
    }
}

void frmNumKey::cmdEnter_Click()
{
    try {
        m_confirmed = true;
        hide();
    } catch (...) {
        ErrMsg(QStringLiteral("frmNumKey_cmdEnter_Click"));
    }
}

void frmNumKey::cmdExit_Click()
{
    try {
        hide();
    } catch (...) {
        ErrMsg(QStringLiteral("frmNumKey_cmdExit_Click"));
    }
}

void frmNumKey::Form_KeyDown(int &keyCode, int /*shift*/)
{
    try {
        switch (keyCode) {
        case VbKey::Escape:
            // Setting the code to 0 marks the key as handled, which tells the event filter to
            // swallow it.
            keyCode = 0;
            cmdExit_Click();
            break;
        case VbKey::Delete:
            keyCode = 0;
            cmdDel_Click();
            break;
        case VbKey::Return:
            keyCode = 0;
            cmdEnter_Click();
            break;
        default:
            break;
        }
    } catch (...) {
        ErrMsg(QStringLiteral("frmNumKey_Form_KeyDown"));
    }
}

void frmNumKey::Form_KeyPress(int &keyAscii)
{
    try {
        // Backspace is handled here as a character. Form_KeyDown leaves its key-down code alone.
        if (keyAscii == VbKey::Back) {
            keyAscii = 0;
            cmdBack_Click();
        } else if (keyAscii == VbKey::Return) {
            // Already confirmed on the key-down; swallowing the character
            // keeps it from reaching a focused button.
            keyAscii = 0;
            cmdEnter_Click();
        } else if (keyAscii == u'.') {
            keyAscii = 0;
            append(QStringLiteral("."));
        } else if (keyAscii >= u'0' && keyAscii <= u'9') {
            append(QString(QChar(static_cast<char16_t>(keyAscii))));
            keyAscii = 0;
        }
    } catch (...) {
        ErrMsg(QStringLiteral("frmNumKey_Form_KeyPress"));
    }
}

bool frmNumKey::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *ke = static_cast<QKeyEvent *>(event);
        int code = KeyDownCode(ke);
        // The original values are kept so the filter can tell afterwards whether a handler zeroed
        // one. For example, "5" has no key-down code and types '5', which is appended and zeroed,
        // so the key is swallowed.
        const int codeSeen = code;
        int ascii = TypedChar(ke);
        const int asciiSeen = ascii;
        if (code != 0)
            Form_KeyDown(code, ShiftOf(ke->modifiers()));
        if (ascii != 0)
            Form_KeyPress(ascii);
        // A key that neither handler took goes on to the watched widget's normal handling.
        if ((codeSeen != 0 && code == 0) || (asciiSeen != 0 && ascii == 0))
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace trv
