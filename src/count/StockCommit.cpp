/*
 * Turns the data rows of a count grid into count records and writes them into MATRPT for one count
 * date, replacing the rows already stored for that date (and for one material type when one is
 * given). StoreCount does the whole replacement in one transaction. On PostgreSQL it first takes
 * an advisory lock on the date. Then come the delete and the inserts, row by row or in batches: a
 * prepared statement with bound values on SQLite, one unnest statement per batch on PostgreSQL. An
 * optional callback runs before the commit, and any failure rolls back and rethrows. Each inserted
 * record gets its RNo back; SaveMATRPT wraps this for the window and reports errors instead of
 * throwing.
 */
#include "count/StockCommit.h"

#include "db/Connection.h"
#include "db/ActivityLog.h"
#include "db/Dialect.h"
#include "db/Literals.h"
#include "gridmodel/FlexGridModel.h"
#include "base/UserSeam.h"
#include "base/AppError.h"
#include "log/ErrorLog.h"
#include "base/NumberForm.h"
#include "count/StockCount.h"
#include "suite/Params.h"

#include <QHash>
#include <algorithm>
#include <optional>
#include <type_traits>

namespace trv {
namespace {

// True when a cell holds the plain form of its number already: a decimal of
// at most fifteen digits without superfluous zeros reads and writes back
// unchanged. Most cells of a count are such; they go into the statement as
// they are.
bool IsPlainNumText(const QString &t)
{
    const qsizetype n = t.size();
    qsizetype i = 0;
    // An optional leading minus is skipped before the digits are checked.
    const bool negative = n > 0 && t.at(0) == u'-';
    if (negative)
        ++i;
    const auto digit = [&](qsizetype k) { return k < n && t.at(k) >= u'0' && t.at(k) <= u'9'; };
    if (!digit(i))
        return false;
    // A whole part that starts with 0 must be that single zero: "007" is refused, "0.5" goes on.
    const bool zeroWhole = t.at(i) == u'0';
    int digits = 0;
    if (zeroWhole) {
        ++i;
        ++digits;
        if (digit(i))
            return false;
    } else {
        while (digit(i)) {
            ++i;
            ++digits;
        }
    }
    // Without a fraction the text is plain unless it is "-0" (which would write back without its
    // sign) or has more than fifteen digits.
    if (i == n)
        return !(negative && zeroWhole) && digits <= 15;
    // A dot must be followed by a digit, so "12." is refused.
    if (t.at(i) != u'.' || !digit(i + 1))
        return false;
    ++i;
    while (digit(i)) {
        ++i;
        ++digits;
    }
    // The last digit must not be zero ("1.50" is refused, "1.05" is plain). `digits` counts whole
    // and fraction digits together, so "123456789012.345" (15) passes and one more digit fails.
    return i == n && t.at(n - 1) != u'0' && digits <= 15;
}

// A cell read as a number, in plain form.
QString Num(const QString &cell)
{
    // Only text that fails the check goes through ReadNum and PlainNum; plain text is returned as
    // it is, without a round trip.
    return IsPlainNumText(cell) ? cell : PlainNum(ReadNum(cell));
}

// The literals of one row's values in the insert's column order, FileDate
// left out; dates become literals through `date`.
template <class DateLiteral>
void RowLiterals(const CountRecord &r, DateLiteral &&date, QList<QString> &out)
{
    // Cleared first so that callers can reuse one list for every row.
    out.clear();
    out.append(QuotStr(r.StoreID));
    out.append(date(r.SCDate));
    out.append(QuotStr(r.SCFlag));
    out.append(date(r.BBDate));
    out.append(QuotStr(r.MatName));
    // The order here, after the five leading values, must match InsertColumns and kTypes. That
    // gives 5 + 9 + 1 = 15 literals, which is kValueColumns.
    for (const QString *cell : {&r.BBQty, &r.InQty, &r.SInQty, &r.SOutQty, &r.ScrapQty, &r.SaleQty, &r.SOQty,
                                &r.AdjustQty, &r.SCQty})
        out.append(Num(*cell));
    out.append(QuotStr(r.Remark));
}

// The values part of one insert; dates become literals through `date`.
template <class DateLiteral>
QString ValuesText(const CountRecord &r, DateLiteral &&date)
{
    QList<QString> literals;
    RowLiterals(r, date, literals);
    // Each literal is followed by ", ". Then gDBNow fills FileDate, and ") " closes the list that
    // InsertHead opens.
    QString out;
    out.reserve(200 + r.MatName.size() + r.Remark.size());
    for (const QString &literal : literals) {
        out += literal;
        out += QLatin1StringView(", ");
    }
    out += gDBNow;
    out += QLatin1StringView(") ");
    return out;
}

// What a literal stands for: a null text for NULL, a quoted text without
// its quotes, a number as written. False for any other form.
bool LiteralValueText(const QString &literal, QString &value)
{
    // NULL maps to a null QString, which InsertArrays writes as an unquoted NULL element.
    if (literal == QLatin1String("NULL")) {
        value = QString();
        return true;
    }
    if (literal.size() >= 2 && literal.front() == u'\'' && literal.back() == u'\'') {
        // The surrounding quotes are cut and doubled quotes undone, so 'a''b' yields a'b.
        value = literal.mid(1, literal.size() - 2);
        value.replace(QStringLiteral("''"), QStringLiteral("'"));
        // Forced to an empty, non-null text so that a quoted empty literal never reads as NULL.
        if (value.isNull())
            value = QStringLiteral("");
        return true;
    }
    // A number: an optional minus, digits and perhaps a fraction.
    qsizetype i = literal.startsWith(u'-') ? 1 : 0;
    const qsizetype digitsFrom = i;
    while (i < literal.size() && literal.at(i).unicode() >= u'0' && literal.at(i).unicode() <= u'9')
        ++i;
    // At least one digit is needed; a lone "-" is refused.
    if (i == digitsFrom)
        return false;
    if (i < literal.size() && literal.at(i) == u'.') {
        const qsizetype fractionFrom = ++i;
        while (i < literal.size() && literal.at(i).unicode() >= u'0' && literal.at(i).unicode() <= u'9')
            ++i;
        // A dot needs a digit after it, so "5." is refused.
        if (i == fractionFrom)
            return false;
    }
    // Anything left over refuses the literal, and RowValues then throws.
    if (i != literal.size())
        return false;
    value = literal;
    return true;
}

// The columns an insert of a count row fills, FileDate last.
QString InsertColumns()
{
    // The column order here is the order RowLiterals and kTypes follow; FileDate is last and is
    // always filled by gDBNow.
    return QStringLiteral("INSERT INTO MATRPT ( ") + QStringLiteral(" StoreID, ") + QStringLiteral(" SCDate, ")
        + QStringLiteral(" SCFlag, ") + QStringLiteral(" BBDate, ") + QStringLiteral(" MatName, ")
        + QStringLiteral(" BBQty, ") + QStringLiteral(" InQty, ") + QStringLiteral(" SInQty, ")
        + QStringLiteral(" SOutQty, ") + QStringLiteral(" ScrapQty, ") + QStringLiteral(" SaleQty, ")
        + QStringLiteral(" SOQty, ") + QStringLiteral(" AdjustQty, ") + QStringLiteral(" SCQty, ")
        + QStringLiteral(" Remark, ") + QStringLiteral(" FileDate ") + QStringLiteral(" ) ");
}

// Must equal the number of literals RowLiterals produces and the size of kTypes.
constexpr int kValueColumns = 15;  // the columns before FileDate

QString InsertHead()
{
    return InsertColumns() + QStringLiteral("VALUES ( ");
}

template <class Grid>
std::vector<CountRecord> RecordsT(const Grid &g, const QString &countDate)
{
    std::vector<CountRecord> out;
    // Rows from fixedRows() to rows()-1 are data rows; with none, the max keeps the reserve at
    // zero and the result is empty.
    const int first = g.fixedRows();
    const int last = g.rows() - 1;
    out.reserve(std::max(0, last - first + 1));
    for (int r = first; r <= last; ++r) {
        CountRecord rec;
        rec.StoreID = kStoreCode;
        rec.SCDate = countDate;
        rec.SCFlag = QStringLiteral("D");
        // A reloaded count holds the opening date in display form, which in
        // the ROC form only the display routines read back.
        rec.BBDate = g.textMatrix(r, CountCol::BBDate);
        // The text is converted only when it is no date yet and DBDateSave gives something;
        // otherwise it is kept as the grid holds it.
        if (!IsDate(rec.BBDate) && !DBDateSave(rec.BBDate).isEmpty())
            rec.BBDate = DBDateSave(rec.BBDate);
        rec.MatName = g.textMatrix(r, CountCol::MatName);
        rec.BBQty = g.textMatrix(r, CountCol::BBQty);
        rec.InQty = g.textMatrix(r, CountCol::InQty);
        rec.SInQty = g.textMatrix(r, CountCol::SInQty);
        rec.SOutQty = g.textMatrix(r, CountCol::SOutQty);
        rec.ScrapQty = g.textMatrix(r, CountCol::ScrapQty);
        rec.SaleQty = g.textMatrix(r, CountCol::SaleQty);
        rec.SOQty = g.textMatrix(r, CountCol::SOQty);
        rec.AdjustQty = g.textMatrix(r, CountCol::AdjustQty);
        rec.SCQty = g.textMatrix(r, CountCol::SCQty);
        rec.Remark = g.textMatrix(r, CountCol::Remark);
        out.push_back(std::move(rec));
    }
    return out;
}

// Commits of the same count date wait for each other, so that two
// workstations never leave their rows mixed; the wait is bounded.
void LockCountDate(Connection &conn, const QString &countDate)
{
    // On SQLite the delete takes the database's write lock, which does the same.
    if (!conn.isPostgreSQL())
        return;
    // countDate has already passed IsDate in StoreCount, so the optional is dereferenced without a
    // check.
    const QDate d = ToDate(countDate)->date();
    // year*10000 + month*100 + day gives each calendar day its own lock key.
    const int key = d.year() * 10000 + d.month() * 100 + d.day();
    // SET LOCAL lasts until the transaction ends; the wait is at least one second even when the
    // setting is zero or negative.
    conn.execute(QStringLiteral("SET LOCAL lock_timeout = '%1s'").arg(std::max(1, gCountLockWaitSeconds)));
    // A transaction-level advisory lock is released at commit or rollback. A wait longer than
    // lock_timeout makes the statement fail instead of blocking.
    conn.execute(QStringLiteral("SELECT 1 AS Locked FROM pg_advisory_xact_lock(518, %1)").arg(key));
}

// Date literals of a count: one count date and mostly one opening date.
class DateLiterals {
public:
    // Each distinct date text is quoted once. The returned reference is copied by RowLiterals
    // before the next lookup can insert into the hash.
    const QString &operator()(const QString &text)
    {
        auto it = m_dates.constFind(text);
        if (it == m_dates.cend())
            it = m_dates.insert(text, QuotDate(text));
        return *it;
    }

private:
    QHash<QString, QString> m_dates;
};

// The values of one row as texts for a row statement or an array.
void RowValues(const CountRecord &r, DateLiterals &dates, QList<QString> &literals, QList<QString> &values)
{
    // The SQL literals are built and then turned back into plain values, so the bound and array
    // paths write what the literal path would.
    RowLiterals(r, dates, literals);
    values.resize(literals.size());
    for (qsizetype i = 0; i < literals.size(); ++i) {
        if (!LiteralValueText(literals.at(i), values[i]))
            throw AppError(ErrNo::InvalidCall, QStringLiteral("The value %1 of %2 cannot be bound.").arg(literals.at(i), r.MatName));
    }
}

// Inserts rows one by one through a prepared statement with bound values
// (SQLite: no statement text to parse per row).
class BoundInserter {
public:
    explicit BoundInserter(PreparedRows statement) : m_statement(std::move(statement)) {}
    void insert(std::vector<CountRecord> &records, int from, int count)
    {
        for (int i = from; i < from + count; ++i) {
            RowValues(records[i], m_dates, m_literals, m_values);
            // The statement runs once per row, and the id it returns becomes the record's RNo.
            records[i].RNo = m_statement.execute(m_values);
        }
    }

private:
    PreparedRows m_statement;
    DateLiterals m_dates;
    // These lists are kept across rows so that each row reuses their storage.
    QList<QString> m_literals, m_values;
};

// One statement per batch that unnests an array per column (PostgreSQL:
// the server parses a few long constants instead of thousands of rows).
// Each element is read by the column type's own input routine, as the
// literal would be.
void InsertArrays(Connection &conn, std::vector<CountRecord> &records, int from, int count, DateLiterals &dates)
{
    // One element type per column, in InsertColumns order: text for store, flag, name and remark,
    // timestamp for the two dates, numeric for the nine quantities.
    static const char *const kTypes[kValueColumns] = {"text",    "timestamp", "text",    "timestamp", "text",
                                                      "numeric", "numeric",   "numeric", "numeric",   "numeric",
                                                      "numeric", "numeric",   "numeric", "numeric",   "text"};
    // Each column gets its own array literal, opened here and closed after the last row.
    QList<QString> arrays(kValueColumns, QStringLiteral("{"));
    QList<QString> literals, values;
    for (int i = 0; i < count; ++i) {
        RowValues(records[from + i], dates, literals, values);
        for (int c = 0; c < kValueColumns; ++c) {
            QString &a = arrays[c];
            if (i > 0)
                a += u',';
            const QString &v = values.at(c);
            if (v.isNull()) {
                a += QLatin1StringView("NULL");
                continue;
            }
            a += u'"';
            for (const QChar ch : v) {
                if (ch == u'"' || ch == u'\\')
                    a += u'\\';
                a += ch;
            }
            a += u'"';
        }
    }
    // Selects c0 to c14 plus gDBNow for FileDate. The arrays are unnested side by side, so row i
    // of t takes element i of every array.
    QString sql = InsertColumns() + QStringLiteral("SELECT ");
    for (int c = 0; c < kValueColumns; ++c)
        sql += QStringLiteral("c%1, ").arg(c);
    sql += gDBNow + QStringLiteral(" FROM unnest(");
    for (int c = 0; c < kValueColumns; ++c) {
        QString &a = arrays[c];
        a += u'}';
        // The finished array goes into an SQL string literal, so its single quotes are doubled
        // after the array escaping.
        a.replace(u'\'', QStringLiteral("''"));
        sql += (c > 0 ? QStringLiteral(", '") : QStringLiteral("'")) + a + QStringLiteral("'::")
            + QLatin1StringView(kTypes[c]) + QStringLiteral("[]");
    }
    sql += QStringLiteral(") AS t(");
    for (int c = 0; c < kValueColumns; ++c)
        sql += (c > 0 ? QStringLiteral(", c%1") : QStringLiteral("c%1")).arg(c);
    sql += QStringLiteral(") RETURNING RNo");
    Recordset rs = conn.execute(sql);
    std::vector<qint64> ids;
    ids.reserve(count);
    while (!rs.eof()) {
        ids.push_back(rs.value(0).toLongLong());
        rs.moveNext();
    }
    rs.close();
    // RETURNING must give one id per array row. Any other count throws, and StoreCount then rolls
    // back.
    if (int(ids.size()) != count)
        throw AppError(ErrNo::InvalidCall, QStringLiteral("%1 rows were inserted instead of %2.").arg(ids.size()).arg(count));
    // Rows are numbered as the function gives them, in array order.
    std::sort(ids.begin(), ids.end());
    for (int i = 0; i < count; ++i)
        records[from + i].RNo = ids[i];
}

bool SaveT(const FlexGridModel &g, const QString &countDate, const QString &matType, Connection &conn, SaveMode mode,
           const Progress &afterRows, const CountCommitNote *note)
{
    // A count date that is no date returns false without any message.
    if (!IsDate(countDate))
        return false;
    try {
        std::vector<CountRecord> records = RecordsT(g, countDate);
        // StoreCount sets this to the first record of the failing insert; it stays -1 when the
        // lock, delete or commit fails.
        int failed = -1;
        try {
            const auto afterEach = [&](int done) {
                if (afterRows)
                    afterRows(done);
            };
            if (note)
                CommitCount(conn, records, countDate, matType, *note, mode, &failed, afterEach);
            else
                StoreCount(conn, records, countDate, matType, mode, &failed, afterEach);
        } catch (...) {
            // The logged routine name tells apart a failed insert and a failure elsewhere in the
            // commit.
            ErrMsg(failed >= 0 ? QStringLiteral("ADD_MATRPT") : QStringLiteral("SaveMATRPT"));
            MsgBox(QStringLiteral("無法存檔"), MsgButtons::OK, MsgIcon::Critical);
            return false;
        }
        return true;
    } catch (...) {
        ErrMsg(QStringLiteral("SaveMATRPT"));
        return false;
    }
}

} // namespace

std::vector<CountRecord> CountRecords(const FlexGridModel &grid, const QString &countDate)
{
    return RecordsT(grid, countDate);
}

QString MatRptInsertValues(const CountRecord &r)
{
    // Every call quotes its dates afresh; the DateLiterals cache is used only inside StoreCount.
    return ValuesText(r, [](const QString &text) { return QuotDate(text); });
}

QString MatRptInsertSQL(const CountRecord &record)
{
    return InsertHead() + MatRptInsertValues(record);
}

QString MatRptDeleteSQL(const QString &countDate, const QString &matType)
{
    // With no material type, every row of the date for this store is deleted.
    if (matType.isEmpty())
        return QStringLiteral("DELETE FROM MATRPT") + QStringLiteral(" WHERE SCDate = ") + QuotDate(countDate)
            + QStringLiteral("   And StoreID = ") + QuotStr(kStoreCode);
    // With a type, only rows whose MatName appears in Matlist under that MatType are deleted.
    return QStringLiteral("delete FROM MatRpt ") + QStringLiteral(" Where RNo in (")
        + QStringLiteral(" Select r.RNo From MATRPT r inner Join Matlist m") + QStringLiteral("   On r.MatName = m.MatName")
        + QStringLiteral(" Where r.SCDate = ") + QuotDate(countDate) + QStringLiteral("   And r.StoreID = ")
        + QuotStr(kStoreCode) + QStringLiteral("   and m.MatType = ") + QuotStr(matType) + QStringLiteral("  ) ");
}

void InsertMatRpt(Connection &conn, CountRecord &record)
{
    conn.execute(MatRptInsertSQL(record));
    // The new row's id is read with gNewRNoSQL right after the insert on the same connection; no
    // row at all throws.
    Recordset rs = conn.execute(gNewRNoSQL);
    if (rs.eof())
        throw AppError(ErrNo::InvalidCall, QStringLiteral("The identity query returned no row."));
    record.RNo = qint64(NumOf(rs.value(0)));
    rs.close();
}

bool ADD_MATRPT(CountRecord &record, Connection &conn)
{
    // Reports the error and returns false instead of throwing.
    try {
        InsertMatRpt(conn, record);
        return true;
    } catch (...) {
        ErrMsg(QStringLiteral("ADD_MATRPT"));
        return false;
    }
}

void StoreCount(Connection &conn, std::vector<CountRecord> &records, const QString &countDate,
                const QString &matType, SaveMode mode, int *failedRecord, const std::function<void(int)> &afterRows,
                const std::function<void(Connection &)> &sameTransaction)
{
    if (failedRecord)
        *failedRecord = -1;
    // Checked before the transaction begins, so a bad date never opens one.
    if (!IsDate(countDate))
        throw AppError(ErrNo::TypeMismatch, QStringLiteral("Type mismatch: the count date \"%1\" is not a date").arg(countDate));
    // Batched mode is used only on SQLite and PostgreSQL; other engines insert row by row even
    // when Batched is asked for.
    const bool batched = mode == SaveMode::Batched && (conn.engine() == Engine::SQLite || conn.isPostgreSQL());
    conn.beginTrans();
    try {
        // The lock comes before the delete, so a second commit of the same date waits until this
        // one ends.
        LockCountDate(conn, countDate);
        conn.execute(MatRptDeleteSQL(countDate, matType));
        std::optional<BoundInserter> bound;
        // The statement is prepared once per call and then reused for every batch.
        if (batched && conn.engine() == Engine::SQLite) {
            QString sql = InsertHead();
            for (int c = 0; c < kValueColumns; ++c)
                sql += QStringLiteral("?, ");
            bound.emplace(conn.prepareRows(sql + gDBNow + QStringLiteral(") ")));
        }
        DateLiterals dates;
        const int n = int(records.size());
        for (int i = 0; i < n;) {
            // Batches hold kMatRptBatchRows records, with the last one holding whatever is left;
            // unbatched, each step is one row.
            const int step = batched ? std::min(kMatRptBatchRows, n - i) : 1;
            try {
                if (bound)
                    bound->insert(records, i, step);
                else if (batched)
                    InsertArrays(conn, records, i, step, dates);
                else
                    InsertMatRpt(conn, records[i]);
            } catch (...) {
                // For a batch this is the index of the batch's first record, not of the row that
                // failed.
                if (failedRecord)
                    *failedRecord = i;
                throw;
            }
            i += step;
            // afterRows gets the number of records written so far, e.g. kMatRptBatchRows, then
            // twice that, then n.
            if (afterRows)
                afterRows(i);
        }
        // Runs after every insert and before the commit, so its writes commit or roll back
        // together with the rows.
        if (sameTransaction)
            sameTransaction(conn);
        conn.commitTrans();
    } catch (...) {
        // Rolls back whatever the transaction did, then rethrows the original error to the caller.
        conn.rollbackQuietly();
        throw;
    }
}

void CommitCount(Connection &conn, std::vector<CountRecord> &records, const QString &countDate,
                 const QString &matType, const CountCommitNote &note, SaveMode mode, int *failedRecord,
                 const std::function<void(int)> &afterRows)
{
    // Within the same transaction, the count date is stored as the SCDate parameter and an
    // activity-log entry is written, so both land only when the rows do.
    StoreCount(conn, records, countDate, matType, mode, failedRecord, afterRows, [&](Connection &c) {
        StoreParamValue(c, QStringLiteral("SCDate"), countDate);
        InsertAPLog(c, note.progID, QStringLiteral("庫存結算"), QStringLiteral("結算日期") + countDate, note.logRemark);
    });
}

bool SaveMATRPT(const FlexGridModel &grid, const QString &countDate, const QString &matType, Connection &conn,
                SaveMode mode, const Progress &afterRows, const CountCommitNote *note)
{
    // A null note commits through StoreCount alone, without the parameter or the log entry.
    return SaveT(grid, countDate, matType, conn, mode, afterRows, note);
}

} // namespace trv
