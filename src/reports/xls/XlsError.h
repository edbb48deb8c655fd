#pragma once

#include <QtGlobal>

namespace trv {

// Error numbers of the workbook writer. They are the numbers the Jet engine
// gives the same conditions, so the error log reads alike for every engine.
namespace XlsErr {
constexpr qint32 TableExists = 3010;       // a sheet of that name exists already
constexpr qint32 NotFound = 3011;          // no sheet of that name
constexpr qint32 Encrypted = 3031;         // the workbook is protected by a password
constexpr qint32 NotAPath = 3044;          // the folder of the file does not exist
constexpr qint32 CannotOpen = 3051;        // the file cannot be read or written
constexpr qint32 InvalidName = 3125;       // not a valid sheet name
constexpr qint32 UnknownField = 3127;      // a column name the sheet does not have
constexpr qint32 BadStatement = 3129;      // a statement the workbook does not take
constexpr qint32 FieldTooSmall = 3163;     // a text longer than a cell holds
constexpr qint32 NotSupported = 3251;      // an operation the workbook does not offer
constexpr qint32 NotExpectedFormat = 3274; // not an Excel 97-2003 workbook, or damaged
constexpr qint32 BadFieldDefinition = 3292;
constexpr qint32 ValueCount = 3346;        // values and columns differ in number
constexpr qint32 SheetFull = 3434;         // past the last row or column of a sheet
} // namespace XlsErr

} // namespace trv
