/*
 * Records every call the program makes on the user and window seams, and answers them from queues
 * the test fills beforehand. Constructing a ScriptedSeam installs it through SetSeam, and
 * destroying it removes it, so one instance held for a test's scope captures that test's message
 * boxes, beeps, file and print dialogs, modal windows and program ends. Each call appends a
 * SeamEvent to events before it answers, so a call shows up even when its answer was queued.
 * messages and beeps filter the events afterwards. clear resets everything so one seam can serve
 * several steps.
 */
#include "ScriptedSeam.h"

#include <QApplication>
#include <QDialog>

namespace trv::test {

ScriptedSeam::ScriptedSeam()
{
    SetSeam(this);
    // Each new seam starts with the program-ending state reset, as clear does too.
    ResetProgramEnding();
}

ScriptedSeam::~ScriptedSeam()
{
    // This installs no seam rather than restoring an earlier one, so two nested seams leave none
    // installed once the inner one is destroyed.
    SetSeam(nullptr);
}

QStringList ScriptedSeam::messages() const
{
    QStringList out;
    for (const SeamEvent &e : events)
        if (e.kind == QLatin1String("msgbox"))
            out << e.text;
    return out;
}

int ScriptedSeam::beeps() const
{
    int n = 0;
    for (const SeamEvent &e : events)
        n += e.kind == QLatin1String("beep");
    return n;
}

void ScriptedSeam::clear()
{
    events.clear();
    answers.clear();
    fileAnswers.clear();
    modalScripts.clear();
    ended = false;
    exitCode = -1;
    ResetProgramEnding();
}

MsgAnswer ScriptedSeam::msgBox(const QString &text, MsgButtons buttons, MsgIcon icon, const QString &caption)
{
    events.append({QStringLiteral("msgbox"), text, caption, icon, buttons});
    // A queued answer is returned whatever the buttons are. Without one, YesNo and YesNoCancel get
    // Yes, RetryCancel gets Retry, and everything else gets OK.
    if (!answers.isEmpty())
        return answers.dequeue();
    switch (buttons) {
    case MsgButtons::YesNo:
    case MsgButtons::YesNoCancel: return MsgAnswer::Yes;
    case MsgButtons::RetryCancel: return MsgAnswer::Retry;
    default: return MsgAnswer::OK;
    }
}

void ScriptedSeam::beep()
{
    events.append({QStringLiteral("beep"), {}, {}, MsgIcon::None, MsgButtons::OK});
}

QString ScriptedSeam::pickFolder(const QString &title, const QString &)
{
    events.append({QStringLiteral("folder"), title, {}, MsgIcon::None, MsgButtons::OK});
    // An empty queue yields an empty string.
    return fileAnswers.isEmpty() ? QString() : fileAnswers.dequeue();
}

QString ScriptedSeam::saveFileName(const QString &title, const QString &, const QString &)
{
    events.append({QStringLiteral("save"), title, {}, MsgIcon::None, MsgButtons::OK});
    return fileAnswers.isEmpty() ? QString() : fileAnswers.dequeue();
}

QString ScriptedSeam::openFileName(const QString &title, const QString &, const QString &)
{
    events.append({QStringLiteral("open"), title, {}, MsgIcon::None, MsgButtons::OK});
    return fileAnswers.isEmpty() ? QString() : fileAnswers.dequeue();
}

void ScriptedSeam::notice(const QString &text, const QString &title)
{
    ShowSureNotice(text, title);
}

bool ScriptedSeam::printDialog(QPrinter &, QWidget *)
{
    events.append({QStringLiteral("print"), {}, {}, MsgIcon::None, MsgButtons::OK});
    return printAnswer;
}

void ScriptedSeam::runModal(QDialog &dialog)
{
    events.append({QStringLiteral("modal"), QString::fromLatin1(dialog.metaObject()->className()),
                   dialog.windowTitle(), MsgIcon::None, MsgButtons::OK});
    // The dialog is shown and events are processed before the script runs, so the script acts on a
    // live, laid-out window. Hiding afterwards means runModal always returns with the dialog
    // closed, even when the script left it open.
    dialog.show();
    QApplication::processEvents();
    if (!modalScripts.isEmpty())
        modalScripts.dequeue()(dialog);
    if (dialog.isVisible())
        dialog.hide();
}

void ScriptedSeam::endProgram(int code)
{
    events.append({QStringLiteral("end"), QString::number(code), {}, MsgIcon::None, MsgButtons::OK});
    // Ending is only recorded; the test process keeps running and can check exitCode.
    ended = true;
    exitCode = code;
}

} // namespace trv::test
