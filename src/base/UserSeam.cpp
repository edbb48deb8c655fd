#include "base/UserSeam.h"

#include "base/SecretText.h"

#include <cstdio>
#include <cstdlib>

namespace trv {
namespace {

// Where no seam is installed (a routine run outside the window program and
// its tools) messages still reach a person: on standard error.
class StdErrSeam final : public UserSeam {
public:
    MsgAnswer msgBox(const QString &text, MsgButtons buttons, MsgIcon, const QString &) override
    {
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        switch (buttons) {
        case MsgButtons::YesNo:
        case MsgButtons::YesNoCancel: return MsgAnswer::Yes;
        case MsgButtons::RetryCancel: return MsgAnswer::Cancel;
        default: return MsgAnswer::OK;
        }
    }
    void beep() override {}
    void notice(const QString &text, const QString &) override
    {
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    }
    void endProgram(int exitCode) override { std::_Exit(exitCode); }
};

StdErrSeam &FallbackSeam()
{
    static StdErrSeam seam;
    return seam;
}

UserSeam *gSeam = nullptr;
bool gEnding = false;

} // namespace

UserSeam &Seam()
{
    return gSeam ? *gSeam : FallbackSeam();
}

void SetSeam(UserSeam *seam)
{
    gSeam = seam;
}

MsgAnswer MsgBox(const QString &text, MsgButtons buttons, MsgIcon icon, const QString &caption)
{
    return Seam().msgBox(MaskPasswords(text), buttons, icon, caption);
}

void Beep()
{
    Seam().beep();
}

void Notice(const QString &text, const QString &title)
{
    Seam().notice(MaskPasswords(text), title);
}

void EndProgram(int exitCode)
{
    gEnding = true;
    Seam().endProgram(exitCode);
}

bool ProgramEnding()
{
    return gEnding;
}

void ResetProgramEnding()
{
    gEnding = false;
}

} // namespace trv
