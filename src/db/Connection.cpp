/*
 * Wraps one Backend, which EngineOf chooses from the connection string and MakeBackend builds when
 * open runs. Impl holds the string, the time-outs, the backend and weak lists of live streamed
 * results and prepared statements. Each statement entry point first needs an open backend,
 * throwing ObjectClosed otherwise, then settles any stream still reading, so only one result reads
 * from the engine at a time. Prepared statements keep a weak link back to Impl, and closeAll drops
 * their statements. A single flag tracks the transaction, so transactions do not nest.
 */
#include "db/Connection.h"

#include "db/AdoTypes.h"
#include "db/QtSqlBackend.h"
#include "db/SqliteBackend.h"
#include "base/AppError.h"

#include <vector>

namespace trv {
namespace {

// A function-local static, so the factory exists before any registration whatever the order of
// static initialisation; it stays empty until RegisterWorkbookBackend sets it.
BackendFactory &WorkbookFactory()
{
    static BackendFactory factory;
    return factory;
}

bool StartsWith(const QString &text, const char *prefix)
{
    return text.startsWith(QLatin1String(prefix), Qt::CaseInsensitive);
}

std::unique_ptr<Backend> MakeBackend(const ConnectionString &cs)
{
    switch (EngineOf(cs)) {
    case Engine::SQLite:
        return std::make_unique<SqliteBackend>();
    case Engine::PostgreSQL:
        return std::make_unique<QtSqlBackend>(QtSqlBackend::Kind::PostgreSQL);
    case Engine::Odbc:
        return std::make_unique<QtSqlBackend>(QtSqlBackend::Kind::Odbc);
    case Engine::Workbook:
        // A workbook string with no factory registered throws ProviderNotFound instead of falling
        // through.
        if (WorkbookFactory())
            return WorkbookFactory()();
        throw AppError(DbErr::ProviderNotFound,
                       QStringLiteral("Excel workbooks are written by the report export, which is not part of this build."));
    case Engine::None:
        break;
    }
    // Engine::None ends here: a string with no provider gets one message, and an unknown provider
    // is named in the other.
    if (cs.provider().isEmpty())
        throw AppError(DbErr::ProviderNotFound,
                       QStringLiteral("The connection string names no provider (and no ODBC driver or DSN)."));
    throw AppError(DbErr::ProviderNotFound, QStringLiteral("Provider cannot be found: \"%1\".").arg(cs.provider()));
}

[[noreturn]] void ThrowNotOpen()
{
    throw AppError(DbErr::ObjectClosed, QStringLiteral("Operation is not allowed when the connection is closed."));
}

} // namespace

void RegisterWorkbookBackend(BackendFactory factory)
{
    WorkbookFactory() = std::move(factory);
}

Engine EngineOf(const ConnectionString &cs)
{
    // Checked first, so an Excel string goes to the workbook writer whatever provider it names.
    if (cs.value(QStringLiteral("Extended Properties")).contains(QLatin1String("Excel"), Qt::CaseInsensitive))
        return Engine::Workbook;
    const QString provider = cs.provider().trimmed();
    // The Jet and ACE providers are served by the SQLite backend.
    if (StartsWith(provider, "SQLite") || StartsWith(provider, "Microsoft.Jet.OLEDB")
        || StartsWith(provider, "Microsoft.ACE.OLEDB"))
        return Engine::SQLite;
    const bool odbcForm = cs.contains(QStringLiteral("Driver")) || cs.contains(QStringLiteral("DSN"));
    // For example "Driver={PostgreSQL Unicode};Server=h" with no Provider gives PostgreSQL, and
    // "DSN=shop" gives Odbc.
    if (StartsWith(provider, "MSDASQL") || (provider.isEmpty() && odbcForm)) {
        // A PostgreSQL ODBC driver named in the string goes through libpq;
        // a DSN (or any other driver) goes through ODBC.
        if (cs.driver().contains(QLatin1String("PostgreSQL"), Qt::CaseInsensitive))
            return Engine::PostgreSQL;
        return Engine::Odbc;
    }
    // The word PostgreSQL anywhere in the whole text, not only in the provider, selects the
    // PostgreSQL engine once the ODBC forms are ruled out.
    if (cs.text().contains(QLatin1String("PostgreSQL"), Qt::CaseInsensitive))
        return Engine::PostgreSQL;
    if (StartsWith(provider, "SQLOLEDB") || StartsWith(provider, "MSDAORA"))
        return Engine::Odbc;
    return Engine::None;
}

struct PreparedQuery::State {
    std::weak_ptr<Connection::Impl> owner;
    std::unique_ptr<PreparedStatement> statement;
};

struct PreparedRows::State {
    std::weak_ptr<Connection::Impl> owner;
    std::unique_ptr<RowStatement> statement;
};

struct Connection::Impl {
    QString text;
    ConnectionSettings settings;
    std::unique_ptr<Backend> backend;
    bool inTransaction = false;
    // The weak lists let closeAll reach results and statements that callers still hold without
    // keeping them alive; streams holds live results only.
    std::vector<std::weak_ptr<RecordsetData>> streams;
    std::vector<std::weak_ptr<PreparedQuery::State>> prepared;
    std::vector<std::weak_ptr<PreparedRows::State>> preparedRows;

    Backend &openBackend()
    {
        if (!backend)
            ThrowNotOpen();
        return *backend;
    }

    // Before another statement runs, results still being read are read in full.
    void settleStreams()
    {
        for (const auto &weak : streams) {
            if (auto data = weak.lock())
                data->detach();
        }
        // Once detached, these results no longer read from the engine, so none needs settling
        // again.
        streams.clear();
    }

    Recordset makeRecordset(StatementResult &result)
    {
        auto data = std::make_shared<RecordsetData>();
        // A statement without rows gives a closed Recordset; its outcome is the rows-affected
        // count.
        if (!result.hasRows) {
            data->release();
            return Recordset(data);
        }
        data->fields = std::move(result.fields);
        data->source = std::move(result.rows);
        data->advance();
        // Buffered results are never registered, because another statement cannot disturb them.
        if (data->source && data->source->isLive())
            streams.push_back(data);
        return Recordset(data);
    }

    void closeAll()
    {
        // Streams are released, not detached, on close: their unread rows are dropped along with
        // the connection.
        for (const auto &weak : streams) {
            if (auto data = weak.lock())
                data->release();
        }
        streams.clear();
        for (const auto &weak : prepared) {
            if (auto state = weak.lock())
                state->statement.reset();
        }
        prepared.clear();
        for (const auto &weak : preparedRows) {
            if (auto state = weak.lock())
                state->statement.reset();
        }
        preparedRows.clear();
        inTransaction = false;
        if (backend) {
            // The backend is moved out before close, so the connection already counts as closed
            // even if close throws.
            std::unique_ptr<Backend> b = std::move(backend);
            b->close();
        }
    }
};

Connection::Connection() : d(std::make_shared<Impl>()) {}

Connection::~Connection()
{
    // A destructor must not throw, so any error from closeAll ends here.
    try {
        d->closeAll();
    } catch (...) {
        // A failing close leaves nothing to tell at this point.
    }
}

void Connection::setConnectionString(const QString &text)
{
    // The string cannot change while a backend is open; close first.
    if (d->backend)
        throw AppError(DbErr::ObjectOpen, QStringLiteral("Operation is not allowed when the connection is open."));
    d->text = text;
}

QString Connection::connectionString() const
{
    return d->text;
}

void Connection::setConnectionTimeout(int seconds)
{
    // Negative values are clamped to 0, which means no limit.
    d->settings.connectionTimeout = qMax(0, seconds);
}

int Connection::connectionTimeout() const
{
    return d->settings.connectionTimeout;
}

void Connection::setCommandTimeout(int seconds)
{
    d->settings.commandTimeout = qMax(0, seconds);
    // Passed on at once only when a backend is open; otherwise open hands the settings to the
    // backend.
    if (d->backend)
        d->backend->setCommandTimeout(d->settings.commandTimeout);
}

int Connection::commandTimeout() const
{
    return d->settings.commandTimeout;
}

void Connection::open()
{
    if (d->backend)
        throw AppError(DbErr::ObjectOpen, QStringLiteral("Operation is not allowed when the connection is open."));
    try {
        const ConnectionString cs = ConnectionString::parse(d->text);
        // Parsing and building happen before the assignment, so after a failure d->backend stays
        // null, isOpen stays false and open can be tried again.
        std::unique_ptr<Backend> backend = MakeBackend(cs);
        backend->open(cs, d->settings);
        d->backend = std::move(backend);
    } catch (const AppError &e) {
        // A driver may echo what it was given (a file name, a URI, its own
        // connection text); the error leaves here with its passwords masked.
        throw AppError(e.number(), ConnectionString::redactedMessage(d->text, e.description()));
    }
}

bool Connection::isOpen() const
{
    return d->backend != nullptr;
}

void Connection::close()
{
    d->closeAll();
}

QString Connection::provider() const
{
    try {
        const ConnectionString cs = ConnectionString::parse(d->text);
        const QString provider = cs.provider();
        // Mirrors EngineOf's ODBC form: a Driver or DSN without a provider is reported as MSDASQL.
        if (provider.isEmpty() && (cs.contains(QStringLiteral("Driver")) || cs.contains(QStringLiteral("DSN"))))
            return QStringLiteral("MSDASQL");
        return provider;
    } catch (const AppError &) {
        // An unparsable string gives an empty provider instead of throwing; dataSource does the
        // same, and engine gives Engine::None.
        return {};
    }
}

QString Connection::dataSource() const
{
    try {
        const ConnectionString cs = ConnectionString::parse(d->text);
        const QString source = cs.dataSource();
        // ODBC strings without a Data Source fall back to their DSN.
        return source.isEmpty() ? cs.value(QStringLiteral("DSN")) : source;
    } catch (const AppError &) {
        return {};
    }
}

Engine Connection::engine() const
{
    try {
        return EngineOf(ConnectionString::parse(d->text));
    } catch (const AppError &) {
        return Engine::None;
    }
}

bool Connection::isPostgreSQL() const
{
    return d->backend && d->backend->isPostgreSQL();
}

Recordset Connection::execute(const QString &sql, qint64 *rowsAffected)
{
    Backend &backend = d->openBackend();
    d->settleStreams();
    StatementResult result = backend.run(sql, false);
    // The backend's count is passed on as it is; a StatementResult starts at -1 when none is set.
    if (rowsAffected)
        *rowsAffected = result.rowsAffected;
    return d->makeRecordset(result);
}

Recordset Connection::openStream(const QString &sql)
{
    Backend &backend = d->openBackend();
    d->settleStreams();
    // stream=true: a live source is registered in streams by makeRecordset.
    StatementResult result = backend.run(sql, true);
    return d->makeRecordset(result);
}

bool Connection::scan(const QString &sql, const RowVisitor &visit)
{
    Backend &backend = d->openBackend();
    d->settleStreams();
    // Streams are settled even if the backend then returns false without running anything.
    return backend.scan(sql, visit);
}

bool Connection::scanRaw(const QString &sql, const RawBegin &begin, const RawVisitor &visit)
{
    Backend &backend = d->openBackend();
    d->settleStreams();
    return backend.scanRaw(sql, begin, visit);
}

PreparedQuery Connection::prepare(const QString &sql, int paramSize)
{
    Backend &backend = d->openBackend();
    d->settleStreams();
    auto state = std::make_shared<PreparedQuery::State>();
    state->owner = d;
    // If backend.prepare throws, the state is never registered and nothing is returned.
    state->statement = backend.prepare(sql, paramSize);
    d->prepared.push_back(state);
    return PreparedQuery(state);
}

PreparedRows Connection::prepareRows(const QString &sql)
{
    Backend &backend = d->openBackend();
    d->settleStreams();
    std::unique_ptr<RowStatement> statement = backend.prepareRows(sql);
    // An engine without row binding gives an invalid PreparedRows; the caller checks isValid and
    // writes literals.
    if (!statement)
        return {};
    auto state = std::make_shared<PreparedRows::State>();
    state->owner = d;
    state->statement = std::move(statement);
    d->preparedRows.push_back(state);
    return PreparedRows(state);
}

void Connection::beginTrans()
{
    Backend &backend = d->openBackend();
    // The single flag is the whole check: a second beginTrans throws InvalidConnection instead of
    // nesting.
    if (d->inTransaction)
        throw AppError(DbErr::InvalidConnection, QStringLiteral("A transaction is already open on this connection."));
    d->settleStreams();
    backend.beginTrans();
    d->inTransaction = true;
}

void Connection::commitTrans()
{
    Backend &backend = d->openBackend();
    if (!d->inTransaction)
        throw AppError(DbErr::InvalidConnection, QStringLiteral("No transaction is open on this connection."));
    d->settleStreams();
    // The flag is cleared before the backend commits, so after a failed commit the connection no
    // longer counts as in a transaction, and rollbackQuietly skips the rollback.
    d->inTransaction = false;
    backend.commitTrans();
}

void Connection::rollbackTrans()
{
    Backend &backend = d->openBackend();
    if (!d->inTransaction)
        throw AppError(DbErr::InvalidConnection, QStringLiteral("No transaction is open on this connection."));
    d->settleStreams();
    d->inTransaction = false;
    backend.rollbackTrans();
}

bool Connection::inTransaction() const
{
    return d->inTransaction;
}

void Connection::rollbackQuietly() noexcept
{
    try {
        // Only when a transaction is open, because rollbackTrans would throw otherwise.
        if (inTransaction())
            rollbackTrans();
    } catch (...) {
    }
}

bool PreparedQuery::isValid() const
{
    return m_state && m_state->statement;
}

Recordset PreparedQuery::execute(const QString &value)
{
    // The lock keeps Impl alive for the run. A destroyed connection, or a statement that close has
    // reset, gives ObjectClosed.
    std::shared_ptr<Connection::Impl> owner = m_state ? m_state->owner.lock() : nullptr;
    if (!owner || !m_state->statement)
        ThrowNotOpen();
    owner->settleStreams();
    StatementResult result = m_state->statement->run(value);
    return owner->makeRecordset(result);
}

bool PreparedRows::isValid() const
{
    return m_state && m_state->statement;
}

qint64 PreparedRows::execute(const QList<QString> &values)
{
    std::shared_ptr<Connection::Impl> owner = m_state ? m_state->owner.lock() : nullptr;
    if (!owner || !m_state->statement)
        ThrowNotOpen();
    // Settling here too keeps a prepared run from disturbing a live stream on the same connection.
    owner->settleStreams();
    return m_state->statement->run(values);
}

} // namespace trv
