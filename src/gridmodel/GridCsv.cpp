/*
 * Turns a grid's data area into CSV: fixed rows and fixed columns are skipped, each remaining row
 * becomes a list of cell texts, and CsvBytes encodes them; SaveGridCsv writes those bytes with
 * WriteWholeFile.
 */
#include "gridmodel/GridCsv.h"

#include "gridmodel/FlexGridModel.h"
#include "base/AppError.h"
#include "base/Csv.h"
#include "base/WholeFile.h"

#include <QDir>

namespace trv {

QByteArray GridCsvBytes(const FlexGridModel &grid)
{
    QList<QStringList> rows;
    // A grid with only fixed rows yields an empty list of rows.
    rows.reserve(grid.rows() - grid.fixedRows());
    for (int r = grid.fixedRows(); r < grid.rows(); ++r) {
        QStringList cells;
        for (int c = grid.fixedCols(); c < grid.cols(); ++c)
            cells << grid.textMatrix(r, c);
        rows << cells;
    }
    return CsvBytes(rows);
}

void SaveGridCsv(const FlexGridModel &grid, const QString &path)
{
    WriteWholeFile(path, GridCsvBytes(grid));
}

} // namespace trv
