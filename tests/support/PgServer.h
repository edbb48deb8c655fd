#pragma once

// The PostgreSQL server that scripts/pg-start.sh started, as the tests and
// the benchmarks find it through TRV518_PG_HOST, TRV518_PG_PORT,
// TRV518_PG_DB (the server's own database), TRV518_PG_USER and
// TRV518_PG_PASSWORD: connection strings, and databases made and dropped.

#include <QString>
#include <QStringList>

namespace trv::test {

// True when TRV518_PG_PORT names a server.
bool PgServerRuns();
// The connection string of a database on that server.
QString PgDatabaseString(const QString &database);
// The connection string of the server's own database; empty when no server
// runs.
QString PgConnectionString();
// True when database `name` is on that server.
bool PgDatabaseExists(const QString &name);
// Makes database `name` on that server anew (dropped first when it is
// there, also while others are connected), then runs `settings` (such as
// ALTER DATABASE statements) in the server's own database.
void CreatePgDatabase(const QString &name, const QStringList &settings = {});
// Drops database `name` on that server when a server runs and it is there.
void DropPgDatabase(const QString &name);

} // namespace trv::test
