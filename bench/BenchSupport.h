#pragma once

// What the benchmark programs share: a seam that prints instead of asking,
// and the process's peak memory.

#include "dialogs/UserSeam.h"

#include <QString>
#include <cstdio>
#include <sys/resource.h>

namespace trv::bench {

// Errors go to the terminal; nobody is there to click.
class ConsoleSeam final : public UserSeam {
public:
    MsgAnswer msgBox(const QString &text, MsgButtons, MsgIcon, const QString &) override
    {
        std::fprintf(stderr, "%s\n", qPrintable(text));
        return MsgAnswer::OK;
    }
    void beep() override {}
    QString pickFolder(const QString &, const QString &) override { return {}; }
    QString saveFileName(const QString &, const QString &, const QString &) override { return {}; }
    QString openFileName(const QString &, const QString &, const QString &) override { return {}; }
    bool printDialog(QPrinter &, QWidget *) override { return false; }
    void runModal(QDialog &) override {}
    void endProgram(int) override {}
};

// Peak resident memory of the process so far, in KiB.
inline long PeakKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;  // KiB on Linux
}

} // namespace trv::bench
