/*
 * Writes a grid model's non-fixed cells to a file as comma-separated text. GridCsvBytes walks the
 * rows and then the columns from the first non-fixed one, separates the cells with commas, ends
 * each row with CR LF and encodes the text with EncodeCp950. SaveGridCsv writes those bytes whole
 * and throws AppError when the write fails.
 */
#include "dialogs/GridCsv.h"

#include "db/SharedRoutines.h"

#include "dialogs/FlexGridModel.h"
#include "log/AppError.h"
#include "log/Cp950.h"

#include <QDir>

namespace trv {

QString CsvField(const QString &cell)
{
    // A cell without a comma, quote, CR or LF is written as it stands. Otherwise its quotes are
    // doubled and the whole cell is wrapped in quotes, so a"b,c becomes "a""b,c".
    if (!cell.contains(u',') && !cell.contains(u'"') && !cell.contains(u'\r') && !cell.contains(u'\n'))
        return cell;
    QString quoted = cell;
    quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

QByteArray GridCsvBytes(const FlexGridModel &grid)
{
    QString text;
    for (int r = grid.fixedRows(); r < grid.rows(); ++r) {
        for (int c = grid.fixedCols(); c < grid.cols(); ++c) {
            if (c > grid.fixedCols())
                text += u',';
            text += CsvField(grid.textMatrix(r, c));
        }
        text += QStringLiteral("\r\n");
    }
    return EncodeCp950(text);
}

void SaveGridCsv(const FlexGridModel &grid, const QString &path)
{
    const QByteArray bytes = GridCsvBytes(grid);
    QString error;
    if (!SaveWholeFile(path, bytes, &error))
        throw AppError(ErrNo::PathFileAccess, QStringLiteral("Cannot write: ") + QDir::toNativeSeparators(path)
                                                  + QStringLiteral(" (") + error + u')');
}

} // namespace trv
