/*
 * Builds database schemas from SQL scripts stored as Qt resources. The schema functions pick a
 * script by name and engine, SplitScript cuts it into single statements, and ExecuteScript runs
 * them in order. All of this happens inside one transaction, and rollbackQuietly is called on any
 * failure. Splitting is needed because the SQLite backend accepts only one statement per call.
 */
#include "db/Schema.h"

#include "db/AdoTypes.h"
#include "db/Connection.h"
#include "base/AppError.h"

#include <QFile>

namespace trv {
namespace {

void CreateFromScript(Connection &conn, const QString &name)
{
    // An open PostgreSQL connection takes the postgresql script. Otherwise the engine must be
    // SQLite, so any other kind fails before a transaction starts.
    bool postgres = false;
    if (conn.isOpen() && conn.isPostgreSQL())
        postgres = true;
    else if (conn.engine() != Engine::SQLite)
        throw AppError(DbErr::ProviderNotFound, QStringLiteral("There is no schema script for this kind of database."));
    const QString script = SchemaScript(name, postgres);
    conn.beginTrans();
    try {
        ExecuteScript(conn, script);
    } catch (...) {
        conn.rollbackQuietly();
        throw;
    }
    conn.commitTrans();
}

} // namespace

QString SchemaScript(const QString &name, bool postgres)
{
    // For example, name "menu" with postgres false gives :/db/schema/menu_sqlite.sql, a path
    // inside the program's compiled resources.
    const QString path = QStringLiteral(":/db/schema/%1_%2.sql").arg(name, postgres ? QStringLiteral("postgresql") : QStringLiteral("sqlite"));
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw AppError(ErrNo::FileNotFound, QStringLiteral("The schema script %1 is missing from the program.").arg(path));
    return QString::fromUtf8(f.readAll());
}

QStringList SplitScript(const QString &script)
{
    QStringList statements;
    QString current;
    bool hasCode = false;
    const qsizetype n = script.size();
    qsizetype i = 0;
    // The collected text is kept only if it holds something other than whitespace, so the blank
    // piece after a final semicolon yields nothing.
    auto finish = [&] {
        if (hasCode)
            statements.append(current.trimmed());
        current.clear();
        hasCode = false;
    };
    while (i < n) {
        const QChar c = script.at(i);
        // A quote runs to its matching closer, and a doubled closer as in 'it''s' does not end it.
        // An unclosed quote takes the rest of the script into the current statement.
        if (c == u'\'' || c == u'"') {
            qsizetype j = i + 1;
            while (j < n) {
                if (script.at(j) == c) {
                    if (j + 1 < n && script.at(j + 1) == c) {
                        j += 2;
                        continue;
                    }
                    ++j;
                    break;
                }
                ++j;
            }
            current += QStringView(script).mid(i, j - i);
            hasCode = true;
            i = j;
        } else if (c == u'-' && i + 1 < n && script.at(i + 1) == u'-') {
            // A line comment is skipped up to its newline, which is then kept as ordinary
            // whitespace. For example, "select 1; -- x\n;" yields only "select 1".
            qsizetype j = script.indexOf(u'\n', i);
            i = j < 0 ? n : j;
        } else if (c == u'/' && i + 1 < n && script.at(i + 1) == u'*') {
            const qsizetype j = script.indexOf(QLatin1String("*/"), i + 2);
            // Comment text never enters a statement, and an unclosed block comment ends the
            // script.
            i = j < 0 ? n : j + 2;
        } else if (c == u';') {
            finish();
            ++i;
        } else {
            if (!c.isSpace())
                hasCode = true;
            current += c;
            ++i;
        }
    }
    finish();
    return statements;
}

void ExecuteScript(Connection &conn, const QString &script)
{
    for (const QString &statement : SplitScript(script))
        conn.execute(statement);
}

void CreateStoreSchema(Connection &conn)
{
    CreateFromScript(conn, QStringLiteral("store"));
}

void CreateMenuSchema(Connection &conn)
{
    CreateFromScript(conn, QStringLiteral("menu"));
}

void CreateMsgSchema(Connection &conn)
{
    CreateFromScript(conn, QStringLiteral("msg"));
}

} // namespace trv
