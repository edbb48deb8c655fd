/*
 * Tests frmNumKey, a numeric keypad dialog. layout measures each control of a built but unshown
 * form against a table in twips. heading checks the title, status text and screen position. entry
 * replays named steps through Act and PressKey while the dialog is modal, then compares what
 * ShowInput2 returned and the string it was given. The rows expect that string to change only when
 * ShowInput2 returns true; otherwise it keeps kUntouched or its earlier value.
 */
#include "dialogs/ElasticPanel.h"
#include "dialogs/Twips.h"
#include "dialogs/frmNumKey.h"
#include "support/ScriptedSeam.h"

#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QtTest>

using namespace trv;

namespace {

// Keys a test can press by name: "5", "kp5" (keypad), ".", "kp.", and a few
// named keys.
void PressKey(QWidget *target, const QString &name)
{
    Qt::KeyboardModifiers mods = Qt::NoModifier;
    QString key = name;
    // A "kp" prefix adds KeypadModifier and is stripped, so "kp5" becomes key 5 and "kp." becomes
    // the period, both on the keypad.
    if (key.startsWith(QLatin1String("kp"))) {
        mods = Qt::KeypadModifier;
        key = key.mid(2);
    }
    static const QHash<QString, Qt::Key> named{
        {QStringLiteral("Return"), Qt::Key_Return}, {QStringLiteral("Enter"), Qt::Key_Enter},
        {QStringLiteral("Escape"), Qt::Key_Escape}, {QStringLiteral("Backspace"), Qt::Key_Backspace},
        {QStringLiteral("Delete"), Qt::Key_Delete}, {QStringLiteral("F1"), Qt::Key_F1},
        {QStringLiteral("Left"), Qt::Key_Left}, {QStringLiteral("."), Qt::Key_Period},
        {QStringLiteral("-"), Qt::Key_Minus}, {QStringLiteral("+"), Qt::Key_Plus},
        {QStringLiteral("a"), Qt::Key_A}};
    // "Enter" is the keypad's Enter key, so it always carries KeypadModifier, unlike "Return".
    if (key == QLatin1String("Enter"))
        mods = Qt::KeypadModifier;
    // A name missing from the table is read as a digit and offset from Key_0, so "7" gives Key_7.
    // Names outside the table must therefore be single digits.
    const Qt::Key k = named.contains(key) ? named.value(key) : static_cast<Qt::Key>(Qt::Key_0 + key.toInt());
    QTest::keyClick(target, k, mods);
}

// One step on the open keypad: a button by its name, "key:<name>" to press
// a key on the focused control, or "close" for the close box.
void Act(frmNumKey &pad, const QString &step)
{
    // close() stands for the close box. The rows that use it expect ShowInput2 to return false.
    if (step == QLatin1String("close")) {
        pad.close();
    } else if (step.startsWith(QLatin1String("key:"))) {
        // A key goes to the widget that has focus, or to the pad itself when nothing does.
        QWidget *target = pad.focusWidget() ? pad.focusWidget() : &pad;
        PressKey(target, step.mid(4));
    } else {
        // Any other step is a button's objectName. The failure message names the step when no such
        // button exists.
        auto *button = pad.findChild<QPushButton *>(step);
        QVERIFY2(button, qPrintable(step));
        QTest::mouseClick(button, Qt::LeftButton);
    }
}

// The output string is seeded with this value, so a test can see whether ShowInput2 wrote to it.
const QString kUntouched = QStringLiteral("untouched");

} // namespace

class tst_numkey : public QObject {
    Q_OBJECT
private slots:
    void layout_data();
    void layout();
    void heading_data();
    void heading();
    void entry_data();
    void entry();
    void enterAfterDigitConfirmsOnce();
};

void tst_numkey::layout_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QRect>("twips"); // left, top, width, height

    // geometry() is relative to the parent widget, so elaMsg's 300,120 is measured inside its
    // parent, not from the form's top.
    QTest::newRow("txtDisp") << "txtDisp" << QString() << QRect(30, 150, 4875, 765);
    // Digit buttons are 1000 twips square. Columns sit at 180, 1350 and 2520, a step of 1170; rows
    // sit at 1050, 2100, 3150 and 4200, a step of 1050.
    QTest::newRow("7") << "cmdNum7" << "7" << QRect(180, 1050, 1000, 1000);
    QTest::newRow("9") << "cmdNum9" << "9" << QRect(2520, 1050, 1000, 1000);
    QTest::newRow("5") << "cmdNum5" << "5" << QRect(1350, 2100, 1000, 1000);
    QTest::newRow("1") << "cmdNum1" << "1" << QRect(180, 3150, 1000, 1000);
    QTest::newRow("0") << "cmdNum0" << "0" << QRect(180, 4200, 1000, 1000);
    QTest::newRow("00") << "cmdNum10" << "00" << QRect(1350, 4200, 1000, 1000);
    QTest::newRow("point") << "cmdDot" << "." << QRect(2520, 4200, 1000, 1000);
    QTest::newRow("back") << "cmdBack" << QString() << QRect(3780, 1080, 1000, 795);
    QTest::newRow("clear") << "cmdDel" << "清除" << QRect(3780, 1950, 1000, 795);
    QTest::newRow("leave") << "cmdExit" << "離開" << QRect(3780, 2820, 1000, 795);
    QTest::newRow("confirm") << "cmdEnter" << "確定" << QRect(3750, 3690, 1035, 1515);
    QTest::newRow("status bar") << "elaSBar" << QString() << QRect(0, 5370, 4935, 645);
    QTest::newRow("status text") << "elaMsg" << QString() << QRect(300, 120, 4290, 420);
}

void tst_numkey::layout()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QRect, twips);

    // The form is only built, never shown, so no seam is needed. The whole form is 4935 x 6015
    // twips.
    frmNumKey pad;
    QCOMPARE(pad.size(), TwipSize(4935, 6015));
    auto *w = pad.findChild<QWidget *>(name);
    QVERIFY(w);
    QCOMPARE(w->geometry(), TwipRect(twips.x(), twips.y(), twips.width(), twips.height()));
    if (auto *b = qobject_cast<QPushButton *>(w))
        QCOMPARE(b->text(), caption);
    if (name == QLatin1String("cmdBack"))
        QVERIFY(!pad.cmdBack->icon().isNull());
}

void tst_numkey::heading_data()
{
    QTest::addColumn<QString>("head");
    QTest::addColumn<QString>("shown");

    // An empty heading falls back to "數字輸入視窗" for both the title and the status text.
    QTest::newRow("empty") << QString() << QStringLiteral("數字輸入視窗");
    QTest::newRow("given") << QStringLiteral("輸入庫存數量") << QStringLiteral("輸入庫存數量");
}

void tst_numkey::heading()
{
    QFETCH(QString, head);
    QFETCH(QString, shown);

    test::ScriptedSeam seam;
    frmNumKey pad;
    seam.modalScripts.enqueue([&](QDialog &) {
        QCOMPARE(pad.windowTitle(), shown);
        QCOMPARE(pad.elaMsg->text(), shown);
        QCOMPARE(pad.txtDisp->echoMode(), QLineEdit::Normal);
        // Bottom-right corner, 375 twips above the bottom edge (placed
        // before the first showing, when the frame is not yet known).
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        QCOMPARE(pad.pos(), QPoint(screen.width() - pad.width(), screen.height() - pad.height() - Px(375)));
        // cmdExit leaves the pad, so ShowInput2 returns false and text keeps kUntouched.
        pad.cmdExit->click();
    });
    QString text = kUntouched;
    QVERIFY(!pad.ShowInput2(text, head));
    QCOMPARE(text, kUntouched);
}

void tst_numkey::entry_data()
{
    QTest::addColumn<bool>("hasDefault");
    QTest::addColumn<QString>("pvDefault");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QString>("text"); // pvInputText afterwards

    // A null def pointer means no default is passed. The step string is split on spaces into the
    // steps list.
    auto row = [](const char *name, const QString *def, const QString &steps, bool result, const QString &text) {
        QTest::newRow(name) << (def != nullptr) << (def ? *def : QString())
                            << steps.split(u' ', Qt::SkipEmptyParts) << result << text;
    };
    const QString five = QStringLiteral("5");
    const QString many = QStringLiteral("98");
    // The default "5" is kept and the digit is appended after it: 5 then 3 gives "53".
    row("default is extended", &five, "cmdNum3 cmdEnter", true, "53");
    // A second point is not refused; "1.." comes back exactly as typed.
    row("point twice", nullptr, "cmdNum1 cmdDot cmdDot cmdEnter", true, "1..");
    row("1.2.3 unchanged", nullptr, "cmdNum1 cmdDot cmdNum2 key:. cmdNum3 key:Return", true, "1.2.3");
    // cmdNum10 ("00") appends two zeros: 1, then 00, then 0 gives "1000".
    row("double zero", nullptr, "cmdNum1 cmdNum10 cmdNum0 cmdEnter", true, "1000");
    row("empty confirm", nullptr, "cmdEnter", true, "");
    row("backspace on empty", nullptr, "cmdBack key:Backspace cmdEnter", true, "");
    // 98 plus 7 gives 987; the back button gives 98; Backspace gives 9; then 6 gives "96".
    row("backspace takes the last", &many, "cmdNum7 cmdBack key:Backspace cmdNum6 cmdEnter", true, "96");
    row("clear button", &many, "cmdDel cmdNum4 cmdEnter", true, "4");
    row("delete key", &many, "key:Delete key:Enter", true, "");
    // Main-keyboard and keypad digits and points both type: 1, 2, ., 0 gives "12.0".
    row("digit keys and keypad", nullptr, "key:1 key:kp2 key:kp. key:0 key:Return", true, "12.0");
    row("other keys do nothing", &five, "key:a key:- key:+ key:F1 key:Left cmdEnter", true, "5");
    row("close box", &five, "cmdNum3 close", false, kUntouched);
    row("leave button", &five, "cmdNum3 cmdExit", false, kUntouched);
    row("Esc", &five, "cmdNum3 key:Escape", false, kUntouched);
}

void tst_numkey::entry()
{
    QFETCH(bool, hasDefault);
    QFETCH(QString, pvDefault);
    QFETCH(QStringList, steps);
    QFETCH(bool, result);
    QFETCH(QString, text);

    test::ScriptedSeam seam;
    frmNumKey pad;
    bool closedByLastStep = false;
    // Before each step the lambda checks that the pad is still open, so a step that closes it too
    // early fails under that step's name. closedByLastStep checks that the final step did close
    // it.
    seam.modalScripts.enqueue([&](QDialog &) {
        for (int i = 0; i < steps.size(); ++i) {
            QVERIFY2(pad.isVisible(), qPrintable(steps.at(i)));
            Act(pad, steps.at(i));
        }
        closedByLastStep = !pad.isVisible();
    });
    QString got = kUntouched;
    // The default is passed as std::optional; std::nullopt stands for no default at all.
    const std::optional<QString> def = hasDefault ? std::optional<QString>(pvDefault) : std::nullopt;
    QCOMPARE(pad.ShowInput2(got, QStringLiteral("輸入庫存數量"), def), result);
    QVERIFY(closedByLastStep);
    QCOMPARE(got, text);
    QVERIFY(seam.messages().isEmpty());
}

void tst_numkey::enterAfterDigitConfirmsOnce()
{
    test::ScriptedSeam seam;
    frmNumKey pad;
    seam.modalScripts.enqueue([&](QDialog &) {
        Act(pad, QStringLiteral("cmdNum8"));
        QCOMPARE(pad.focusWidget(), pad.cmdEnter);
        Act(pad, QStringLiteral("key:Return"));
        QVERIFY(!pad.isVisible());
    });
    QString got;
    QVERIFY(pad.ShowInput2(got));
    QCOMPARE(got, QStringLiteral("8"));

    // The hidden window is reused: the next opening starts unconfirmed.
    seam.modalScripts.enqueue([&](QDialog &) {
        QCOMPARE(pad.txtDisp->text(), QString());
        Act(pad, QStringLiteral("cmdNum2"));
        Act(pad, QStringLiteral("key:Escape"));
    });
    // Esc makes this call return false, and got keeps the "8" from the first call.
    QVERIFY(!pad.ShowInput2(got));
    QCOMPARE(got, QStringLiteral("8"));
    // The test expects exactly two seam events, matching the two openings.
    QCOMPARE(seam.events.size(), 2);
}

QTEST_MAIN(tst_numkey)
#include "tst_numkey.moc"
