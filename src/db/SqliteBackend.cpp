/*
 * Implements the SQLite backend on top of a Qt QSQLITE connection, using the raw sqlite3 handle
 * that the driver exposes. open() registers custom SQL functions, a date collation and a progress
 * handler. Every statement then passes through prepareOne(), which allows exactly one statement
 * per call. run() either buffers all rows or returns a stream that has already read its first row,
 * while scan() and scanRaw() hand each stepped row to a visitor in place. Column types come from
 * declared types, and expression columns take the type of their first non-null value. A start/stop
 * clock lets the progress handler interrupt statements that exceed the command time-out.
 */
#include "db/SqliteBackend.h"

#include "db/AdoTypes.h"
#include "db/SqliteDialect.h"
#include "base/AppError.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <atomic>
#include <ctime>
#include <sqlite3.h>

namespace trv {
namespace {

QString NextConnectionName()
{
    // QSqlDatabase keeps connections in a process-wide table by name, and adding a name twice
    // replaces the first. The atomic counter keeps each backend's name distinct across threads.
    static std::atomic<int> counter{0};
    return QStringLiteral("trv518-sqlite-%1").arg(++counter);
}

[[noreturn]] void ThrowSqlite(sqlite3 *db, const SqliteBackend &backend, int rc)
{
    // With a handle, the extended code and message of the last failure are read from it; without
    // one, rc itself is described.
    const int code = db ? sqlite3_extended_errcode(db) : rc;
    QString text = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
    // The low byte is the primary code, so any extended interrupt code matches. Only an interrupt
    // with the clock past its limit, as OnProgress causes, gets the time-out text.
    if ((code & 0xff) == SQLITE_INTERRUPT && backend.timedOut())
        text = QStringLiteral("The statement ran longer than the command time-out of %1 seconds.")
                   .arg(backend.commandTimeout());
    throw AppError(code, text);
}

// The ADO type code of a declared column type; 0 for an expression or a type
// that does not tell (the values decide then).
int AdoTypeOfDecl(const char *decl)
{
    // An expression column has no declared type, so it lands here as Empty.
    if (!decl || !*decl)
        return AdoType::Empty;
    // Tests run in order, so earlier matches win. "DATETIME" is a timestamp, "BIGINT" is not taken
    // as plain INTEGER, and "VARCHAR(20)" gives VarWChar.
    const QByteArray t = QByteArray(decl).toUpper();
    if (t.contains("DATE") || t.contains("TIMESTAMP"))
        return AdoType::DBTimeStamp;
    if (t.startsWith("TIME"))
        return AdoType::DBTime;
    if (t.contains("BOOL") || t == "BIT")
        return AdoType::Boolean;
    if (t.contains("BIGINT"))
        return AdoType::BigInt;
    if (t.contains("SMALLINT"))
        return AdoType::SmallInt;
    if (t.contains("TINYINT"))
        return AdoType::TinyInt;
    if (t.contains("INT"))
        return AdoType::Integer;
    if (t.contains("CHAR"))
        return t.contains("VAR") ? AdoType::VarWChar : AdoType::WChar;
    if (t.contains("TEXT") || t.contains("CLOB") || t.contains("MEMO"))
        return AdoType::LongVarWChar;
    if (t.contains("BLOB"))
        return AdoType::LongVarBinary;
    if (t.contains("VARBINARY"))
        return AdoType::VarBinary;
    if (t.contains("BINARY"))
        return AdoType::Binary;
    if (t.contains("DOUB") || t.contains("FLOA") || t.contains("REAL"))
        return AdoType::Double;
    if (t.contains("DEC"))
        return AdoType::Decimal;
    if (t.contains("NUM"))
        return AdoType::Numeric;
    if (t.contains("MONEY") || t.contains("CURRENCY"))
        return AdoType::Currency;
    return AdoType::Empty;
}

// The type code of an expression column, from the first value it holds.
int AdoTypeOfValue(const QVariant &v)
{
    // ReadValue with an Empty type yields integers as LongLong, reals as Double and blobs as
    // QByteArray. Any other value is typed as text.
    switch (v.typeId()) {
    case QMetaType::LongLong:
        return AdoType::BigInt;
    case QMetaType::Double:
        return AdoType::Double;
    case QMetaType::QByteArray:
        return AdoType::LongVarBinary;
    default:
        return AdoType::VarWChar;
    }
}

QVariant TypedNull(int type)
{
    // The null still carries the field's value type, so a caller can tell a missing number from a
    // missing text.
    return QVariant(QMetaType(MetaTypeOfAdoType(type)));
}

QVariant ReadValue(sqlite3_stmt *stmt, int col, int type)
{
    const int storage = sqlite3_column_type(stmt, col);
    // Without a known type a null stays untyped; settleTypes later gives it the column's type.
    if (storage == SQLITE_NULL)
        return type == AdoType::Empty ? QVariant() : TypedNull(type);
    auto text = [&] {
        const char *p = reinterpret_cast<const char *>(sqlite3_column_text(stmt, col));
        return QString::fromUtf8(p, sqlite3_column_bytes(stmt, col));
    };
    // A blob comes back as bytes unless the field is text, in which case it is read through
    // sqlite3_column_text as a string.
    if (storage == SQLITE_BLOB && !IsTextType(type)) {
        const char *p = static_cast<const char *>(sqlite3_column_blob(stmt, col));
        return QByteArray(p, sqlite3_column_bytes(stmt, col));
    }
    if (IsTextType(type))
        return text();
    if (IsDateType(type)) {
        // Only a text that ReadStoredDate accepts becomes a QDateTime. Dates held in other storage
        // classes fall through to the numeric cases below.
        if (storage == SQLITE_TEXT) {
            const char *p = reinterpret_cast<const char *>(sqlite3_column_text(stmt, col));
            if (auto dt = ReadStoredDate(QByteArrayView(p, sqlite3_column_bytes(stmt, col))))
                return *dt;
            return text(); // not a date: the text as stored
        }
    }
    switch (storage) {
    case SQLITE_INTEGER: {
        const qint64 v = sqlite3_column_int64(stmt, col);
        // An integer follows the field's value type: a Boolean field gives true for any non-zero
        // value. An Int field keeps int only when the value fits, so 3000000000 stays a qint64.
        switch (MetaTypeOfAdoType(type)) {
        case QMetaType::Bool:
            return v != 0;
        case QMetaType::Double:
            return double(v);
        case QMetaType::Int:
            if (v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max())
                return int(v);
            return v;
        default:
            return v;
        }
    }
    case SQLITE_FLOAT:
        // A real comes back as a double whatever the field type says.
        return sqlite3_column_double(stmt, col);
    default:
        return text();
    }
}

// The rows of a statement, stepped one at a time.
// The statement clock of a backend, running while the object lives.
class ClockRun {
public:
    // The destructor stops the clock even when the statement throws, so timedOut() cannot turn
    // true between statements.
    explicit ClockRun(SqliteBackend &backend) : m_backend(backend) { m_backend.startClock(); }
    ~ClockRun() { m_backend.stopClock(); }
    ClockRun(const ClockRun &) = delete;
    ClockRun &operator=(const ClockRun &) = delete;

private:
    SqliteBackend &m_backend;
};

// The current row of a statement, read in place.
class ScanRowOf final : public ScanRow {
public:
    explicit ScanRowOf(sqlite3_stmt *stmt) : m_stmt(stmt) {}
    // The view points into SQLite's row buffer and is valid only until the statement steps again.
    // A NULL column gives an empty view.
    QByteArrayView text(int col) const override
    {
        const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, col));
        return p ? QByteArrayView(p, sqlite3_column_bytes(m_stmt, col)) : QByteArrayView();
    }
    std::optional<double> number(int col) const override
    {
        // A text or blob is converted to a double by SQLite's own rules; only NULL yields no
        // number.
        sqlite3_value *v = sqlite3_column_value(m_stmt, col);
        if (sqlite3_value_type(v) == SQLITE_NULL)
            return std::nullopt;
        return sqlite3_value_double(v);
    }

private:
    sqlite3_stmt *m_stmt;
};

// The current row of a statement with its fields' type codes.
class RawRowOf final : public RawRow {
public:
    // The type list is held by reference, so this object must not outlive the list it was given.
    RawRowOf(sqlite3_stmt *stmt, const QList<int> &types) : m_stmt(stmt), m_types(types) {}
    Kind kind(int col) const override
    {
        switch (sqlite3_value_type(sqlite3_column_value(m_stmt, col))) {
        case SQLITE_NULL: return Kind::Null;
        case SQLITE_INTEGER: return Kind::Integer;
        case SQLITE_FLOAT: return Kind::Real;
        case SQLITE_TEXT: return Kind::Text;
        default: return Kind::Other;
        }
    }
    qint64 integer(int col) const override { return sqlite3_column_int64(m_stmt, col); }
    double real(int col) const override { return sqlite3_column_double(m_stmt, col); }
    QByteArrayView text(int col) const override
    {
        const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, col));
        return p ? QByteArrayView(p, sqlite3_column_bytes(m_stmt, col)) : QByteArrayView();
    }
    bool dateKey(int col, char key[19]) const override
    {
        // Only a text column can hold a stored date; PlainStoredDateKey decides whether it does
        // and fills `key`.
        return sqlite3_column_type(m_stmt, col) == SQLITE_TEXT && PlainStoredDateKey(text(col), key);
    }
    QVariant value(int col) const override { return ReadValue(m_stmt, col, m_types.at(col)); }

private:
    sqlite3_stmt *m_stmt;
    const QList<int> &m_types;
};

// Steps a statement into QVariant rows typed by m_types. It finalizes the statement only when
// m_owned is set, because SqlitePrepared reuses its statement across runs.
class SqliteRows final : public RowSource {
public:
    SqliteRows(SqliteBackend &backend, sqlite3_stmt *stmt, bool owned, QList<int> types)
        : m_backend(backend), m_stmt(stmt), m_owned(owned), m_types(std::move(types)) {}
    ~SqliteRows() override
    {
        if (m_owned)
            sqlite3_finalize(m_stmt);
    }

    bool fetch(QList<QVariant> &row) override
    {
        // After SQLITE_DONE or an error the statement is not stepped again, so later fetches
        // return false without touching SQLite.
        if (m_done)
            return false;
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_DONE) {
            m_done = true;
            return false;
        }
        if (rc != SQLITE_ROW) {
            m_done = true;
            ThrowSqlite(m_backend.handle(), m_backend, rc);
        }
        const int n = int(m_types.size());
        // The caller's row list is reused; resize keeps it at exactly one entry per column.
        row.resize(n);
        for (int i = 0; i < n; ++i)
            row[i] = ReadValue(m_stmt, i, m_types.at(i));
        return true;
    }

    // Only run() sets live, and only for a stream; buffered results have read everything before
    // they are returned.
    bool isLive() const override { return m_live; }

    // Reads every row, then settles the types of expression columns.
    QList<QList<QVariant>> readAll()
    {
        QList<QList<QVariant>> rows;
        QList<QVariant> row;
        while (fetch(row))
            rows.append(row);
        settleTypes(rows);
        return rows;
    }

    // Expression columns take the type of their first value; their nulls
    // then carry that type.
    void settleTypes(QList<QList<QVariant>> &rows)
    {
        // Columns with a declared type are left alone. For example, a count(*) column is Empty,
        // and its first value 3 is a LongLong, so the column becomes BigInt. A column holding only
        // nulls falls back to VarWChar.
        for (qsizetype c = 0; c < m_types.size(); ++c) {
            if (m_types.at(c) != AdoType::Empty)
                continue;
            int type = AdoType::VarWChar;
            for (const auto &row : rows) {
                if (!row.at(c).isNull()) {
                    type = AdoTypeOfValue(row.at(c));
                    break;
                }
            }
            m_types[c] = type;
            for (auto &row : rows) {
                // Nulls read before the type was known are untyped, so they are replaced with a
                // null of the settled type.
                if (row.at(c).isNull())
                    row[c] = TypedNull(type);
            }
        }
    }

    const QList<int> &types() const { return m_types; }
    void setLive(bool live) { m_live = live; }

private:
    SqliteBackend &m_backend;
    sqlite3_stmt *m_stmt;
    bool m_owned;
    bool m_done = false;
    bool m_live = false;
    QList<int> m_types;
};

// A stream that hands out the row read ahead before the rest.
class SqliteStream final : public RowSource {
public:
    SqliteStream(std::unique_ptr<SqliteRows> rows, QList<QList<QVariant>> first)
        : m_rows(std::move(rows)), m_first(std::move(first)) {}
    bool fetch(QList<QVariant> &row) override
    {
        // The row read ahead by run() comes out first; after it, the statement itself is stepped.
        if (!m_first.isEmpty()) {
            row = m_first.takeFirst();
            return true;
        }
        return m_rows->fetch(row);
    }
    // Live even after the statement is exhausted, so Recordset::detach always copies whatever is
    // left of it into memory.
    bool isLive() const override { return true; }

private:
    std::unique_ptr<SqliteRows> m_rows;
    QList<QList<QVariant>> m_first;
};

QList<FieldInfo> FieldsOf(sqlite3_stmt *stmt, QList<int> &types)
{
    QList<FieldInfo> fields;
    // Names and declared types come from the prepared statement before any step. `types` gets one
    // code per column in the same order.
    const int n = sqlite3_column_count(stmt);
    for (int i = 0; i < n; ++i) {
        const int type = AdoTypeOfDecl(sqlite3_column_decltype(stmt, i));
        types.append(type);
        fields.append({QString::fromUtf8(sqlite3_column_name(stmt, i)), type});
    }
    return fields;
}

// Copies the settled codes into the field list, which was built before expression types were
// known.
void FixFieldTypes(QList<FieldInfo> &fields, const QList<int> &types)
{
    for (qsizetype i = 0; i < fields.size(); ++i)
        fields[i].type = types.at(i);
}

// True when only blanks, semicolons and comments follow the first statement.
bool OnlyTrailingNoise(const char *tail)
{
    // A null tail counts as nothing following. For example, "; -- done\n" passes, while "; SELECT
    // 2" fails at the S.
    const char *p = tail;
    while (p && *p) {
        if (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n' || *p == ';') {
            ++p;
        } else if (p[0] == '-' && p[1] == '-') {
            // The line comment ends at its newline, which the next pass consumes as a blank.
            while (*p && *p != '\n')
                ++p;
        } else if (p[0] == '/' && p[1] == '*') {
            const char *end = std::strstr(p + 2, "*/");
            p = end ? end + 2 : p + std::strlen(p);
        } else {
            return false;
        }
    }
    return true;
}

void FnLeftRight(sqlite3_context *ctx, sqlite3_value **argv, bool left)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const char *p = reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
    // Counts are in Unicode code points rather than UTF-8 bytes, so an accented letter counts
    // once.
    const QList<uint> chars = QString::fromUtf8(p, sqlite3_value_bytes(argv[0])).toUcs4();
    const qint64 n = sqlite3_value_int64(argv[1]);
    const qint64 len = chars.size();
    // A negative count keeps all but that many characters, as PostgreSQL does.
    const qint64 take = n >= 0 ? qMin(n, len) : qMax<qint64>(0, len + n);
    // Left_('abcde', 2) takes 2 and gives 'ab'. Right_('abcde', -2) takes 5-2=3 and gives 'cde'. A
    // count beyond the length takes the whole text.
    const QList<uint> part = left ? chars.mid(0, take) : chars.mid(len - take);
    const QByteArray out = QString::fromUcs4(reinterpret_cast<const char32_t *>(part.constData()), part.size()).toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the text, since `out` is destroyed on return.
    sqlite3_result_text(ctx, out.constData(), int(out.size()), SQLITE_TRANSIENT);
}

void FnLeft(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    FnLeftRight(ctx, argv, true);
}

void FnRight(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    FnLeftRight(ctx, argv, false);
}

void FnNow(sqlite3_context *ctx, int, sqlite3_value **)
{
    // An insert of many rows asks for the time once per row; the text is
    // made again only when the second has changed.
    thread_local time_t second = -1;
    // The cache is thread_local, so connections used on different threads do not share or race on
    // it.
    thread_local QByteArray text;
    const time_t now = std::time(nullptr);
    if (now != second) {
        text = StoredNow().toUtf8();
        second = now;
    }
    // SQLite copies the buffer, so a later call may replace `text` freely.
    sqlite3_result_text(ctx, text.constData(), int(text.size()), SQLITE_TRANSIENT);
}

void FnLastval(sqlite3_context *ctx, int, sqlite3_value **)
{
    // The row id comes from the connection the function runs on. 0 means no row was inserted on it
    // yet, and that case fails the whole statement with this message.
    const sqlite3_int64 id = sqlite3_last_insert_rowid(sqlite3_context_db_handle(ctx));
    if (id == 0) {
        sqlite3_result_error(ctx, "lastval is not yet defined in this session", -1);
        return;
    }
    sqlite3_result_int64(ctx, id);
}

int DateCollation(void *, int n1, const void *p1, int n2, const void *p2)
{
    // Registered as the DBDATE collation, so comparisons that use it order stored dates by
    // CompareStoredDates rather than by bytes.
    return CompareStoredDates(QByteArrayView(static_cast<const char *>(p1), n1),
                              QByteArrayView(static_cast<const char *>(p2), n2));
}

int OnProgress(void *backend)
{
    // A non-zero return makes SQLite stop the statement with SQLITE_INTERRUPT, which ThrowSqlite
    // then reports as a time-out.
    return static_cast<SqliteBackend *>(backend)->timedOut() ? 1 : 0;
}

// Keeps one prepared statement with exactly one text parameter and reruns it with a new value each
// time.
class SqlitePrepared final : public PreparedStatement {
public:
    SqlitePrepared(SqliteBackend &backend, sqlite3_stmt *stmt, int paramSize)
        : m_backend(backend), m_stmt(stmt), m_paramSize(paramSize) {}
    ~SqlitePrepared() override { sqlite3_finalize(m_stmt); }

    StatementResult run(const QString &value) override
    {
        // Reset and clear first, so a run left unfinished earlier starts again from the top.
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
        // With paramSize > 0 the value is cut to that many characters; paramSize 3 turns "abcdef"
        // into "abc".
        const QByteArray utf8 = (m_paramSize > 0 ? value.left(m_paramSize) : value).toUtf8();
        sqlite3_bind_text(m_stmt, 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        StatementResult result;
        m_backend.startClock();
        try {
            // A statement without result columns is stepped once and reports sqlite3_changes. One
            // with columns is read to the end into memory.
            if (sqlite3_column_count(m_stmt) == 0) {
                const int rc = sqlite3_step(m_stmt);
                if (rc != SQLITE_DONE && rc != SQLITE_ROW)
                    ThrowSqlite(m_backend.handle(), m_backend, rc);
                result.rowsAffected = sqlite3_changes(m_backend.handle());
            } else {
                QList<int> types;
                result.hasRows = true;
                result.fields = FieldsOf(m_stmt, types);
                // Not owned, so the rows object leaves the statement for this class to finalize.
                SqliteRows rows(m_backend, m_stmt, false, types);
                result.rows = std::make_unique<BufferedRows>(rows.readAll());
                FixFieldTypes(result.fields, rows.types());
            }
        } catch (...) {
            // Reset and clock stop run on both paths, so the statement stays reusable and the
            // clock does not run on into the next statement.
            sqlite3_reset(m_stmt);
            m_backend.stopClock();
            throw;
        }
        sqlite3_reset(m_stmt);
        m_backend.stopClock();
        return result;
    }

private:
    SqliteBackend &m_backend;
    sqlite3_stmt *m_stmt;
    int m_paramSize;
};

class SqliteRowStatement final : public RowStatement {
public:
    SqliteRowStatement(SqliteBackend &backend, sqlite3_stmt *stmt) : m_backend(backend), m_stmt(stmt) {}
    ~SqliteRowStatement() override { sqlite3_finalize(m_stmt); }

    qint64 run(const QList<QString> &values) override
    {
        // The value count must equal the parameter count exactly; an empty list fits only a
        // statement with no parameters.
        const int n = sqlite3_bind_parameter_count(m_stmt);
        if (values.size() != n)
            throw AppError(DbErr::InvalidArgument,
                           QStringLiteral("The statement takes %1 values, not %2.").arg(n).arg(values.size()));
        sqlite3_reset(m_stmt);
        for (int i = 0; i < n; ++i) {
            const QString &v = values.at(i);
            // A null QString binds SQL NULL, while an empty non-null QString binds an empty text.
            if (v.isNull()) {
                sqlite3_bind_null(m_stmt, i + 1);
                continue;
            }
            // Texts go in as UTF-8 like the statement text; a column's type
            // turns a number text into a number as it does with a literal.
            m_utf8 = v.toUtf8();
            // SQLITE_TRANSIENT copies the bytes, so m_utf8 may be overwritten for the next
            // parameter.
            sqlite3_bind_text(m_stmt, i + 1, m_utf8.constData(), int(m_utf8.size()), SQLITE_TRANSIENT);
        }
        m_backend.startClock();
        const int rc = sqlite3_step(m_stmt);
        m_backend.stopClock();
        if (rc != SQLITE_DONE && rc != SQLITE_ROW) {
            sqlite3_reset(m_stmt);
            ThrowSqlite(m_backend.handle(), m_backend, rc);
        }
        sqlite3_reset(m_stmt);
        // SQLite leaves the last insert row id unchanged when a statement inserts nothing, so such
        // a run returns the id of an earlier insert.
        return sqlite3_last_insert_rowid(m_backend.handle());
    }

private:
    SqliteBackend &m_backend;
    sqlite3_stmt *m_stmt;
    QByteArray m_utf8;
};

} // namespace

// The name is fixed for the backend's lifetime; open() and close() use it to add and remove the Qt
// connection.
SqliteBackend::SqliteBackend() : m_name(NextConnectionName()) {}

SqliteBackend::~SqliteBackend()
{
    close();
}

void SqliteBackend::open(const ConnectionString &cs, const ConnectionSettings &settings)
{
    QString path = cs.dataSource().trimmed();
    if (path.isEmpty())
        throw AppError(DbErr::InvalidArgument, QStringLiteral("The connection string names no Data Source (database file)."));
#ifndef Q_OS_WIN
    // Outside Windows backslashes become slashes, so "data\shop.db" opens data/shop.db.
    path.replace(u'\\', u'/');
#endif
    // Only ":memory:" or an existing file is accepted; CreateSQLiteFile can make an empty file
    // beforehand.
    if (path != QLatin1String(":memory:") && !QFileInfo(path).isFile())
        throw AppError(SQLITE_CANTOPEN, QStringLiteral("Could not find file \"%1\".").arg(path));
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE")))
        throw AppError(DbErr::ProviderNotFound, QStringLiteral("The SQLite driver of Qt (QSQLITE) is not installed."));

    m_qt = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
    m_qt.setDatabaseName(path);
    try {
        if (!m_qt.open()) {
            const QSqlError e = m_qt.lastError();
            bool ok = false;
            // The driver's native code is used when it is a number; otherwise the failure is
            // reported as SQLITE_CANTOPEN.
            const int code = e.nativeErrorCode().toInt(&ok);
            throw AppError(ok ? code : SQLITE_CANTOPEN, e.text().simplified());
        }
        const QVariant h = m_qt.driver()->handle();
        // The type-name check makes sure the QVariant holds a sqlite3 pointer before it is cast,
        // and that pointer must not be null.
        if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3*") != 0 || !*static_cast<sqlite3 *const *>(h.constData()))
            throw AppError(DbErr::ProviderNotFound, QStringLiteral("The SQLite driver gives no database handle."));
        m_db = *static_cast<sqlite3 *const *>(h.constData());

        // Extended codes reach ThrowSqlite and AppError, and the checks with code & 0xff recover
        // the primary code from them.
        sqlite3_extended_result_codes(m_db, 1);
        // Left_ and Right_ are marked deterministic. now, getDate and lastval are not, since their
        // results change between calls.
        const int det = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
        int rc = sqlite3_create_collation_v2(m_db, "DBDATE", SQLITE_UTF8, nullptr, DateCollation, nullptr);
        // Each registration runs only if the previous one succeeded, so the first failing code is
        // the one thrown.
        if (rc == SQLITE_OK)
            rc = sqlite3_create_function_v2(m_db, "Left_", 2, det, nullptr, FnLeft, nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK)
            rc = sqlite3_create_function_v2(m_db, "Right_", 2, det, nullptr, FnRight, nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK)
            rc = sqlite3_create_function_v2(m_db, "now", 0, SQLITE_UTF8, nullptr, FnNow, nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK)
            rc = sqlite3_create_function_v2(m_db, "getDate", 0, SQLITE_UTF8, nullptr, FnNow, nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK)
            rc = sqlite3_create_function_v2(m_db, "lastval", 0, SQLITE_UTF8, nullptr, FnLastval, nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK)
            ThrowSqlite(m_db, *this, rc);
        // SQLite calls the handler about every 1000 virtual machine instructions, which bounds how
        // late a time-out is noticed.
        sqlite3_progress_handler(m_db, 1000, OnProgress, this);
        setCommandTimeout(settings.commandTimeout);
        // A file that is not a SQLite database shows only when it is read.
        run(QStringLiteral("SELECT count(*) FROM sqlite_master"), false);
    } catch (...) {
        // close() removes the half-made Qt connection, so a later open() can add the same name
        // again.
        close();
        throw;
    }
}

void SqliteBackend::close()
{
    // The raw handle belongs to the Qt connection, so it is only forgotten here, never closed
    // directly. m_qt is emptied before removeDatabase so this object holds no copy of the
    // connection at that point.
    m_db = nullptr;
    if (m_qt.isValid()) {
        m_qt.close();
        m_qt = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_name);
    }
}

void SqliteBackend::startClock()
{
    m_clock.start();
    m_clockRunning = true;
}

void SqliteBackend::stopClock()
{
    m_clockRunning = false;
}

bool SqliteBackend::timedOut() const
{
    // The limit applies only while the clock runs and only when positive. With a 30-second
    // time-out it trips once more than 30000 ms have elapsed.
    return m_clockRunning && m_commandTimeout > 0 && m_clock.elapsed() > qint64(m_commandTimeout) * 1000;
}

void SqliteBackend::setCommandTimeout(int seconds)
{
    m_commandTimeout = seconds;
    // Waiting for another program's lock needs a bound even without a limit.
    if (m_db)
        sqlite3_busy_timeout(m_db, seconds > 0 ? seconds * 1000 : 30000);
}

StatementResult SqliteBackend::run(const QString &sql, bool stream)
{
    // The guard covers prepare, stepping and, for a stream, the first fetch. Later stream fetches
    // run with the clock stopped, so they are never timed out.
    const ClockRun clock(*this);
    sqlite3_stmt *stmt = prepareOne(sql);

    StatementResult result;
    if (sqlite3_column_count(stmt) == 0) {
        // sqlite3_changes64 keeps the count of the last INSERT, UPDATE or DELETE. The total
        // counter shows whether this statement changed anything; without it, a CREATE TABLE would
        // report that older count.
        const qint64 before = sqlite3_total_changes64(m_db);
        int rc = sqlite3_step(stmt);
        // Rows from a statement without result columns are stepped past and ignored.
        while (rc == SQLITE_ROW)
            rc = sqlite3_step(stmt);
        if (rc != SQLITE_DONE) {
            // Code and message are saved before finalizing, because finalize may change what the
            // handle reports.
            const int code = sqlite3_extended_errcode(m_db);
            const QString text = QString::fromUtf8(sqlite3_errmsg(m_db));
            sqlite3_finalize(stmt);
            if ((code & 0xff) == SQLITE_INTERRUPT && timedOut())
                ThrowSqlite(nullptr, *this, code);
            throw AppError(code, text);
        }
        sqlite3_finalize(stmt);
        result.rowsAffected = sqlite3_total_changes64(m_db) != before ? sqlite3_changes64(m_db) : 0;
        return result;
    }

    QList<int> types;
    result.hasRows = true;
    result.fields = FieldsOf(stmt, types);
    auto rows = std::make_unique<SqliteRows>(*this, stmt, true, types);
    // A buffered result finishes the statement here, so its rows are unaffected by later
    // statements on the connection.
    if (!stream) {
        result.rows = std::make_unique<BufferedRows>(rows->readAll());
        FixFieldTypes(result.fields, rows->types());
        return result;
    }
    // A stream reads its first row now, inside the time-out, and types its
    // expression columns by that row.
    QList<QList<QVariant>> first;
    QList<QVariant> row;
    if (rows->fetch(row))
        first.append(row);
    // An empty stream still settles its types, so its expression columns become VarWChar.
    rows->settleTypes(first);
    FixFieldTypes(result.fields, rows->types());
    rows->setLive(true);
    result.rows = std::make_unique<SqliteStream>(std::move(rows), std::move(first));
    return result;
}

std::unique_ptr<PreparedStatement> SqliteBackend::prepare(const QString &sql, int paramSize)
{
    sqlite3_stmt *stmt = prepareOne(sql);
    // The statement is finalized before throwing, since nothing else owns it yet.
    if (sqlite3_bind_parameter_count(stmt) != 1) {
        sqlite3_finalize(stmt);
        throw AppError(DbErr::InvalidArgument, QStringLiteral("A prepared statement takes exactly one ? parameter."));
    }
    return std::make_unique<SqlitePrepared>(*this, stmt, paramSize);
}

std::unique_ptr<RowStatement> SqliteBackend::prepareRows(const QString &sql)
{
    sqlite3_stmt *stmt = prepareOne(sql);
    return std::make_unique<SqliteRowStatement>(*this, stmt);
}

sqlite3_stmt *SqliteBackend::prepareOne(const QString &sql)
{
    if (!m_db)
        throw AppError(DbErr::ObjectClosed, QStringLiteral("Operation is not allowed when the connection is closed."));
    const QByteArray utf8 = TranslateLeftRight(sql).toUtf8();
    sqlite3_stmt *stmt = nullptr;
    const char *tail = nullptr;
    // `tail` points just past the first statement, so the text after it can be checked.
    const int rc = sqlite3_prepare_v2(m_db, utf8.constData(), int(utf8.size()), &stmt, &tail);
    if (rc != SQLITE_OK)
        ThrowSqlite(m_db, *this, rc);
    // A text of only blanks or comments prepares without error but gives no statement.
    if (!stmt)
        throw AppError(DbErr::InvalidArgument, QStringLiteral("The statement is empty."));
    // "SELECT 1; SELECT 2" is rejected here, while "SELECT 1;" passes.
    if (!OnlyTrailingNoise(tail)) {
        sqlite3_finalize(stmt);
        throw AppError(SQLITE_ERROR, QStringLiteral("Only one statement may run at a time; text follows the first one."));
    }
    return stmt;
}

bool SqliteBackend::scan(const QString &sql, const RowVisitor &visit)
{
    const ClockRun clock(*this);
    // The unique_ptr finalizes the statement on every exit, including ThrowSqlite and any
    // exception thrown by the visitor.
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)> stmt(prepareOne(sql), sqlite3_finalize);
    // One row object serves every step, because it reads the statement's current row in place.
    const ScanRowOf row(stmt.get());
    int rc = sqlite3_step(stmt.get());
    for (; rc == SQLITE_ROW; rc = sqlite3_step(stmt.get()))
        visit(row);
    if (rc != SQLITE_DONE)
        ThrowSqlite(m_db, *this, rc);
    // Every path that does not throw returns true.
    return true;
}

bool SqliteBackend::scanRaw(const QString &sql, const RawBegin &begin, const RawVisitor &visit)
{
    const ClockRun clock(*this);
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)> stmt(prepareOne(sql), sqlite3_finalize);
    QList<int> types;
    QList<FieldInfo> fields = FieldsOf(stmt.get(), types);
    int rc = sqlite3_step(stmt.get());
    // begin() is called only when there is at least one row, so an empty result never reaches it.
    if (rc == SQLITE_ROW) {
        // Expression columns are typed by the first row, as a stream types them.
        for (qsizetype c = 0; c < types.size(); ++c) {
            if (types.at(c) != AdoType::Empty)
                continue;
            // Read with Empty, the value comes back as SQLite stored it. A null first value leaves
            // the column as VarWChar.
            const QVariant v = ReadValue(stmt.get(), int(c), AdoType::Empty);
            types[c] = v.isNull() ? AdoType::VarWChar : AdoTypeOfValue(v);
        }
        FixFieldTypes(fields, types);
        begin(fields);
    }
    // The row holds a reference to `types`, which lives until after the loop.
    const RawRowOf row(stmt.get(), types);
    for (; rc == SQLITE_ROW; rc = sqlite3_step(stmt.get()))
        visit(row);
    if (rc != SQLITE_DONE)
        ThrowSqlite(m_db, *this, rc);
    return true;
}

void SqliteBackend::execSimple(const char *sql)
{
    // Transaction statements go through run() so they share its clock, its one-statement check and
    // its error reporting.
    run(QString::fromLatin1(sql), false);
}

void SqliteBackend::beginTrans()
{
    execSimple("BEGIN");
}

void SqliteBackend::commitTrans()
{
    try {
        execSimple("COMMIT");
    } catch (...) {
        // A commit that fails (a lock held elsewhere) ends the transaction
        // without storing anything, as on the server kinds.
        if (m_db && !sqlite3_get_autocommit(m_db))
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        // sqlite3_get_autocommit is zero only while a transaction is open, so ROLLBACK runs only
        // if the failed COMMIT left one open. Its own result is ignored, so the COMMIT error is
        // the one that propagates.
        throw;
    }
}

void SqliteBackend::rollbackTrans()
{
    execSimple("ROLLBACK");
}

void CreateSQLiteFile(const QString &path)
{
    // An existing file is left as it is. Otherwise a zero-length file is made, which SQLite opens
    // as an empty database.
    if (QFileInfo(path).isFile())
        return;
    QFile f(path);
    // The file is closed when `f` goes out of scope.
    if (!f.open(QIODevice::WriteOnly))
        throw AppError(SQLITE_CANTOPEN, QStringLiteral("Could not create the database file \"%1\": %2")
                                            .arg(path, f.errorString()));
}

} // namespace trv
