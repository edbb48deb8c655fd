#pragma once

#include <QHash>
#include <QList>
#include <QString>

namespace trv {

class Connection;
class FlexGridModel;
class PrintDoc;

// The blind count sheet (盲盤表): the list the counters carry through the
// warehouse, with material number, name and category, an empty ruled
// column for the counted quantity and a remark column, and nothing of the
// book: no stock, no movements, so the book figure cannot bias the count.

// Title and program id on its page head.
inline const QString kBlindSheetTitle = QStringLiteral("盲盤表");
inline const QString kBlindSheetProgID = QStringLiteral("QM4471");
// The table: format and heading in the table text format.
inline const QString kBlindSheetFormat = QStringLiteral("<1100#<3000#<1000#^1500#<2400;");
inline const QString kBlindSheetHeading = QStringLiteral("料號#物料名稱#類別#盤點數量#備註;");

struct BlindSheetRow {
    QString matNo;
    QString matName;
    QString category;
};

// The category (MATLIST.MatType) of every material by name; the first row
// the table gives for a name listed twice. Throws AppError.
QHash<QString, QString> ReadMatTypes(Connection &conn);

// The data rows of a count grid (number and name as the grid holds them)
// with their categories, grouped by category: the groups in the order their
// first row stands in the grid, each group's rows in grid order. A material
// that MATLIST does not list has the empty category.
QList<BlindSheetRow> BlindSheetRows(const FlexGridModel &grid, const QHash<QString, QString> &categories);

// Writes the blind sheet into a document, from its start to its end: the
// count period, then per category its name and count over a table whose
// heading repeats on every page, and a line for the counters' signatures.
// Dates as they are to be printed. Throws AppError.
void WriteBlindSheet(PrintDoc &vsp, const QList<BlindSheetRow> &rows, const QString &pvBBDate,
                     const QString &pvSCDate);

} // namespace trv
