#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace trv {

// A statement the workbook connection takes: the two the spreadsheet export
// runs, in Jet's SQL.
//   CREATE TABLE [sheet] ([name] varchar, ...)
//   INSERT INTO [sheet] [([name], ...)] VALUES ('text', ...)
// Names may stand in brackets or back quotes or bare; a sheet may be named
// with its trailing "$". Texts are in single quotes (a doubled quote stands
// for one) or double quotes; NULL and plain numbers are taken too.
struct WorkbookStatement {
    enum class Kind { CreateTable, Insert };
    Kind kind = Kind::Insert;
    QString table;       // without brackets; a trailing "$" kept
    QStringList columns; // CREATE TABLE: the new columns; INSERT: the column list, if any
    QStringList types;   // CREATE TABLE: each column's type as written
    QList<std::optional<QString>> values; // INSERT: each value; nullopt for NULL
};

// Reads one statement (an ending ";" allowed). Throws AppError
// (XlsErr::BadStatement, or XlsErr::BadFieldDefinition for a column type
// that is not a text type) with a message quoting the statement.
WorkbookStatement ParseWorkbookStatement(const QString &sql);

} // namespace trv
