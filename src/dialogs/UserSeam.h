#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class QDialog;
class QPrinter;
class QWidget;

namespace trv {

enum class MsgIcon { None, Critical, Question, Exclamation, Information };
enum class MsgButtons { OK, OKCancel, YesNo, YesNoCancel, RetryCancel };
enum class MsgAnswer { OK, Cancel, Yes, No, Retry };

// Everything that talks to the user passes through here: message boxes, beeps,
// file and folder dialogs, the print dialog, modal windows and ending the
// program. Production shows Qt dialogs; tests install a scripted seam that
// records each call and answers in turn.
class UserSeam {
public:
    virtual ~UserSeam() = default;

    virtual MsgAnswer msgBox(const QString &text, MsgButtons buttons, MsgIcon icon,
                             const QString &caption) = 0;
    virtual void beep() = 0;

    // Empty text when the user cancels.
    virtual QString pickFolder(const QString &title, const QString &startFolder) = 0;
    virtual QString saveFileName(const QString &title, const QString &startPath,
                                 const QString &filter) = 0;
    virtual QString openFileName(const QString &title, const QString &startPath,
                                 const QString &filter) = 0;

    // The system print dialog; true when the user confirmed.
    virtual bool printDialog(QPrinter &printer, QWidget *parent) = 0;

    // Shows one of the program's own modal windows and returns when the window
    // is hidden again. The window's own members carry the answer.
    virtual void runModal(QDialog &dialog) = 0;

    // Ends the process at once, without unloading windows. A scripted seam
    // only records the call, so callers return right after it.
    virtual void endProgram(int exitCode) = 0;
};

// The seam in force; the Qt-backed one unless a test installed another.
UserSeam &Seam();
// Installs a seam (not owned); nullptr restores the Qt-backed one.
void SetSeam(UserSeam *seam);

// Shows one outcome text to the user (the main window passes its DispElaMsg
// on the message panel; the batch tool prints it).
using PanelMessage = std::function<void(const QString &)>;

// The program's title, the caption of its message boxes.
inline const QString kAppTitle = QStringLiteral("總部庫存盤點作業");

// Message box with the program's title as its caption unless one is given.
MsgAnswer MsgBox(const QString &text, MsgButtons buttons = MsgButtons::OK,
                 MsgIcon icon = MsgIcon::None, const QString &caption = kAppTitle);
void Beep();
void EndProgram(int exitCode = 0);
// True once EndProgram was called (only a scripted seam lets the caller see it).
bool ProgramEnding();
// Forgets an earlier EndProgram (tests that start the program again).
void ResetProgramEnding();

} // namespace trv
