#pragma once

// What the benchmark programs share: a seam that prints instead of asking,
// the process's peak memory, and databases on the PostgreSQL server that
// scripts/pg-start.sh started (TRV518_PG_*), made and dropped through the
// tests' helper (tests/support/PgServer.h).

#include "db/Connection.h"
#include "base/UserSeam.h"
#include "PgServer.h"

#include <memory>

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
    void notice(const QString &text, const QString &) override { std::fprintf(stderr, "%s\n", qPrintable(text)); }
    void endProgram(int) override {}
};

// Peak resident memory of the process so far, in KiB.
inline long PeakKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;  // KiB on Linux
}

// An empty database of that name on the PostgreSQL server (dropped first
// when it exists), opened without a statement time-out.
inline std::shared_ptr<Connection> FreshPgDatabase(const QString &name)
{
    test::CreatePgDatabase(name);
    auto c = std::make_shared<Connection>();
    c->setConnectionString(test::PgDatabaseString(name));
    c->setCommandTimeout(0);
    c->open();
    return c;
}

} // namespace trv::bench
