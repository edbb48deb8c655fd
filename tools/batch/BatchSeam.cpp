/*
 * Implements the batch tool's user seam: each message is counted, flattened and written to
 * standard error with the tool's prefix, questions get fixed answers, notices reuse the message
 * path, and ending the program exits at once, never with code 0.
 */
#include "BatchSeam.h"

#include <cstdio>
#include <cstdlib>

namespace trv {

void PrintError(const QString &text)
{
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

void PrintOut(const QString &text)
{
    std::fprintf(stdout, "%s\n", text.toLocal8Bit().constData());
    std::fflush(stdout);
}

MsgAnswer BatchSeam::msgBox(const QString &text, MsgButtons buttons, MsgIcon, const QString &)
{
    ++messages;
    QString t = text;
    // Only CR LF pairs become spaces; a lone LF still breaks the line.
    t.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    PrintError(QStringLiteral("trv518-batch: ") + t.trimmed());
    // Yes/no questions answer Yes, a retry offer answers Cancel, and anything else answers OK.
    switch (buttons) {
    case MsgButtons::YesNo:
    case MsgButtons::YesNoCancel: return MsgAnswer::Yes;
    case MsgButtons::RetryCancel: return MsgAnswer::Cancel;
    default: return MsgAnswer::OK;
    }
}

void BatchSeam::notice(const QString &text, const QString &)
{
    msgBox(text, MsgButtons::OK, MsgIcon::None, kAppTitle);
}

void BatchSeam::endProgram(int exitCode)
{
    std::fflush(stdout);
    // std::_Exit runs no destructors or atexit handlers, hence the flush above; a requested 0
    // becomes 1.
    std::_Exit(exitCode == 0 ? 1 : exitCode);
}

} // namespace trv
