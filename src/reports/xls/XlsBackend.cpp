/*
 * Runs the workbook connection's statements against an in-memory XlsWorkbook and writes the file
 * back when the connection closes. open reads the connection string, then either loads the
 * existing file or starts an empty workbook, and resets the per-connection state. run parses each
 * statement with ParseWorkbookStatement and passes it to createTable or insert; both set cells
 * through the workbook and set m_changed. m_created and m_nextRow are keyed by sheet index: they
 * let inserts find the column names of sheets made on this connection and place each row below the
 * earlier ones. close saves only when m_changed is set, and prepared statements and transactions
 * always throw.
 */
#include "reports/xls/XlsBackend.h"

#include "base/AppError.h"
#include "reports/xls/XlsError.h"
#include "reports/xls/XlsStatement.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace trv {
namespace {

// These are the limits of an Excel 97-2003 sheet. insert checks against them before it writes
// anything.
constexpr int MaxRows = 65536;
constexpr int MaxColumns = 256;
constexpr int MaxCellText = 32767;

// Removes one trailing "$", so "Data$" and "Data" name the same sheet, and "Data$$" becomes
// "Data$".
QString SheetName(const QString &table)
{
    return table.endsWith(u'$') ? table.chopped(1) : table;
}

// Being [[noreturn]] lets prepare end without a return statement after calling this.
[[noreturn]] void NotSupported(const QString &what)
{
    throw AppError(XlsErr::NotSupported, QStringLiteral("活頁簿連線不支援%1。").arg(what));
}

} // namespace

XlsBackend::XlsBackend() = default;

XlsBackend::~XlsBackend() = default;

void XlsBackend::open(const ConnectionString &cs, const ConnectionSettings &)
{
    // Splitting a missing value still yields one empty item, so first() is always valid and the
    // format check below then refuses it.
    const QStringList properties = cs.value(QStringLiteral("Extended Properties")).split(u';');
    if (properties.first().trimmed().compare(QLatin1String("Excel 8.0"), Qt::CaseInsensitive) != 0)
        throw AppError(XlsErr::NotSupported,
                       QStringLiteral("活頁簿連線只寫 Excel 8.0（Excel 97-2003）格式，不支援 %1。").arg(properties.first()));
    // Every HDR= item is read and the last one wins; only "NO" (case ignored) turns the header row
    // off, so "Excel 8.0; HDR=no" sets header to false.
    bool header = true;
    for (const QString &p : properties) {
        const QString item = p.trimmed();
        if (item.startsWith(QLatin1String("HDR="), Qt::CaseInsensitive))
            header = item.mid(4).trimmed().compare(QLatin1String("NO"), Qt::CaseInsensitive) != 0;
    }

    const QString path = cs.dataSource();
    if (path.isEmpty())
        throw AppError(XlsErr::NotAPath, QStringLiteral("連線字串沒有指定活頁簿檔案（Data Source）。"));
    const QFileInfo info(path);
    std::optional<XlsWorkbook> book;
    // An existing file is loaded before the write check, so a damaged or encrypted file reports
    // its format error even when it is read-only.
    if (info.exists()) {
        if (info.isDir())
            throw AppError(XlsErr::CannotOpen,
                           QStringLiteral("%1 是資料夾，不是活頁簿檔案。").arg(QDir::toNativeSeparators(path)));
        book = XlsWorkbook::load(path);
        if (!info.isWritable())
            throw AppError(XlsErr::CannotOpen,
                           QStringLiteral("無法寫入 %1（唯讀或沒有權限）。").arg(QDir::toNativeSeparators(path)));
    } else {
        // For a file that does not exist yet, only its folder has to exist and be writable. The
        // workbook starts empty and is first written by close.
        const QFileInfo folder(info.absolutePath());
        if (!folder.isDir())
            throw AppError(XlsErr::NotAPath,
                           QStringLiteral("資料夾 %1 不存在。").arg(QDir::toNativeSeparators(info.absolutePath())));
        if (!folder.isWritable())
            throw AppError(XlsErr::CannotOpen,
                           QStringLiteral("無法在資料夾 %1 建立檔案（沒有權限）。")
                               .arg(QDir::toNativeSeparators(info.absolutePath())));
        book.emplace();
    }
    // The fields are assigned only after every check has passed, so an open that throws leaves the
    // earlier state as it was.
    m_path = path;
    m_header = header;
    m_book = std::move(book);
    m_changed = false;
    m_created.clear();
    m_nextRow.clear();
}

void XlsBackend::close()
{
    if (!m_book)
        return;
    // m_book is emptied before saving, so a save that throws still leaves the connection closed,
    // and a second close does nothing.
    std::optional<XlsWorkbook> book = std::move(m_book);
    m_book.reset();
    if (m_changed) {
        m_changed = false;
        book->save(m_path);
    }
}

// The stream flag is ignored. CREATE TABLE reports 0 rows affected, and INSERT reports 1.
StatementResult XlsBackend::run(const QString &sql, bool)
{
    if (!m_book)
        throw AppError(XlsErr::NotSupported, QStringLiteral("活頁簿連線已關閉。"));
    const WorkbookStatement st = ParseWorkbookStatement(sql);
    StatementResult result;
    if (st.kind == WorkbookStatement::Kind::CreateTable)
        result.rowsAffected = createTable(st.table, st.columns);
    else
        result.rowsAffected = insert(st.table, st.columns, st.values);
    return result;
}

// Goes through XlsWorkbook::sheetIndex, which matches names case-insensitively and never finds the
// non-worksheet sheets of a loaded file.
int XlsBackend::sheetOf(const QString &table) const
{
    const int sheet = m_book->sheetIndex(SheetName(table));
    if (sheet < 0)
        throw AppError(XlsErr::NotFound,
                       QStringLiteral("活頁簿 %1 沒有工作表 %2。").arg(QDir::toNativeSeparators(m_path), SheetName(table)));
    return sheet;
}

int XlsBackend::columnOf(int sheet, const QString &name) const
{
    // With HDR=NO, F1 to F256 (case ignored) map to columns 0 to 255, so "f12" gives 11. "F0",
    // "F01" and "F257" are refused by the pattern or the bound.
    if (!m_header) {
        static const QRegularExpression re(QStringLiteral("^F([1-9][0-9]{0,2})$"),
                                           QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch m = re.match(name);
        if (m.hasMatch() && m.captured(1).toInt() <= MaxColumns)
            return m.captured(1).toInt() - 1;
        throw AppError(XlsErr::UnknownField,
                       QStringLiteral("工作表 %1 沒有欄位 %2；沒有標題列時欄位是 F1、F2……")
                           .arg(m_book->sheetName(sheet), name));
    }
    // Sheets created on this connection take their names from m_created. The first
    // case-insensitive match wins.
    if (m_created.contains(sheet)) {
        const QStringList &columns = m_created[sheet];
        for (int k = 0; k < columns.size(); ++k) {
            if (columns[k].compare(name, Qt::CaseInsensitive) == 0)
                return k;
        }
    } else {
        // Other sheets take their names from the first used row, so a loaded sheet whose data
        // starts at row 3 is named by row 3. An empty sheet gives row 0 and no columns, which ends
        // in UnknownField.
        const int headerRow = m_book->usedRowBegin(sheet);
        for (int k = 0; k < m_book->usedColumnEnd(sheet); ++k) {
            if (m_book->cellText(sheet, headerRow, k).compare(name, Qt::CaseInsensitive) == 0)
                return k;
        }
    }
    throw AppError(XlsErr::UnknownField,
                   QStringLiteral("工作表 %1 的標題列沒有欄位 %2。").arg(m_book->sheetName(sheet), name));
}

qint64 XlsBackend::createTable(const QString &table, const QStringList &columns)
{
    const QString name = SheetName(table);
    if (m_book->sheetIndex(name) >= 0)
        throw AppError(XlsErr::TableExists, QStringLiteral("工作表 %1 已經存在。").arg(name));
    if (columns.size() > MaxColumns)
        throw AppError(XlsErr::SheetFull, QStringLiteral("工作表 %1 最多只能有 256 欄。").arg(name));
    for (int k = 0; k < columns.size(); ++k) {
        const auto same = [&](const QString &c) { return c.compare(columns[k], Qt::CaseInsensitive) == 0; };
        // A name may have at most 64 characters. count_if finds case-insensitive duplicates, so
        // "Name" and "NAME" are refused together.
        if (columns[k].size() > 64 || std::count_if(columns.begin(), columns.end(), same) > 1)
            throw AppError(XlsErr::BadFieldDefinition,
                           QStringLiteral("欄位名稱 %1 重複或太長。").arg(columns[k]));
    }
    // addSheet refuses a workbook loaded from a file, so CREATE TABLE succeeds only when the file
    // did not exist at open.
    const int sheet = m_book->addSheet(name);
    for (int k = 0; k < columns.size(); ++k)
        m_book->setCell(sheet, 0, k, columns[k]);
    m_created.insert(sheet, columns);
    // Points the first INSERT at row 1, just below the names written to row 0.
    m_nextRow.insert(sheet, 1);
    m_changed = true;
    return 0;
}

qint64 XlsBackend::insert(const QString &table, const QStringList &columns,
                          const QList<std::optional<QString>> &values)
{
    const int sheet = sheetOf(table);
    QList<int> targets;
    if (!columns.isEmpty()) {
        if (columns.size() != values.size())
            throw AppError(XlsErr::ValueCount, QStringLiteral("INSERT INTO 的欄位有 %1 個，值卻有 %2 個。")
                                                   .arg(columns.size())
                                                   .arg(values.size()));
        // Duplicates are judged by the resolved index, so "F1" and "f1" clash under HDR=NO.
        for (const QString &c : columns) {
            const int k = columnOf(sheet, c);
            if (targets.contains(k))
                throw AppError(XlsErr::BadStatement, QStringLiteral("INSERT INTO 的欄位 %1 重複。").arg(c));
            targets.append(k);
        }
    } else {
        // The value count is checked only against sheets created here. For other sheets, values
        // simply fill columns 0, 1, … in order.
        if (m_created.contains(sheet) && m_created[sheet].size() != values.size())
            throw AppError(XlsErr::ValueCount, QStringLiteral("工作表 %1 有 %2 個欄位，值卻有 %3 個。")
                                                   .arg(m_book->sheetName(sheet))
                                                   .arg(m_created[sheet].size())
                                                   .arg(values.size()));
        if (values.size() > MaxColumns)
            throw AppError(XlsErr::SheetFull,
                           QStringLiteral("工作表 %1 最多只能有 256 欄。").arg(m_book->sheetName(sheet)));
        for (int k = 0; k < values.size(); ++k)
            targets.append(k);
    }

    // NULL values write no cell, so usedRowEnd can stay put after an insert. For example, after a
    // header row and one all-NULL insert, usedRowEnd is 1 but m_nextRow is 2, so the next row
    // still moves down to row 2.
    const int row = std::max(m_nextRow.value(sheet, 0), m_book->usedRowEnd(sheet));
    if (row >= MaxRows)
        throw AppError(XlsErr::SheetFull,
                       QStringLiteral("工作表 %1 已滿，最多只能有 65,536 列。").arg(m_book->sheetName(sheet)));
    // Every value is checked before any is written, so a refused row leaves nothing behind.
    for (const auto &v : values) {
        if (v && v->size() > MaxCellText)
            throw AppError(XlsErr::FieldTooSmall,
                           QStringLiteral("儲存格的文字有 %1 個字元，超過一格能放的 32,767 個。").arg(v->size()));
    }
    // A NULL value leaves its cell untouched, and setCell treats an empty text as clearing the
    // cell.
    for (int i = 0; i < values.size(); ++i) {
        if (values[i])
            m_book->setCell(sheet, row, targets[i], *values[i]);
    }
    m_nextRow.insert(sheet, row + 1);
    m_changed = true;
    // Reports one row even when every value was NULL.
    return 1;
}

std::unique_ptr<PreparedStatement> XlsBackend::prepare(const QString &, int)
{
    NotSupported(QStringLiteral("預先準備的敘述"));
}

void XlsBackend::setCommandTimeout(int)
{
    // Statements work in memory; there is nothing to time out.
}

void XlsBackend::beginTrans()
{
    NotSupported(QStringLiteral("交易"));
}

void XlsBackend::commitTrans()
{
    NotSupported(QStringLiteral("交易"));
}

void XlsBackend::rollbackTrans()
{
    NotSupported(QStringLiteral("交易"));
}

// Gives the registry a factory that makes a fresh XlsBackend for each connection.
void RegisterXlsWorkbookBackend()
{
    RegisterWorkbookBackend([] { return std::make_unique<XlsBackend>(); });
}

} // namespace trv
