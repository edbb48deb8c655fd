/*
 * Runs SQL on server engines through Qt's QPSQL and QODBC drivers and turns each driver's results,
 * field types and errors into the suite's StatementResult, RowSource and AppError forms.
 * QtSqlBackend::open builds the connection (for ODBC through OdbcConnectText and the
 * provider-to-driver map that SetOdbcDriverForProvider fills), then prepares a PostgreSQL session.
 * run and QtPrepared::run pass each executed query to ResultOf, which maps every field to an ADO
 * type code and either buffers all rows or streams them through QtRows. On a QPSQL connection,
 * scanRaw bypasses Qt and reads rows one at a time from the driver's own libpq connection through
 * PgScanRaw and PgRawRow.
 */
#include "db/QtSqlBackend.h"

#include "db/AdoTypes.h"
#include "db/Connection.h"
#include "db/SqliteDialect.h"
#include "base/AppError.h"

#include <QDateTime>
#include <QHash>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTimeZone>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstring>
#include <dlfcn.h>
#include <optional>

namespace trv {
namespace {

// A distinct name per backend, so that each instance gets its own entry in QSqlDatabase's registry
// of named connections; the counter is incremented before use, so the first name ends in 1.
QString NextConnectionName()
{
    static std::atomic<int> counter{0};
    return QStringLiteral("trv518-server-%1").arg(++counter);
}

// Process-wide map from a provider key (as ProviderKey makes it) to an ODBC driver name;
// SetOdbcDriverForProvider writes it and OdbcConnectText reads it.
QHash<QString, QString> &OdbcDrivers()
{
    static QHash<QString, QString> drivers;
    return drivers;
}

// The provider up to its first dot, trimmed and upper-cased: " msdasql.1 " gives "MSDASQL"; an
// empty provider gives the empty key.
QString ProviderKey(const QString &provider)
{
    return provider.trimmed().section(u'.', 0, 0).toUpper();
}

// True only for exactly five characters, each a digit or an upper-case letter.
bool IsSqlState(const QString &code)
{
    static const QRegularExpression re(QStringLiteral("^[0-9A-Z]{5}$"));
    return re.match(code).hasMatch();
}

// The engine's error as one line of text with its number: PostgreSQL's
// primary message and SQLSTATE, or the ODBC driver's native code and text.
AppError ErrorOf(const QSqlError &e, qint32 fallbackNumber)
{
    // Drops libpq's position lines ("LINE n:" and the caret marker) and a line that is only the
    // code in parentheses, then joins the rest into one line.
    const QString code = e.nativeErrorCode().trimmed();
    QString raw = e.databaseText().trimmed();
    if (raw.isEmpty())
        raw = e.driverText().trimmed();
    QStringList kept;
    for (const QString &line : raw.split(u'\n')) {
        const QString t = line.trimmed();
        if (t.isEmpty() || t.startsWith(QLatin1String("LINE ")) || t == u'^' || t.startsWith(u'^'))
            continue;
        if (!code.isEmpty() && t == u'(' + code + u')')
            continue;
        kept.append(t);
    }
    QString text = kept.join(u' ').simplified();
    static const QRegularExpression severity(QStringLiteral("^(ERROR|FATAL|PANIC):\\s*"));
    text.remove(severity);
    if (text.isEmpty())
        text = QStringLiteral("Unknown database error.");
    // A code that reads as a nonzero integer (an ODBC native error) becomes the number as it is.
    // Otherwise a five-character SQLSTATE is turned into a number by SqlStateNumber and appended
    // to the text, so "relation x does not exist" with "42P01" becomes "relation x does not exist
    // (42P01)". Any other code keeps fallbackNumber.
    qint32 number = fallbackNumber;
    bool ok = false;
    const qint32 native = code.toInt(&ok);
    if (ok && native != 0) {
        number = native;
    } else if (IsSqlState(code)) {
        number = SqlStateNumber(code);
        text += QStringLiteral(" (") + code + u')';
    }
    return AppError(number, text);
}

// The field's PostgreSQL type oid decides first; an oid with no case falls through to the Qt value
// type. A value type with no case, including QString, gives VarWChar.
int AdoTypeOfPostgres(int oid, QMetaType meta)
{
    switch (oid) {
    case 16: return AdoType::Boolean;
    case 17: return AdoType::LongVarBinary;
    case 18: return AdoType::Char;
    case 19: return AdoType::VarWChar;
    case 20: return AdoType::BigInt;
    case 21: return AdoType::SmallInt;
    case 23: return AdoType::Integer;
    case 25: return AdoType::LongVarWChar;
    case 26: return AdoType::UnsignedInt;
    case 700: return AdoType::Single;
    case 701: return AdoType::Double;
    case 705: return AdoType::VarWChar;
    case 790: return AdoType::Currency;
    case 1042: return AdoType::WChar;
    case 1043: return AdoType::VarWChar;
    case 1082: return AdoType::DBDate;
    case 1083: return AdoType::DBTime;
    case 1114: return AdoType::DBTimeStamp;
    case 1184: return AdoType::DBTimeStamp;
    case 1266: return AdoType::DBTime;
    case 1700: return AdoType::Numeric;
    case 2950: return AdoType::GUID;
    default: break;
    }
    switch (meta.id()) {
    case QMetaType::Int: return AdoType::Integer;
    case QMetaType::LongLong:
    case QMetaType::ULongLong: return AdoType::BigInt;
    case QMetaType::Double: return AdoType::Double;
    case QMetaType::Bool: return AdoType::Boolean;
    case QMetaType::QDate: return AdoType::DBDate;
    case QMetaType::QTime: return AdoType::DBTime;
    case QMetaType::QDateTime: return AdoType::DBTimeStamp;
    case QMetaType::QByteArray: return AdoType::LongVarBinary;
    default: return AdoType::VarWChar;
    }
}

// The field's typeID as QODBC reports it. A code with no case is passed on with oid -1, which no
// case of AdoTypeOfPostgres matches, so only the Qt value type is used.
int AdoTypeOfOdbc(int sqlType, QMetaType meta)
{
    switch (sqlType) {
    case 1: return AdoType::Char;
    case 12: return AdoType::VarChar;
    case -1: return AdoType::LongVarChar;
    case -8: return AdoType::WChar;
    case -9: return AdoType::VarWChar;
    case -10: return AdoType::LongVarWChar;
    case 2: return AdoType::Numeric;
    case 3: return AdoType::Decimal;
    case 4: return AdoType::Integer;
    case 5: return AdoType::SmallInt;
    case 6: return AdoType::Double;
    case 7: return AdoType::Single;
    case 8: return AdoType::Double;
    case -5: return AdoType::BigInt;
    case -6: return AdoType::TinyInt;
    case -7: return AdoType::Boolean;
    case 9:
    case 91: return AdoType::DBDate;
    case 10:
    case 92: return AdoType::DBTime;
    case 11:
    case 93: return AdoType::DBTimeStamp;
    case -2: return AdoType::Binary;
    case -3: return AdoType::VarBinary;
    case -4: return AdoType::LongVarBinary;
    case -11: return AdoType::GUID;
    default: return AdoTypeOfPostgres(-1, meta);
    }
}

// A driver's value in the form the field's type code promises.
QVariant Normalize(const QVariant &v, int type)
{
    // A null still carries the promised type, as a null QVariant of that meta type.
    const QMetaType::Type meta = MetaTypeOfAdoType(type);
    if (v.isNull())
        return QVariant(QMetaType(meta));
    switch (meta) {
    case QMetaType::Double:
        if (v.typeId() == QMetaType::QString) {
            // High precision hands numbers over as their exact decimal text.
            bool ok = false;
            const double d = v.toString().toDouble(&ok);
            return ok ? QVariant(d) : v;
        }
        return v.toDouble();
    case QMetaType::Int:
        // An Int is returned as it is; any other value is converted, so a non-numeric text becomes
        // 0.
        return v.typeId() == QMetaType::Int ? v : QVariant(v.toInt());
    case QMetaType::LongLong:
        return v.toLongLong();
    case QMetaType::Bool:
        return v.toBool();
    case QMetaType::QDateTime:
        // A bare date is widened to a date-time at midnight. Any other value, including a text, is
        // returned unchanged.
        if (v.typeId() == QMetaType::QDate)
            return QDateTime(v.toDate(), QTime(0, 0));
        return v;
    default:
        return v;
    }
}

// A RowSource over a QSqlQuery that is already executed. It reads one row per fetch and gives each
// value the form of its column's type code.
class QtRows final : public RowSource {
public:
    // Reads from `query`, which it owns when `owned` is given.
    QtRows(QSqlQuery &query, std::unique_ptr<QSqlQuery> owned, QList<int> types, bool live)
        : m_owned(std::move(owned)), m_query(query), m_types(std::move(types)), m_live(live) {}

    bool fetch(QList<QVariant> &row) override
    {
        // Once the end or an error has been reached, the query is not touched again.
        if (m_done)
            return false;
        // Reaching the end releases the query through finish. An error seen at that point is
        // thrown only once, because m_done is already set.
        if (!m_query.next()) {
            m_done = true;
            const QSqlError e = m_query.lastError();
            m_query.finish();
            if (e.type() != QSqlError::NoError)
                throw ErrorOf(e, -1);
            return false;
        }
        const int n = int(m_types.size());
        // The caller's row is reused: it is resized to the column count and each cell is
        // overwritten.
        row.resize(n);
        for (int i = 0; i < n; ++i)
            row[i] = Normalize(m_query.value(i), m_types.at(i));
        return true;
    }
    // A live source has been asked for streaming and still has rows to give.
    bool isLive() const override { return m_live && !m_done; }

    QList<QList<QVariant>> readAll()
    {
        QList<QList<QVariant>> rows;
        QList<QVariant> row;
        while (fetch(row))
            rows.append(row);
        return rows;
    }

private:
    // Declared before m_query so that m_query may refer to the query held here; it is null when
    // the caller keeps the query alive.
    std::unique_ptr<QSqlQuery> m_owned;
    QSqlQuery &m_query;
    QList<int> m_types;
    bool m_live;
    bool m_done = false;
};

// The result of an executed query; a stream keeps the query it is given.
StatementResult ResultOf(QSqlQuery &query, std::unique_ptr<QSqlQuery> owned, bool pgTypes, bool stream)
{
    StatementResult result;
    if (!query.isSelect()) {
        result.rowsAffected = query.numRowsAffected();
        query.finish();
        return result;
    }
    result.hasRows = true;
    const QSqlRecord record = query.record();
    QList<int> types;
    for (int i = 0; i < record.count(); ++i) {
        const QSqlField f = record.field(i);
        const int type = pgTypes ? AdoTypeOfPostgres(f.typeID(), f.metaType()) : AdoTypeOfOdbc(f.typeID(), f.metaType());
        types.append(type);
        result.fields.append({f.name(), type});
    }
    auto rows = std::make_unique<QtRows>(query, std::move(owned), types, stream);
    if (stream) {
        result.rows = std::move(rows);
    } else {
        result.rows = std::make_unique<BufferedRows>(rows->readAll());
    }
    return result;
}

// A statement prepared once with a single positional parameter. Each run binds it anew, executes
// it and buffers the whole result.
class QtPrepared final : public PreparedStatement {
public:
    QtPrepared(QSqlQuery &&query, bool postgres, int paramSize)
        : m_query(std::move(query)), m_postgres(postgres), m_paramSize(paramSize) {}

    StatementResult run(const QString &value) override
    {
        // A positive paramSize cuts the value to that many characters: with 3, "ABCDE" is bound as
        // "ABC". Zero or less binds the whole value.
        m_query.bindValue(0, m_paramSize > 0 ? value.left(m_paramSize) : value);
        if (!m_query.exec())
            throw ErrorOf(m_query.lastError(), -1);
        StatementResult result = ResultOf(m_query, nullptr, m_postgres, false);
        // Finishing the query frees it for the next bind and exec.
        m_query.finish();
        return result;
    }

private:
    QSqlQuery m_query;
    bool m_postgres;
    int m_paramSize;
};

// An ODBC attribute value as the connection text needs it. A value already in braces is kept. A
// value with ';', '{', '}', '=' or leading or trailing blanks is braced, with each '}' doubled:
// "a;b" gives "{a;b}" and "x}y" gives "{x}}y}".
QString OdbcValue(const QString &v)
{
    if (v.startsWith(u'{') && v.endsWith(u'}'))
        return v;
    if (v.contains(u';') || v.contains(u'{') || v.contains(u'}') || v.contains(u'=') || v != v.trimmed()) {
        QString inner = v;
        inner.replace(u'}', QStringLiteral("}}"));
        return u'{' + inner + u'}';
    }
    return v;
}

// --- PostgreSQL rows straight from libpq ------------------------------------

// The few libpq calls a typed scan needs, found in the libpq that Qt's
// PostgreSQL driver has loaded (the program links no libpq of its own).
struct PgApi {
    // Filled by Libpq; none of these may be called unless ok is true.
    int (*sendQuery)(void *, const char *) = nullptr;
    int (*setSingleRowMode)(void *) = nullptr;
    void *(*getResult)(void *) = nullptr;
    int (*resultStatus)(const void *) = nullptr;
    int (*nfields)(const void *) = nullptr;
    char *(*fname)(const void *, int) = nullptr;
    unsigned (*ftype)(const void *, int) = nullptr;
    char *(*getvalue)(const void *, int, int) = nullptr;
    int (*getlength)(const void *, int, int) = nullptr;
    int (*getisnull)(const void *, int, int) = nullptr;
    void (*clear)(void *) = nullptr;
    char *(*resultErrorField)(const void *, int) = nullptr;
    char *(*errorMessage)(const void *) = nullptr;
    bool ok = false;
};

const PgApi &Libpq()
{
    // Built once, on first use. RTLD_NOLOAD only finds a libpq that is already in the process and
    // never loads one, so ok stays false until Qt's PostgreSQL plugin has brought libpq in. ok is
    // true only when every symbol was found; the && chain stops at the first symbol that is
    // missing.
    static const PgApi api = [] {
        PgApi a;
        void *lib = dlopen("libpq.so.5", RTLD_NOW | RTLD_NOLOAD);
        if (!lib)
            return a;
        const auto get = [lib](auto &fn, const char *name) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(lib, name));
            return fn != nullptr;
        };
        a.ok = get(a.sendQuery, "PQsendQuery") && get(a.setSingleRowMode, "PQsetSingleRowMode")
            && get(a.getResult, "PQgetResult") && get(a.resultStatus, "PQresultStatus") && get(a.nfields, "PQnfields")
            && get(a.fname, "PQfname") && get(a.ftype, "PQftype") && get(a.getvalue, "PQgetvalue")
            && get(a.getlength, "PQgetlength") && get(a.getisnull, "PQgetisnull") && get(a.clear, "PQclear")
            && get(a.resultErrorField, "PQresultErrorField") && get(a.errorMessage, "PQerrorMessage");
        return a;
    }();
    return api;
}

// libpq's result states and error fields that the scan reads.
constexpr int kPgCommandOk = 1, kPgTuplesOk = 2, kPgSingleTuple = 9;
constexpr int kPgDiagSqlState = 'C', kPgDiagMessagePrimary = 'M';

// The type oids a typed scan reads: bool, name, int8, int2, int4, text,
// float4, float8, unknown, bpchar, varchar, date, timestamp, numeric.
bool ScannableOid(unsigned oid)
{
    switch (oid) {
    case 16: case 19: case 20: case 21: case 23: case 25: case 700: case 701: case 705:
    case 1042: case 1043: case 1082: case 1114: case 1700:
        return true;
    default:
        return false;
    }
}

// A server error as ErrorOf words it: the primary message and the SQLSTATE.
AppError PgError(const PgApi &api, const void *result, const void *conn)
{
    const char *state = result ? api.resultErrorField(result, kPgDiagSqlState) : nullptr;
    const char *primary = result ? api.resultErrorField(result, kPgDiagMessagePrimary) : nullptr;
    QString text = QString::fromUtf8(primary ? primary : api.errorMessage(conn)).simplified();
    if (text.isEmpty())
        text = QStringLiteral("Unknown database error.");
    const QString code = QString::fromLatin1(state ? state : "");
    if (IsSqlState(code))
        return AppError(SqlStateNumber(code), text + QStringLiteral(" (") + code + u')');
    return AppError(-1, text);
}

// "YYYY-MM-DD[ HH:MM:SS]" as PostgreSQL writes a date or a timestamp, in
// the program's stored form; false for anything else.
bool PgDateKey(QByteArrayView t, char key[19])
{
    // The size check comes before the indexing, so t[4] and t[7] are read only for a 10- or
    // 19-byte text. The bytes are copied so that the dashes can become slashes ("YYYY-MM-DD" gives
    // "YYYY/MM/DD") before PlainStoredDateKey reads them.
    if ((t.size() != 10 && t.size() != 19) || t[4] != '-' || t[7] != '-')
        return false;
    char stored[19];
    std::memcpy(stored, t.data(), size_t(t.size()));
    stored[4] = stored[7] = '/';
    return PlainStoredDateKey(QByteArrayView(stored, t.size()), key);
}

// A view of the current single-row libpq result, so that every read uses row 0. The oid and type
// lists are references to PgScanRaw's lists, which are filled after this object is made; setResult
// must point the row at a live result before any read.
class PgRawRow final : public RawRow {
public:
    PgRawRow(const PgApi &api, const QList<unsigned> &oids, const QList<int> &types)
        : m_api(api), m_oids(oids), m_types(types) {}
    void setResult(const void *result) { m_result = result; }

    Kind kind(int col) const override
    {
        // A null is reported before the type is looked at, whatever the column's oid.
        if (m_api.getisnull(m_result, 0, col))
            return Kind::Null;
        switch (m_oids.at(col)) {
        case 20: case 21: case 23:
            return Kind::Integer;
        // A floating or numeric text counts as Real only when it parses whole to a finite double.
        // "NaN", "Infinity" or a numeric beyond double's range gives Other.
        case 700: case 701: case 1700: {
            double v;
            return readReal(col, v) ? Kind::Real : Kind::Other;
        }
        case 19: case 25: case 705: case 1042: case 1043:
            return Kind::Text;
        default:
            return Kind::Other;
        }
    }
    qint64 integer(int col) const override
    {
        // The text is parsed as a 64-bit integer; if it does not parse, 0 is returned.
        const QByteArrayView t = text(col);
        qint64 v = 0;
        std::from_chars(t.data(), t.data() + t.size(), v);
        return v;
    }
    double real(int col) const override
    {
        // Left at 0 when the text does not parse whole to a finite value.
        double v = 0;
        readReal(col, v);
        return v;
    }
    QByteArrayView text(int col) const override
    {
        // Points into libpq's buffer, so the view is valid only until that result is cleared.
        return QByteArrayView(m_api.getvalue(m_result, 0, col), m_api.getlength(m_result, 0, col));
    }
    bool dateKey(int col, char key[19]) const override
    {
        const unsigned oid = m_oids.at(col);
        // Only date and timestamp oids that are not null are tried; the text's own shape then
        // decides.
        return (oid == 1114 || oid == 1082) && !m_api.getisnull(m_result, 0, col) && PgDateKey(text(col), key);
    }
    // The value as Qt's driver reads it (numerics as text, at the high
    // precision the connection asks for), then as a streamed result has it.
    QVariant value(int col) const override
    {
        const int type = m_types.at(col);
        if (m_api.getisnull(m_result, 0, col))
            return Normalize(QVariant(), type);
        const QByteArrayView t = text(col);
        const QString latin = QString::fromLatin1(t);
        QVariant v;
        switch (m_oids.at(col)) {
        // libpq writes a boolean as "t" or "f".
        case 16: v = t == "t"; break;
        case 20: v = latin.toLongLong(); break;
        case 21: case 23: v = latin.toInt(); break;
        case 700: case 701:
            v = t == "NaN" ? qQNaN() : t == "Infinity" ? qInf() : t == "-Infinity" ? -qInf() : latin.toDouble();
            break;
        // PostgreSQL's infinite dates and timestamps become invalid Qt values, not errors.
        case 1082: v = t.startsWith("infinity") || t.startsWith("-infinity") ? QDate() : QDate::fromString(latin, Qt::ISODate); break;
        case 1114:
            v = t.startsWith("infinity") || t.startsWith("-infinity") ? QDateTime() : QDateTime::fromString(latin, Qt::ISODate);
            break;
        // Numerics stay text, as under the connection's high precision; Normalize then converts
        // them when the type code asks for a double.
        case 1700: v = latin; break;
        default: v = QString::fromUtf8(t); break;
        }
        return Normalize(v, type);
    }

private:
    bool readReal(int col, double &v) const
    {
        const QByteArrayView t = text(col);
        const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
        return ec == std::errc() && end == t.data() + t.size() && std::isfinite(v);
    }

    const PgApi &m_api;
    const QList<unsigned> &m_oids;
    const QList<int> &m_types;
    const void *m_result = nullptr;
};

// A typed scan on the libpq connection of Qt's driver: rows one at a time
// in text form. False when libpq cannot be reached, or when a field is of a
// type the scan does not read (the rows are then passed over unvisited).
bool PgScanRaw(const QVariant &handle, const QString &sql, const RawBegin &begin, const RawVisitor &visit)
{
    // Only a handle that Qt reports under libpq's connection type name is used; anything else
    // returns false before any SQL is sent.
    const PgApi &api = Libpq();
    // The driver hands its connection over as a pointer to libpq's struct.
    const char *typeName = handle.typeName();
    if (!api.ok || !handle.isValid() || (qstrcmp(typeName, "PGconn*") != 0 && qstrcmp(typeName, "pg_conn*") != 0))
        return false;
    void *conn = *static_cast<void *const *>(handle.constData());
    if (!conn)
        return false;
    if (!api.sendQuery(conn, sql.toUtf8().constData()))
        throw PgError(api, nullptr, conn);
    // Single-row mode makes each row arrive as its own result with the single-tuple status,
    // followed by one final tuples-ok result.
    api.setSingleRowMode(conn);

    QList<unsigned> oids;
    QList<int> types;
    PgRawRow row(api, oids, types);
    bool begun = false, readable = true;
    std::optional<AppError> serverError;
    std::exception_ptr visitFailure;
    // Every result is taken, whatever happens, so that the connection is
    // free for the next statement.
    while (void *result = api.getResult(conn)) {
        const int status = api.resultStatus(result);
        if (status == kPgSingleTuple && readable && !visitFailure) {
            try {
                if (!begun) {
                    begun = true;
                    QList<FieldInfo> fields;
                    for (int c = 0; c < api.nfields(result); ++c) {
                        const unsigned oid = api.ftype(result, c);
                        readable = readable && ScannableOid(oid);
                        oids.append(oid);
                        types.append(AdoTypeOfPostgres(int(oid), QMetaType::fromType<QString>()));
                        fields.append({QString::fromUtf8(api.fname(result, c)), types.constLast()});
                    }
                    if (readable)
                        begin(fields);
                }
                if (readable) {
                    row.setResult(result);
                    visit(row);
                }
            } catch (...) {
                visitFailure = std::current_exception();
            }
        } else if (status != kPgSingleTuple && status != kPgTuplesOk && status != kPgCommandOk && !serverError) {
            serverError = PgError(api, result, conn);
        }
        api.clear(result);
    }
    if (serverError)
        throw *serverError;
    if (visitFailure)
        std::rethrow_exception(visitFailure);
    return readable;
}

} // namespace

// A later call for the same provider key replaces the earlier driver.
void SetOdbcDriverForProvider(const QString &provider, const QString &driver)
{
    OdbcDrivers().insert(ProviderKey(provider), driver);
}

// Six bits per character, the first character lowest, each being its code minus '0' masked to six
// bits. "42P01" gives 4 + (2<<6) + (32<<12) + (0<<18) + (1<<24) = 16908420. A shorter text adds
// only its own characters.
qint32 SqlStateNumber(const QString &state)
{
    qint32 number = 0;
    for (int i = 0; i < 5 && i < state.size(); ++i)
        number += (qint32((state.at(i).unicode() - u'0')) & 0x3F) << (6 * i);
    return number;
}

// Example: "Provider=MSDASQL.1;Data Source=Sales;User ID=u;Password=p" names no driver but has a
// data source, so it is a DSN connection and becomes "DSN=Sales;UID=u;PWD=p". "Provider=X;Data
// Source=h;Initial Catalog=db", with driver "D" set for X, becomes
// "Driver={D};Server=h;Database=db".
QString OdbcConnectText(const ConnectionString &cs)
{
    const QString providerKey = ProviderKey(cs.provider());
    const bool msdasql = providerKey.isEmpty() || providerKey == QLatin1String("MSDASQL");
    QString driver = cs.value(QStringLiteral("Driver"));
    const bool dsn = cs.contains(QStringLiteral("DSN")) || (msdasql && driver.isEmpty() && !cs.dataSource().isEmpty());
    // The map is read only when the string names neither a driver nor a DSN.
    if (driver.isEmpty() && !dsn)
        driver = OdbcDrivers().value(providerKey);
    if (driver.isEmpty() && !dsn)
        throw AppError(DbErr::ProviderNotFound,
                       QStringLiteral("No ODBC driver is named for provider \"%1\": add Driver={...} to the connection string.")
                           .arg(cs.provider()));

    QList<QPair<QString, QString>> out; // ODBC key, value; a later key replaces an earlier one
    // Keys are compared without regard to case. A repeated key keeps the position it first had and
    // takes the later value.
    auto put = [&out](const QString &key, const QString &value) {
        for (auto &item : out) {
            if (item.first.compare(key, Qt::CaseInsensitive) == 0) {
                item.second = value;
                return;
            }
        }
        out.append({key, value});
    };
    if (!driver.isEmpty())
        put(QStringLiteral("Driver"), driver.startsWith(u'{') ? driver : u'{' + driver + u'}');
    for (const auto &[key, value] : cs.items()) {
        const QString k = key.trimmed();
        auto is = [&k](const char *name) { return k.compare(QLatin1String(name), Qt::CaseInsensitive) == 0; };
        // OLE DB-only keys, and every Jet OLEDB: key, are dropped and never reach the driver.
        if (is("Provider") || is("Driver") || is("Extended Properties") || is("Persist Security Info")
            || is("Connect Timeout") || is("Mode") || k.startsWith(QLatin1String("Jet OLEDB:"), Qt::CaseInsensitive))
            continue;
        if (is("Data Source"))
            put(driver.isEmpty() ? QStringLiteral("DSN")
                                 : (providerKey == QLatin1String("MSDAORA") ? QStringLiteral("DBQ") : QStringLiteral("Server")),
                value);
        else if (is("Host"))
            put(QStringLiteral("Server"), value);
        else if (is("Initial Catalog") || is("Location"))
            put(QStringLiteral("Database"), value);
        else if (is("User ID") || is("User"))
            put(QStringLiteral("UID"), value);
        else if (is("Password"))
            put(QStringLiteral("PWD"), value);
        else
            put(k, value);
    }
    QStringList parts;
    for (const auto &[key, value] : out) {
        // Only the key as put writes it ("DSN") is moved to the front; a differently cased key
        // taken from the string stays in place.
        if (key == QLatin1String("DSN"))
            parts.prepend(key + u'=' + OdbcValue(value)); // the DSN leads
        else
            parts.append(key + u'=' + OdbcValue(value));
    }
    return parts.join(u';');
}

QtSqlBackend::QtSqlBackend(Kind kind) : m_kind(kind), m_name(NextConnectionName()) {}

// Closing also removes the named connection from Qt's registry.
QtSqlBackend::~QtSqlBackend()
{
    close();
}

void QtSqlBackend::open(const ConnectionString &cs, const ConnectionSettings &settings)
{
    const QString driverName = m_kind == Kind::PostgreSQL ? QStringLiteral("QPSQL") : QStringLiteral("QODBC");
    if (!QSqlDatabase::isDriverAvailable(driverName))
        throw AppError(DbErr::ProviderNotFound, QStringLiteral("The database driver %1 of Qt is not installed.").arg(driverName));
    QString odbcText;
    // Only a PostgreSQL connection reads a port. It must be a whole number from 1 to 65535, so
    // "5432x" or "0" throws.
    int port = -1;
    if (m_kind == Kind::Odbc) {
        odbcText = OdbcConnectText(cs);
    } else if (!cs.port().isEmpty()) {
        bool ok = false;
        port = cs.port().toInt(&ok);
        if (!ok || port <= 0 || port > 65535)
            throw AppError(DbErr::InvalidArgument, QStringLiteral("The port \"%1\" is not a port number.").arg(cs.port()));
    }

    m_db = QSqlDatabase::addDatabase(driverName, m_name);
    // Numerics then arrive as exact decimal text, which Normalize and PgRawRow::value expect.
    m_db.setNumericalPrecisionPolicy(QSql::HighPrecision);
    if (m_kind == Kind::PostgreSQL) {
        m_db.setHostName(cs.dataSource());
        if (port > 0)
            m_db.setPort(port);
        m_db.setDatabaseName(cs.database());
        m_db.setUserName(cs.user());
        m_db.setPassword(cs.password());
        if (settings.connectionTimeout > 0)
            m_db.setConnectOptions(QStringLiteral("connect_timeout=%1").arg(settings.connectionTimeout));
    } else {
        // Qt's driver puts "DSN=" before a text that names no driver or server.
        if (odbcText.startsWith(QLatin1String("DSN="), Qt::CaseInsensitive)
            && !odbcText.contains(QLatin1String("DRIVER="), Qt::CaseInsensitive)
            && !odbcText.contains(QLatin1String("SERVER="), Qt::CaseInsensitive))
            odbcText = odbcText.mid(4);
        m_db.setDatabaseName(odbcText);
        if (settings.connectionTimeout > 0)
            m_db.setConnectOptions(QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=%1").arg(settings.connectionTimeout));
    }
    try {
        if (!m_db.open())
            throw ErrorOf(m_db.lastError(), SqlStateNumber(QStringLiteral("08001")));
        // An ODBC connection whose server reports itself as PostgreSQL gets the same session
        // setup, but scanRaw still declines it.
        m_postgres = m_kind == Kind::PostgreSQL || m_db.driver()->dbmsType() == QSqlDriver::PostgreSQL;
        // Stored before the session setup, which applies it as statement_timeout.
        m_commandTimeout = settings.commandTimeout;
        if (m_postgres)
            setupPostgreSQLSession();
    } catch (...) {
        // Any failure, in opening or in the session setup, removes the registered connection, so
        // the backend is closed again.
        close();
        throw;
    }
}

void QtSqlBackend::execSetting(const QString &sql)
{
    // Unlike the optional settings in setupPostgreSQLSession, a failure here throws.
    QSqlQuery q(m_db);
    if (!q.exec(sql))
        throw ErrorOf(q.lastError(), -1);
}

void QtSqlBackend::setupPostgreSQLSession()
{
    // Timestamps written from the workstation's local times must not shift.
    const QString zone = QString::fromLatin1(QTimeZone::systemTimeZoneId());
    // The zone name is set inside a quoted literal only when it matches this pattern; a name with
    // other characters goes straight to the offset form.
    static const QRegularExpression zoneName(QStringLiteral("^[A-Za-z0-9_+\\-/]+$"));
    bool zoneSet = false;
    if (zoneName.match(zone).hasMatch()) {
        QSqlQuery q(m_db);
        zoneSet = q.exec(QStringLiteral("SET TIME ZONE '%1'").arg(zone));
    }
    // Falls back to the UTC offset in effect at this moment, in minutes: 330 gives "+05:30" and
    // -180 gives "-03:00".
    if (!zoneSet) {
        const int offset = QDateTime::currentDateTime().offsetFromUtc() / 60;
        execSetting(QStringLiteral("SET TIME ZONE INTERVAL '%1%2:%3' HOUR TO MINUTE")
                        .arg(offset < 0 ? u'-' : u'+')
                        .arg(qAbs(offset) / 60, 2, 10, QChar(u'0'))
                        .arg(qAbs(offset) % 60, 2, 10, QChar(u'0')));
    }
    // Literals double their quotes only; a backslash must stay a backslash.
    execSetting(QStringLiteral("SET standard_conforming_strings = on"));
    execSetting(QStringLiteral("SET DateStyle = 'ISO, YMD'"));
    // The server adds up a month's movements and deliveries per material:
    // room for those tables in memory instead of batches on its disk, and
    // no compiling of statements that run once (a server without the
    // setting goes on without it).
    QSqlQuery q(m_db);
    // Results are not checked, so a server that rejects either setting still connects.
    q.exec(QStringLiteral("SET work_mem = '64MB'"));
    q.exec(QStringLiteral("SET jit = off"));
    setCommandTimeout(m_commandTimeout);
}

void QtSqlBackend::close()
{
    m_postgres = false;
    if (m_db.isValid()) {
        m_db.close();
        // The copy held here is dropped before removeDatabase, since Qt treats a name whose
        // connection is still held as in use.
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_name);
    }
}

void QtSqlBackend::setCommandTimeout(int seconds)
{
    // Kept even when closed, but open replaces it with the settings' command time-out. Only a
    // PostgreSQL session gets the setting, in milliseconds; the 64-bit product keeps a large count
    // of seconds from overflowing.
    m_commandTimeout = seconds;
    if (m_postgres && m_db.isOpen())
        execSetting(QStringLiteral("SET statement_timeout = %1").arg(qint64(seconds) * 1000));
}

bool QtSqlBackend::scanRaw(const QString &sql, const RawBegin &begin, const RawVisitor &visit)
{
    // Only a QPSQL connection is scanned; false sends the caller elsewhere without running
    // anything.
    if (m_kind != Kind::PostgreSQL || !m_db.isOpen() || sql.trimmed().isEmpty())
        return false;
    return PgScanRaw(m_db.driver()->handle(), sql, begin, visit);
}

StatementResult QtSqlBackend::run(const QString &sql, bool stream)
{
    if (!m_db.isOpen())
        throw AppError(DbErr::ObjectClosed, QStringLiteral("Operation is not allowed when the connection is closed."));
    if (sql.trimmed().isEmpty())
        throw AppError(DbErr::InvalidArgument, QStringLiteral("The statement is empty."));
    // A forward-only query, as every result here is read once in order.
    auto query = std::make_unique<QSqlQuery>(m_db);
    query->setForwardOnly(true);
    if (!query->exec(sql))
        throw ErrorOf(query->lastError(), -1);
    QSqlQuery &q = *query;
    // The reference is taken before any move. A stream hands the query to the rows; otherwise the
    // query is freed when run returns, after the rows are buffered.
    return ResultOf(q, stream ? std::move(query) : nullptr, m_kind == Kind::PostgreSQL, stream);
}

std::unique_ptr<PreparedStatement> QtSqlBackend::prepare(const QString &sql, int paramSize)
{
    if (!m_db.isOpen())
        throw AppError(DbErr::ObjectClosed, QStringLiteral("Operation is not allowed when the connection is closed."));
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    if (!query.prepare(sql))
        throw ErrorOf(query.lastError(), -1);
    // The prepared query moves into the statement object, which then owns it.
    return std::make_unique<QtPrepared>(std::move(query), m_kind == Kind::PostgreSQL, paramSize);
}

void QtSqlBackend::beginTrans()
{
    // A transaction request the driver refuses throws the driver's error.
    if (!m_db.transaction())
        throw ErrorOf(m_db.lastError(), -1);
}

void QtSqlBackend::commitTrans()
{
    if (!m_db.commit())
        throw ErrorOf(m_db.lastError(), -1);
}

void QtSqlBackend::rollbackTrans()
{
    if (!m_db.rollback())
        throw ErrorOf(m_db.lastError(), -1);
}

} // namespace trv
