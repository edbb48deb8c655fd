/*
 * Builds the blind count sheet in three steps. ReadMatTypes maps material names to categories,
 * BlindSheetRows uses that map to group the count grid's rows, and WriteBlindSheet prints the
 * groups. WriteBlindSheet expects each category's rows next to each other, which is how
 * BlindSheetRows returns them.
 */
#include "reports/BlindSheet.h"

#include "count/StockCount.h"
#include "db/Connection.h"
#include "gridmodel/FlexGridModel.h"
#include "reports/PrintDoc.h"
#include "reports/StockReportRows.h"

#include <QStringList>

namespace trv {
namespace {

// The same separator is set on the document and passed to CellText for every cell written.
const QString kTableSep = QStringLiteral("#;");

} // namespace

QHash<QString, QString> ReadMatTypes(Connection &conn)
{
    QHash<QString, QString> types;
    Recordset rs = conn.execute(QStringLiteral("SELECT MatName, MatType FROM MATLIST"));
    for (; !rs.eof(); rs.moveNext()) {
        const QVariant name = rs.value(0);
        // Null names are skipped, and a name seen before keeps its first row's type.
        if (name.isNull() || types.contains(name.toString()))
            continue;
        const QVariant type = rs.value(1);
        // A null type gives the empty category, the same as for a name that MATLIST does not list.
        types.insert(name.toString(), type.isNull() ? QString() : type.toString().trimmed());
    }
    rs.close();
    return types;
}

QList<BlindSheetRow> BlindSheetRows(const FlexGridModel &grid, const QHash<QString, QString> &categories)
{
    QList<QString> order;                         // categories in order of first appearance
    QHash<QString, QList<BlindSheetRow>> groups;  // category -> rows in grid order
    // Starts below the fixed heading rows; rows whose name is blank or only spaces are left out.
    for (int r = grid.fixedRows(); r < grid.rows(); ++r) {
        BlindSheetRow row;
        row.matNo = grid.textMatrix(r, CountCol::MatNo);
        row.matName = grid.textMatrix(r, CountCol::MatName);
        if (row.matName.trimmed().isEmpty())
            continue;
        // For an unlisted name value() returns an empty string. Example: grid rows A (X), B (Y), C
        // (X) give the order X, Y and the rows A, C, B.
        row.category = categories.value(row.matName);
        auto it = groups.find(row.category);
        if (it == groups.end()) {
            order << row.category;
            it = groups.insert(row.category, {});
        }
        it->append(row);
    }
    QList<BlindSheetRow> rows;
    // The grid's row count is an upper bound on the rows kept.
    rows.reserve(grid.rows());
    for (const QString &c : order)
        rows << groups.value(c);
    return rows;
}

void WriteBlindSheet(PrintDoc &vsp, const QList<BlindSheetRow> &rows, const QString &pvBBDate,
                     const QString &pvSCDate)
{
    vsp.startDoc();
    vsp.setTableSep(kTableSep);
    vsp.setCurrentY(vsp.currentY() + 200);
    vsp.setTextAlign(TextAlign::LeftTop);
    vsp.paragraph(QStringLiteral("  盤點期間: ") + pvBBDate + QStringLiteral(" - ") + pvSCDate
                  + QStringLiteral("    共 %1 項").arg(rows.size()));

    QString cells;
    // i moves forward only in the inner loop that writes one category's rows.
    for (qsizetype i = 0; i < rows.size();) {
        const QString category = rows.at(i).category;
        // end stops at the first row of the next category: with categories X, X, Y, i = 0 gives
        // end = 2, then i = 2 gives end = 3.
        qsizetype end = i;
        while (end < rows.size() && rows.at(end).category == category)
            ++end;
        vsp.setFontSize(10);
        vsp.setFontBold(true);
        vsp.setTextAlign(TextAlign::LeftTop);
        vsp.paragraph(QString());
        vsp.paragraph(QStringLiteral("類別: ") + (category.isEmpty() ? QStringLiteral("(未分類)") : category)
                      + QStringLiteral("  (%1 項)").arg(end - i));
        vsp.setFontBold(false);
        // A row tall enough to write a quantity by hand.
        vsp.setFontSize(11);
        vsp.setTextAlign(TextAlign::CenterMiddle);
        AddHeadingRow(vsp, kBlindSheetFormat, kBlindSheetHeading);
        for (; i < end; ++i) {
            const BlindSheetRow &row = rows.at(i);
            // The two blank cells after the category leave the quantity and remark columns empty
            // for writing by hand.
            cells = CellText(row.matNo, kTableSep) + u'#' + CellText(row.matName, kTableSep) + u'#'
                + CellText(row.category, kTableSep) + QStringLiteral("# # ;");
            AddBodyRow(vsp, kBlindSheetFormat, kBlindSheetHeading, cells);
        }
    }

    vsp.setFontSize(10);
    vsp.setTextAlign(TextAlign::LeftTop);
    vsp.paragraph(QString());
    // The signature line comes after the last category's table, just before the document ends.
    vsp.paragraph(QStringLiteral("  盤點人: ____________    複核人: ____________    盤點日期: ____________"));
    vsp.endDoc();
}

} // namespace trv
