#pragma once

#include "PgServer.h"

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

// True under CI, where a missing server is a failure rather than a skip.
bool UnderCI();

// Reads a whole file's bytes (empty when missing).
QByteArray ReadBytes(const QString &path);

// Writes a file's bytes, replacing it; false when it cannot.
bool WriteBytes(const QString &path, const QByteArray &bytes);

} // namespace trv::test

// Skips (loudly) when no PostgreSQL server runs, or fails under CI.
#define TRV_REQUIRE_PG()                                                              \
    do {                                                                              \
        if (!trv::test::PgServerRuns()) {                                             \
            if (trv::test::UnderCI())                                                 \
                QFAIL("no PostgreSQL server: TRV518_PG_PORT is not set under CI");    \
            qWarning("PostgreSQL tests SKIPPED: no server (run scripts/test.sh)");   \
            QSKIP("no PostgreSQL server");                                            \
        }                                                                             \
    } while (0)
