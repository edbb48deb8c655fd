/*
 * Finds the PostgreSQL server through the TRV518_PG_* environment variables and builds
 * provider-style connection strings for it. Probing, creating and dropping databases each open a
 * short-lived Connection on the server's own database and run their statements there. This works
 * because PostgreSQL cannot drop or create the database a session is currently using.
 */
#include "PgServer.h"

#include "db/Connection.h"

namespace trv::test {
namespace {

// Opens the server's own database, where others are made and dropped.
void OpenServerDatabase(Connection &admin)
{
    admin.setConnectionString(PgConnectionString());
    admin.open();
}

void InServerDatabase(const QStringList &statements)
{
    Connection admin;
    OpenServerDatabase(admin);
    for (const QString &sql : statements)
        admin.execute(sql);
}

} // namespace

bool PgServerRuns()
{
    // Only the port variable is checked, and no connection is tried, so an unset port means every
    // PostgreSQL row is skipped.
    return !qEnvironmentVariable("TRV518_PG_PORT").isEmpty();
}

QString PgDatabaseString(const QString &database)
{
    return QStringLiteral("Provider=PostgreSQL OLE DB Provider;Data Source=%1;Port=%2;Location=%3;User ID=%4;Password=%5")
        .arg(qEnvironmentVariable("TRV518_PG_HOST", QStringLiteral("127.0.0.1")), qEnvironmentVariable("TRV518_PG_PORT"),
             database, qEnvironmentVariable("TRV518_PG_USER", QStringLiteral("trv518")),
             qEnvironmentVariable("TRV518_PG_PASSWORD"));
}

QString PgConnectionString()
{
    if (!PgServerRuns())
        return {};
    return PgDatabaseString(qEnvironmentVariable("TRV518_PG_DB", QStringLiteral("trv518")));
}

bool PgDatabaseExists(const QString &name)
{
    Connection admin;
    OpenServerDatabase(admin);
    // A row from pg_database means the name exists, so eof means it does not.
    return !admin.execute(QStringLiteral("SELECT 1 FROM pg_database WHERE datname = '%1'").arg(name)).eof();
}

void CreatePgDatabase(const QString &name, const QStringList &settings)
{
    // WITH (FORCE) ends other sessions first, so a database left open by an earlier run does not
    // block the drop. The settings run only after CREATE succeeds.
    InServerDatabase(QStringList{QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name),
                                 QStringLiteral("CREATE DATABASE ") + name}
                     + settings);
}

void DropPgDatabase(const QString &name)
{
    // Without a server this does nothing, so destructors can call it unconditionally.
    if (PgServerRuns())
        InServerDatabase({QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name)});
}

} // namespace trv::test
