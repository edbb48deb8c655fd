#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QtTest>

namespace trv::test {

// A throwaway program root: <root>/bin (the program folder), <root>/DAT and
// <root>/LOG. Points the program folder at bin and the settings store at a
// private folder for as long as it lives.
class ProgramRoot {
public:
    ProgramRoot();
    ~ProgramRoot();
    QString root() const { return m_dir.path(); }
    QString bin() const { return m_dir.path() + QStringLiteral("/bin"); }
    QString dat() const { return m_dir.path() + QStringLiteral("/DAT"); }
    QString log() const { return m_dir.path() + QStringLiteral("/LOG"); }
    // Writes DAT/IDPARAM.INI (or another name) with the given bytes.
    void writeIni(const QByteArray &bytes, const QString &name = QStringLiteral("IDPARAM.INI")) const;

private:
    QTemporaryDir m_dir;
};

// The PostgreSQL server that scripts/test.sh started, as a connection string
// naming PostgreSQL; empty when none runs.
QString PgConnectionString();
// The connection string of a database on that server.
QString PgDatabaseString(const QString &database);
// Makes database `name` on that server anew (dropped first when it is
// there, also while others are connected), then runs `settings` (such as
// ALTER DATABASE statements) in the server's own database.
void CreatePgDatabase(const QString &name, const QStringList &settings = {});
// Drops database `name` on that server when it is there.
void DropPgDatabase(const QString &name);
// True under CI, where a missing server is a failure rather than a skip.
bool UnderCI();

// Reads a whole file's bytes (empty when missing).
QByteArray ReadBytes(const QString &path);

} // namespace trv::test

// Skips (loudly) when no PostgreSQL server runs, or fails under CI.
#define TRV_REQUIRE_PG()                                                              \
    do {                                                                              \
        if (trv::test::PgConnectionString().isEmpty()) {                              \
            if (trv::test::UnderCI())                                                 \
                QFAIL("no PostgreSQL server: TRV518_PG_PORT is not set under CI");    \
            qWarning("PostgreSQL tests SKIPPED: no server (run scripts/test.sh)");   \
            QSKIP("no PostgreSQL server");                                            \
        }                                                                             \
    } while (0)
