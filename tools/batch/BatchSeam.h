#pragma once

#include "dialogs/UserSeam.h"

namespace trv {

// The batch tool talks to no person: messages go to standard error, questions
// take their first answer, dialogs are cancelled, and ending the program
// exits with code 1.
class BatchSeam final : public UserSeam {
public:
    MsgAnswer msgBox(const QString &text, MsgButtons buttons, MsgIcon icon, const QString &caption) override;
    void beep() override {}
    QString pickFolder(const QString &, const QString &) override { return {}; }
    QString saveFileName(const QString &, const QString &, const QString &) override { return {}; }
    QString openFileName(const QString &, const QString &, const QString &) override { return {}; }
    bool printDialog(QPrinter &, QWidget *) override { return false; }
    void runModal(QDialog &dialog) override;
    void endProgram(int exitCode) override;

    // Messages shown so far (for the exit code of a refused command).
    int messages = 0;
};

// Writes a line to standard error in the terminal's encoding.
void PrintError(const QString &text);
void PrintOut(const QString &text);

} // namespace trv
