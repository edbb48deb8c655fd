#pragma once

#include "db/ConnectionString.h"

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>

namespace trv {

// One field of a result: its name as the engine gives it and its ADO type code.
struct FieldInfo {
    QString name;
    int type = 0;
};

// Hands out a result's rows one at a time.
class RowSource {
public:
    virtual ~RowSource() = default;
    // Fills `row` with the next row's values; false at the end. Throws AppError.
    virtual bool fetch(QList<QVariant> &row) = 0;
    // True while the rows are still being read from the engine, so that
    // another statement on the connection would disturb them.
    virtual bool isLive() const { return false; }
};

// Rows already read in full.
class BufferedRows final : public RowSource {
public:
    explicit BufferedRows(QList<QList<QVariant>> rows) : m_rows(std::move(rows)) {}
    bool fetch(QList<QVariant> &row) override
    {
        if (m_next >= m_rows.size())
            return false;
        row = std::move(m_rows[m_next++]);
        return true;
    }

private:
    QList<QList<QVariant>> m_rows;
    qsizetype m_next = 0;
};

// What running one statement gives: rows (hasRows) or a count of rows changed.
struct StatementResult {
    bool hasRows = false;
    QList<FieldInfo> fields;
    std::unique_ptr<RowSource> rows;
    qint64 rowsAffected = -1;
};

// The time-outs a connection is opened with.
struct ConnectionSettings {
    int connectionTimeout = 15; // seconds, 0 for none
    int commandTimeout = 30;    // seconds, 0 for none
};

// A statement prepared once with one text parameter and run many times.
class PreparedStatement {
public:
    virtual ~PreparedStatement() = default;
    // Runs with the parameter's value; the rows come back read in full.
    virtual StatementResult run(const QString &value) = 0;
};

// A statement prepared once and run once per row with texts for all its "?"
// parameters (a null text binds NULL). Each text is taken as a literal of
// that text would be, so the stored values are the same.
class RowStatement {
public:
    virtual ~RowStatement() = default;
    // Runs with one row's texts; gives the new row's id.
    virtual qint64 run(const QList<QString> &values) = 0;
};

// One row of a scan, read where the engine holds it; valid during the visit
// only.
class ScanRow {
public:
    virtual ~ScanRow() = default;
    // The field as UTF-8 text; a null field gives a view without data.
    virtual QByteArrayView text(int col) const = 0;
    // The field as a number, read as the engine's own arithmetic reads it;
    // nothing for a null field.
    virtual std::optional<double> number(int col) const = 0;
};
using RowVisitor = std::function<void(const ScanRow &)>;

// One row of a typed scan: each field as the engine holds it, and as a
// Recordset would give it for whatever the reader does not take in place.
// Valid during the visit only.
class RawRow {
public:
    enum class Kind { Null, Integer, Real, Text, Other };
    virtual ~RawRow() = default;
    virtual Kind kind(int col) const = 0;
    virtual qint64 integer(int col) const = 0;
    virtual double real(int col) const = 0;
    // The field's text as the engine gives it, UTF-8.
    virtual QByteArrayView text(int col) const = 0;
    // A date or date-time that the engine holds in plain form, in the stored
    // form "YYYY/MM/DD HH:MM:SS" (the wall clock a Recordset's value shows);
    // false for null and for anything else.
    virtual bool dateKey(int col, char key[19]) const = 0;
    // The value a streamed Recordset of the same statement holds there.
    virtual QVariant value(int col) const = 0;
};
// Called once, before the first row is visited, with the fields named and
// typed as a streamed Recordset of the statement has them.
using RawBegin = std::function<void(const QList<FieldInfo> &)>;
using RawVisitor = std::function<void(const RawRow &)>;

// One engine behind a Connection. Every failure throws AppError carrying the
// engine's own error number and text.
class Backend {
public:
    virtual ~Backend() = default;
    virtual void open(const ConnectionString &cs, const ConnectionSettings &settings) = 0;
    virtual void close() = 0;
    // Runs one statement. Buffered: every row is read before it returns.
    // Streamed: rows are read as the caller moves on (isLive sources).
    virtual StatementResult run(const QString &sql, bool stream) = 0;
    virtual std::unique_ptr<PreparedStatement> prepare(const QString &sql, int paramSize) = 0;
    // Engines that bind values cheaply give a row statement; the others
    // give none and their callers write literals.
    virtual std::unique_ptr<RowStatement> prepareRows(const QString &) { return nullptr; }
    // Engines that can hand out a row's fields in place visit each row of
    // the query and give true; the others give false and run nothing.
    virtual bool scan(const QString &, const RowVisitor &) { return false; }
    // Engines that can hand out typed rows in place visit each row of the
    // query (`begin` first, when there is a row) and give true; the others
    // give false and run nothing. A failure before the first row throws
    // before `begin`.
    virtual bool scanRaw(const QString &, const RawBegin &, const RawVisitor &) { return false; }
    virtual void setCommandTimeout(int seconds) = 0;
    virtual void beginTrans() = 0;
    virtual void commitTrans() = 0;
    virtual void rollbackTrans() = 0;
    // True when the server is PostgreSQL (directly or through ODBC).
    virtual bool isPostgreSQL() const { return false; }
};

// The workbook writer registers how to make its backend; connection strings
// naming an Excel workbook open through it.
using BackendFactory = std::function<std::unique_ptr<Backend>()>;
void RegisterWorkbookBackend(BackendFactory factory);

} // namespace trv
