#pragma once

#include "db/Backend.h"
#include "reports/xls/XlsWorkbook.h"

#include <QHash>
#include <optional>

namespace trv {

// The engine behind a connection string with "Extended Properties=Excel 8.0":
// the workbook named by "Data Source" opened as a database. It takes the
// statements the spreadsheet export runs (see WorkbookStatement): CREATE
// TABLE adds a worksheet whose first row holds the column names, INSERT INTO
// writes one row below the sheet's used range. With "HDR=NO" the columns are
// F1, F2, ... (the sheet's columns A, B, ...); otherwise they are named by
// the sheet's first row. An existing file keeps everything it holds. The
// file is written when the connection closes, and only when a statement
// changed it.
class XlsBackend final : public Backend {
public:
    XlsBackend();
    ~XlsBackend() override;

    void open(const ConnectionString &cs, const ConnectionSettings &settings) override;
    void close() override;
    StatementResult run(const QString &sql, bool stream) override;
    std::unique_ptr<PreparedStatement> prepare(const QString &sql, int paramSize) override;
    void setCommandTimeout(int seconds) override;
    void beginTrans() override;
    void commitTrans() override;
    void rollbackTrans() override;

private:
    int sheetOf(const QString &table) const;
    int columnOf(int sheet, const QString &name) const;
    qint64 createTable(const QString &table, const QStringList &columns);
    qint64 insert(const QString &table, const QStringList &columns, const QList<std::optional<QString>> &values);

    QString m_path;
    bool m_header = true; // the first row names the columns (HDR=YES)
    std::optional<XlsWorkbook> m_book;
    bool m_changed = false;
    QHash<int, QStringList> m_created; // columns of the sheets created on this connection
    QHash<int, int> m_nextRow;         // where the next INSERT goes, per sheet
};

// Lets Connection open "Extended Properties=Excel 8.0" strings through
// XlsBackend (see RegisterWorkbookBackend).
void RegisterXlsWorkbookBackend();

} // namespace trv
