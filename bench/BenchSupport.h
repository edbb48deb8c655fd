#pragma once

// What the benchmark programs share: a seam that prints instead of asking,
// the process's peak memory, and databases on the PostgreSQL server that
// scripts/pg-start.sh started (TRV518_PG_*).

#include "db/Connection.h"
#include "base/UserSeam.h"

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

// True when TRV518_PG_* name a server.
inline bool PgServerRuns()
{
    return !qEnvironmentVariable("TRV518_PG_PORT").isEmpty();
}

// The connection string of a database on that server.
inline QString PgConnectionString(const QString &database)
{
    return QStringLiteral("Provider=PostgreSQL OLE DB Provider;Data Source=%1;Port=%2;User ID=%3;Password=%4;Location=%5")
        .arg(qEnvironmentVariable("TRV518_PG_HOST", QStringLiteral("127.0.0.1")), qEnvironmentVariable("TRV518_PG_PORT"),
             qEnvironmentVariable("TRV518_PG_USER", QStringLiteral("trv518")), qEnvironmentVariable("TRV518_PG_PASSWORD"),
             database);
}

// Runs a statement in the server's own database (to make or drop others).
inline Recordset PgAdmin(const QString &sql)
{
    Connection admin;
    admin.setConnectionString(PgConnectionString(qEnvironmentVariable("TRV518_PG_DB", QStringLiteral("trv518"))));
    admin.open();
    return admin.execute(sql);
}

// An empty database of that name (dropped first when it exists), opened
// without a statement time-out.
inline std::shared_ptr<Connection> FreshPgDatabase(const QString &name)
{
    PgAdmin(QStringLiteral("DROP DATABASE IF EXISTS ") + name);
    PgAdmin(QStringLiteral("CREATE DATABASE ") + name);
    auto c = std::make_shared<Connection>();
    c->setConnectionString(PgConnectionString(name));
    c->setCommandTimeout(0);
    c->open();
    return c;
}

inline void DropPgDatabase(const QString &name)
{
    PgAdmin(QStringLiteral("DROP DATABASE IF EXISTS ") + name);
}

} // namespace trv::bench
