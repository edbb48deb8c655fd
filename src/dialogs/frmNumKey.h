#pragma once

#include <QDialog>
#include <array>
#include <optional>

class QLineEdit;
class QPushButton;

namespace trv {

class ElasticPanel;

// The on-screen keypad for entering a number by pointing and clicking. It
// only collects characters (digits and points, at the end of the entry);
// the caller reads the number from the text. The window is hidden, not
// closed, between uses and set up afresh at every opening.
class frmNumKey final : public QDialog {
    Q_OBJECT
public:
    explicit frmNumKey(QWidget *parent = nullptr);

    // Shows the keypad modally with pvHead as caption and status text
    // ("數字輸入視窗" when empty) and pvDefault as the starting entry. True
    // when the user confirmed with "確定" or Enter: pvInputText then holds
    // the entry exactly as shown. False for "離開", Esc, the close box or an
    // error, leaving pvInputText untouched.
    bool ShowInput2(QString &pvInputText, const QString &pvHead = QString(),
                    std::optional<QString> pvDefault = std::nullopt);

    // The window's own key handlers, which see every key before the
    // controls do: the key-down (codes as in VbKey) and the typed character.
    // A handled character is swallowed (set to 0).
    void Form_KeyDown(int &keyCode, int shift);
    void Form_KeyPress(int &keyAscii);

    QLineEdit *txtDisp = nullptr;
    // Digit keys 0 to 9 at their digit's index; index 10 is "00".
    std::array<QPushButton *, 11> cmdNum{};
    QPushButton *cmdDot = nullptr;
    QPushButton *cmdBack = nullptr;
    QPushButton *cmdDel = nullptr;
    QPushButton *cmdExit = nullptr;
    QPushButton *cmdEnter = nullptr;
    ElasticPanel *elaSBar = nullptr;
    ElasticPanel *elaMsg = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Form_Load();
    void cmdNum_Click(int index);
    void cmdDot_Click();
    void cmdBack_Click();
    void cmdDel_Click();
    void cmdEnter_Click();
    void cmdExit_Click();
    void append(const QString &text);

    bool m_confirmed = false;
};

} // namespace trv
