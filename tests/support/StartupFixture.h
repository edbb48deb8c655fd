#pragma once

#include "db/Connection.h"

#include <QString>
#include <QVariant>
#include <memory>

namespace trv::test {

// A fresh database for one test case. Engine "sqlite": a new file `name`.db
// in `folder`; engine "postgresql": the database trv518_`name` on the test
// server, dropped and created again. `schema` is "store", "menu", "msg" or
// empty for a database without tables. Gives the connection string.
QString FreshDatabase(const QString &engine, const QString &folder, const QString &name, const QString &schema);

// Opens a connection of the test's own.
std::shared_ptr<Connection> OpenDb(const QString &connectionString);

// The first value of a query's first row; an invalid QVariant when no row.
QVariant Scalar(Connection &conn, const QString &sql);

// A connection string to a loopback port on which nothing listens.
QString DeadPgString(const QString &password);

// The error log and the activity log as text.
QString ErrLogText();
QString ActivityLogText();

// Adds the column "engine" and its two rows for an engine-only test.
void EngineRows();

// The message catalogue in the program folder (file name `file`) with the
// five ids the start-up and the rights check look up; without
// "ProgStopRun" when `withStop` is false.
void WriteCatalogue(const QString &path, bool withStop = true);

// The catalogue texts that WriteCatalogue stores.
QString CatalogueText(const QString &id);

} // namespace trv::test

// Skips a PostgreSQL row when no server runs (fails under CI).
#define TRV_ENGINE_READY(engine)                                                    \
    do {                                                                            \
        if ((engine) == QLatin1String("postgresql"))                                \
            TRV_REQUIRE_PG();                                                       \
    } while (0)
