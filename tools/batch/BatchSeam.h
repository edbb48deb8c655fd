#pragma once

#include "base/UserSeam.h"

namespace trv {

// The batch tool talks to no person: messages and notices go to standard
// error, questions take their first answer, and ending the program exits
// with code 1.
class BatchSeam final : public UserSeam {
public:
    MsgAnswer msgBox(const QString &text, MsgButtons buttons, MsgIcon icon, const QString &caption) override;
    void beep() override {}
    void notice(const QString &text, const QString &title) override;
    void endProgram(int exitCode) override;

    // Messages shown so far (for the exit code of a refused command).
    int messages = 0;
};

// Writes a line to standard error in the terminal's encoding.
void PrintError(const QString &text);
void PrintOut(const QString &text);

} // namespace trv
