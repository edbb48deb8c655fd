/*
 * Holds a workbook either as a file's parsed contents or as a list of new sheet names, together
 * with the cell texts set since, and turns it back into file bytes. fromBytes reads the compound
 * file, finds its Workbook stream and parses it into a BookStream, with one empty cell map per
 * sheet. A new workbook has no BookStream until toBytes parses a blank stream built from the
 * names. Readers such as usedRowEnd and cellText lay the set cells over the file's own range and
 * cells. toBytes adds each set text to the shared string table, has the BookStream assemble a
 * stream, and stores it in a copy of the container or in a new one.
 */
#include "base/WholeFile.h"
#include "reports/xls/XlsWorkbook.h"

#include "db/SharedRoutines.h"

#include "base/AppError.h"
#include "reports/xls/Biff.h"
#include "reports/xls/BookStream.h"
#include "reports/xls/CompoundFile.h"
#include "reports/xls/XlsError.h"

#include <QDir>
#include <QFile>
#include <QMap>

#include <algorithm>

namespace trv {

using xls::BookStream;
using xls::CompoundFile;

namespace {

const QString WorkbookStreamName = QStringLiteral("Workbook");

bool ValidSheetName(const QString &name)
{
    if (name.isEmpty() || name.size() > 31 || name.startsWith(u'\'') || name.endsWith(u'\''))
        return false;
    for (QChar c : name) {
        if (QStringLiteral(":\\/?*[]").contains(c) || c.unicode() < 0x20)
            return false;
    }
    return true;
}

} // namespace

struct XlsWorkbook::Impl {
    bool loaded = false;
    QString what; // the file, as messages name it
    CompoundFile container;
    int workbookEntry = -1;
    BookStream book;
    QStringList names; // the sheets of a new workbook
    // Holds one entry per sheet in both modes, so its size is the sheet count. QMap keeps rows and
    // columns sorted, which firstKey and lastKey rely on.
    QList<QMap<int, QMap<int, QString>>> cells; // per sheet: row -> column -> text set

    void checkSheet(int sheet) const
    {
        if (sheet < 0 || sheet >= cells.size())
            throw AppError(XlsErr::NotFound, QStringLiteral("活頁簿沒有第 %1 個工作表。").arg(sheet + 1));
    }
    QString name(int sheet) const
    {
        // Does no range check; public callers run checkSheet first.
        return loaded ? book.sheets().at(sheet).name : names.at(sheet);
    }
};

XlsWorkbook::XlsWorkbook() : d(std::make_unique<Impl>())
{
    d->what = QStringLiteral("新活頁簿");
}

XlsWorkbook::~XlsWorkbook() = default;
XlsWorkbook::XlsWorkbook(XlsWorkbook &&) noexcept = default;
XlsWorkbook &XlsWorkbook::operator=(XlsWorkbook &&) noexcept = default;

XlsWorkbook XlsWorkbook::load(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(XlsErr::CannotOpen,
                       QStringLiteral("無法開啟 %1：%2").arg(QDir::toNativeSeparators(path), file.errorString()));
    return fromBytes(file.readAll(), QDir::toNativeSeparators(path));
}

XlsWorkbook XlsWorkbook::fromBytes(const QByteArray &bytes, const QString &what)
{
    XlsWorkbook wb;
    Impl &d = *wb.d;
    d.loaded = true;
    d.what = what;
    d.container = CompoundFile::read(bytes, what);
    d.workbookEntry = d.container.rootStream(WorkbookStreamName);
    // With no Workbook stream, the error says why: an older Book stream, an EncryptedPackage, or
    // neither.
    if (d.workbookEntry < 0) {
        if (d.container.rootStream(QStringLiteral("Book")) >= 0)
            throw AppError(XlsErr::NotExpectedFormat,
                           QStringLiteral("%1 是 Excel 95 或更早的格式，請先在 Excel 中另存為 Excel 97-2003 活頁簿。").arg(what));
        if (d.container.rootStream(QStringLiteral("EncryptedPackage")) >= 0)
            throw AppError(XlsErr::Encrypted, QStringLiteral("%1 有密碼保護（已加密），無法寫入。").arg(what));
        throw AppError(XlsErr::NotExpectedFormat, QStringLiteral("%1 不是 Excel 97-2003 活頁簿。").arg(what));
    }
    d.book = BookStream::parse(d.container.streamData(d.workbookEntry), what);
    for (qsizetype i = 0; i < d.book.sheets().size(); ++i)
        d.cells.append(QMap<int, QMap<int, QString>>());
    return wb;
}

// Only new workbooks take sheets. Names are compared case-insensitively through sheetIndex, and
// the new index is the count minus one.
int XlsWorkbook::addSheet(const QString &name)
{
    if (d->loaded)
        throw AppError(XlsErr::NotSupported,
                       QStringLiteral("無法在既有的活頁簿 %1 中新增工作表 %2。").arg(d->what, name));
    if (!ValidSheetName(name))
        throw AppError(XlsErr::InvalidName, QStringLiteral("工作表名稱 %1 不合規定（1 到 31 個字，不含 : \\ / ? * [ ]）。").arg(name));
    if (sheetIndex(name) >= 0)
        throw AppError(XlsErr::TableExists, QStringLiteral("工作表 %1 已經存在。").arg(name));
    d->names.append(name);
    d->cells.append(QMap<int, QMap<int, QString>>());
    return static_cast<int>(d->names.size() - 1);
}

int XlsWorkbook::sheetCount() const
{
    return static_cast<int>(d->cells.size());
}

QString XlsWorkbook::sheetName(int sheet) const
{
    d->checkSheet(sheet);
    return d->name(sheet);
}

int XlsWorkbook::sheetIndex(const QString &name) const
{
    for (int i = 0; i < sheetCount(); ++i) {
        // Sheets of a loaded file that are not worksheets are skipped, so their names are never
        // matched.
        if (d->loaded && !d->book.sheets().at(i).worksheet)
            continue;
        if (d->name(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

int XlsWorkbook::usedRowBegin(int sheet) const
{
    d->checkSheet(sheet);
    const auto &set = d->cells.at(sheet);
    // MaxRows stands for "nothing used". A file range of rows 2 to 9 with a set cell at row 12
    // gives 2, and an empty sheet gives 0.
    int begin = set.isEmpty() ? xls::MaxRows : set.firstKey();
    if (d->loaded && d->book.sheets().at(sheet).usedRowEnd > 0)
        begin = std::min(begin, d->book.sheets().at(sheet).usedRowBegin);
    return begin == xls::MaxRows ? 0 : begin;
}

int XlsWorkbook::usedRowEnd(int sheet) const
{
    d->checkSheet(sheet);
    const auto &set = d->cells.at(sheet);
    // One past the last used row: a file usedRowEnd of 10 and set cells up to row 14 give 15.
    int end = set.isEmpty() ? 0 : set.lastKey() + 1;
    if (d->loaded)
        end = std::max(end, d->book.sheets().at(sheet).usedRowEnd);
    return end;
}

int XlsWorkbook::usedColumnEnd(int sheet) const
{
    d->checkSheet(sheet);
    int end = d->loaded ? d->book.sheets().at(sheet).usedColumnEnd : 0;
    // Rows in cells are never empty, because setCell erases a row once it is emptied, so lastKey
    // is valid here.
    for (const auto &row : d->cells.at(sheet))
        end = std::max(end, row.lastKey() + 1);
    return end;
}

QString XlsWorkbook::cellText(int sheet, int row, int column) const
{
    d->checkSheet(sheet);
    const auto &set = d->cells.at(sheet);
    auto it = set.constFind(row);
    // A text set here wins over the file's own cell.
    if (it != set.constEnd() && it->contains(column))
        return it->value(column);
    return d->loaded ? d->book.cellText(sheet, row, column) : QString();
}

void XlsWorkbook::setCell(int sheet, int row, int column, const QString &text)
{
    d->checkSheet(sheet);
    const QString name = d->name(sheet);
    if (d->loaded && !d->book.sheets().at(sheet).worksheet)
        throw AppError(XlsErr::NotSupported, QStringLiteral("%1 不是工作表，無法寫入儲存格。").arg(name));
    if (row < 0 || row >= xls::MaxRows)
        throw AppError(XlsErr::SheetFull, QStringLiteral("工作表 %1 已滿，最多只能有 65,536 列。").arg(name));
    if (column < 0 || column >= xls::MaxColumns)
        throw AppError(XlsErr::SheetFull, QStringLiteral("工作表 %1 最多只能有 256 欄。").arg(name));
    if (text.size() > xls::MaxCellText)
        throw AppError(XlsErr::FieldTooSmall,
                       QStringLiteral("儲存格的文字有 %1 個字元，超過一格能放的 32,767 個。").arg(text.size()));
    // Loaded sheets take writes only at or below usedRowEnd, so the file's existing cells are
    // never overwritten.
    if (d->loaded && row < d->book.sheets().at(sheet).usedRowEnd)
        throw AppError(XlsErr::NotSupported,
                       QStringLiteral("工作表 %1 只能在已用範圍（到第 %2 列）之下加入資料。")
                           .arg(name)
                           .arg(d->book.sheets().at(sheet).usedRowEnd));
    auto &set = d->cells[sheet];
    // An empty text removes any cell set here and drops a row left empty, so "" leaves the cell
    // blank.
    if (text.isEmpty()) {
        auto it = set.find(row);
        if (it != set.end()) {
            it->remove(column);
            if (it->isEmpty())
                set.erase(it);
        }
        return;
    }
    set[row][column] = text;
}

QByteArray XlsWorkbook::toBytes() const
{
    if (sheetCount() == 0)
        throw AppError(XlsErr::NotSupported, QStringLiteral("活頁簿至少要有一個工作表。"));
    // The blank stream is parsed only for a new workbook. newBook lives through the function, so
    // the reference stays valid either way.
    const BookStream newBook = d->loaded ? BookStream() : BookStream::parse(BookStream::blank(d->names), d->what);
    const BookStream &book = d->loaded ? d->book : newBook;

    // Starts from the existing table. add reuses a plain string with equal text and counts one
    // more reference for each cell.
    xls::SharedStrings strings = book.strings();
    QHash<int, xls::AddedCells> added;
    for (int s = 0; s < sheetCount(); ++s) {
        const auto &set = d->cells.at(s);
        if (set.isEmpty())
            continue;
        xls::AddedCells &cells = added[s];
        for (auto row = set.constBegin(); row != set.constEnd(); ++row) {
            for (auto col = row->constBegin(); col != row->constEnd(); ++col)
                cells[row.key()][col.key()] = strings.add(col.value());
        }
    }
    const QByteArray stream = book.assemble(strings, added);
    if (!d->loaded)
        return CompoundFile::withStream(WorkbookStreamName, stream).write();
    // The container is copied so that toBytes stays const and leaves the loaded state untouched,
    // which lets save run again.
    CompoundFile container = d->container;
    container.setStreamData(d->workbookEntry, stream);
    return container.write();
}

void XlsWorkbook::save(const QString &path) const
{
    const QByteArray bytes = toBytes();
    try {
        WriteWholeFile(path, bytes);
    } catch (const AppError &failure) {
        // A write failure is rethrown as CannotOpen with the same description.
        throw AppError(XlsErr::CannotOpen, failure.description());
    }
}

// Loads the file, writes each list as one row below the used range starting at column 0, and saves
// to the same path. Empty texts leave cells blank.
void AppendToSample(const QString &path, const QString &sheetName, const QList<QStringList> &rows)
{
    XlsWorkbook wb = XlsWorkbook::load(path);
    const int sheet = wb.sheetIndex(sheetName);
    if (sheet < 0)
        throw AppError(XlsErr::NotFound,
                       QStringLiteral("活頁簿 %1 沒有工作表 %2。").arg(QDir::toNativeSeparators(path), sheetName));
    int row = wb.usedRowEnd(sheet);
    for (const QStringList &texts : rows) {
        for (int k = 0; k < texts.size(); ++k)
            wb.setCell(sheet, row, k, texts.at(k));
        ++row;
    }
    wb.save(path);
}

} // namespace trv
