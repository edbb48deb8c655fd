#pragma once

#include <QString>
#include <functional>

namespace trv {

enum class MsgIcon { None, Critical, Question, Exclamation, Information };
enum class MsgButtons { OK, OKCancel, YesNo, YesNoCancel, RetryCancel };
enum class MsgAnswer { OK, Cancel, Yes, No, Retry };

// Everything a routine says to the user passes through here: message boxes
// and questions, beeps, notices and ending the program. The window program
// backs it with Qt dialogs (src/dialogs), the batch tool with standard
// error; tests install a scripted seam that records each call and answers in
// turn. The windows' own dialogs (files, printing, modal windows) have a
// seam of their own beside this one (dialogs/WindowSeam.h).
class UserSeam {
public:
    virtual ~UserSeam() = default;

    // A message box or question; the answer is the button pressed.
    virtual MsgAnswer msgBox(const QString &text, MsgButtons buttons, MsgIcon icon,
                             const QString &caption) = 0;
    virtual void beep() = 0;

    // A notice the user confirms with one button: the program's own
    // confirmation window showing the text (title empty: the window's own).
    virtual void notice(const QString &text, const QString &title) = 0;

    // Ends the process at once, without unloading windows. A scripted seam
    // only records the call, so callers return right after it.
    virtual void endProgram(int exitCode) = 0;
};

// The seam in force: the one installed last, else one that writes messages
// to standard error and answers with the first button.
UserSeam &Seam();
// Installs a seam (not owned); nullptr restores the standard-error one.
void SetSeam(UserSeam *seam);

// Shows one outcome text to the user (the main window puts it on its
// message panel; the batch tool prints it).
using PanelMessage = std::function<void(const QString &)>;

// Called by a long routine between its steps, so that the caller can keep
// its window painted; the argument is the number of steps done so far.
using Progress = std::function<void(qint64)>;

// The program's title, the caption of its message boxes.
inline const QString kAppTitle = QStringLiteral("總部庫存盤點作業");

// Message box with the program's title as its caption unless one is given.
// MsgBox and Notice pass the text on with its passwords masked
// (MaskPasswords), whoever built it.
MsgAnswer MsgBox(const QString &text, MsgButtons buttons = MsgButtons::OK,
                 MsgIcon icon = MsgIcon::None, const QString &caption = kAppTitle);
void Beep();
void Notice(const QString &text, const QString &title = QString());
void EndProgram(int exitCode = 0);
// True once EndProgram was called (only a scripted seam lets the caller see it).
bool ProgramEnding();
// Forgets an earlier EndProgram (tests that start the program again).
void ResetProgramEnding();

} // namespace trv
