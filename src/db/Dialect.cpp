/*
 * Chooses the SQL dialect for the shared database and records it in four globals: gDBType, gDBNow,
 * gDateQuot and gNewRNoSQL. SetDBType takes a connection (or gConn) or an explicit kind, turns it
 * into a dialect key and hands that key to ApplyDialect. The other modules read these globals
 * afterwards, so SetDBType has to run before any SQL is built.
 */
#include "db/Dialect.h"

#include "base/AppError.h"
#include "db/Connection.h"
#include "log/ErrorLog.h"

namespace trv {

QString DialectKey(const QString &provider, const QString &connectionString)
{
    // The match must start at index 1 or later, so a string that begins with "PostgreSQL" falls
    // through to the provider name.
    if (connectionString.indexOf(QLatin1String("PostgreSQL"), 0, Qt::CaseInsensitive) >= 1)
        return QStringLiteral("POSTGRE");
    // Seven characters of the provider name, for example "SQLOLEDB.1" gives "SQLOLED", and
    // "SQLite" gives "SQLITE".
    return provider.left(7).toUpper();
}

void ApplyDialect(const QString &key)
{
    const QString atIdentity = QStringLiteral(" SELECT @@IDENTITY AS 'NewRNo' ");
    const QString lastval = QStringLiteral(" SELECT lastval() AS NewRNo ");
    struct Row {
        const char *key, *type, *now, *quot;
        bool pgIdentity;
    };
    static const Row rows[] = {
        {"SQLOLED", "MS_SQL", "getDate()", "'", false},
        {"MSDAORA", "ORACLE", "SYSDATE", "TO_DATE", false},
        {"MSDASQL", "PG_SQL", "now()", "'", true},
        {"MICROSO", "ACCESS", "now()", "#", false},
        {"POSTGRE", "PG_SQL", "now()", "'", true},
        // The embedded database: its now() and lastval() are the program's
        // own functions, registered on every connection.
        {"SQLITE", "SQLITE", "now()", "'", true},
    };
    for (const Row &r : rows) {
        if (key == QLatin1String(r.key)) {
            gDBType = QString::fromLatin1(r.type);
            gDBNow = QString::fromLatin1(r.now);
            gDateQuot = QString::fromLatin1(r.quot);
            // Dialects with pgIdentity read the new row number with lastval(); all others use
            // @@IDENTITY.
            gNewRNoSQL = r.pgIdentity ? lastval : atIdentity;
            return;
        }
    }
    // An unknown or empty key falls back to these values.
    gDBType = QStringLiteral("SQL_DB");
    gDBNow = QStringLiteral("getDate()");
    gDateQuot = QStringLiteral("'");
    gNewRNoSQL = atIdentity;
}


void SetDBType(Connection *connection, const QString &kind)
{
    try {
        Connection *c = connection ? connection : gConn.get();
        // The error is caught below and reported through ErrMsg, and the dialect globals keep
        // their earlier values.
        if (!c && kind.isEmpty())
            throw AppError(ErrNo::ObjectRequired, QStringLiteral("Object required"));
        QString key;
        if (c) {
            // The embedded database speaks its own dialect whatever provider
            // name led to it.
            key = c->engine() == Engine::SQLite ? QStringLiteral("SQLITE")
                                                : DialectKey(c->provider(), c->connectionString());
        }
        // An explicit kind overrides whatever the connection implied.
        if (!kind.isEmpty())
            key = kind;
        ApplyDialect(key);
    } catch (...) {
        ErrMsg(QStringLiteral("basADODB_SetDBType"));
    }
}

bool DialectIsPostgreSQL()
{
    return gDBType == QLatin1String("PG_SQL");
}

} // namespace trv
