#pragma once

#include "dialogs/WindowSeam.h"

#include <QDialog>
#include <QList>
#include <QQueue>
#include <functional>

namespace trv::test {

// One recorded call on the seam.
struct SeamEvent {
    QString kind;      // "msgbox", "beep", "folder", "save", "open", "print", "modal", "end"
    QString text;      // message text, dialog title, or the modal window's class name
    QString caption;
    MsgIcon icon = MsgIcon::None;
    MsgButtons buttons = MsgButtons::OK;
};

// A seam for tests: records every call and answers from queues. Message boxes
// without a queued answer get the first button (OK or Yes); modal windows
// without a queued script are shown and hidden again; ending the program is
// only recorded.
class ScriptedSeam final : public UserSeam, public WindowSeam {
public:
    ScriptedSeam();
    ~ScriptedSeam() override;

    QList<SeamEvent> events;
    QQueue<MsgAnswer> answers;
    QQueue<QString> fileAnswers;                          // folder and file dialogs
    QQueue<std::function<void(QDialog &)>> modalScripts;  // acts on the shown window
    bool printAnswer = true;
    bool ended = false;
    int exitCode = -1;

    // The message boxes' texts, in order.
    QStringList messages() const;
    int beeps() const;
    void clear();

    MsgAnswer msgBox(const QString &text, MsgButtons buttons, MsgIcon icon,
                     const QString &caption) override;
    void beep() override;
    // Shows the program's confirmation window through runModal, as the
    // window program's seam does.
    void notice(const QString &text, const QString &title) override;
    QString pickFolder(const QString &title, const QString &startFolder) override;
    QString saveFileName(const QString &title, const QString &startPath, const QString &filter) override;
    QString openFileName(const QString &title, const QString &startPath, const QString &filter) override;
    bool printDialog(QPrinter &printer, QWidget *parent) override;
    void runModal(QDialog &dialog) override;
    void endProgram(int exitCode) override;
};

} // namespace trv::test
