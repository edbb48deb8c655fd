#pragma once

#include <QByteArray>
#include <QString>

namespace trv {

class FlexGridModel;

// The cells of a grid's non-fixed rows and columns as comma-separated text:
// one line per row ending in CR LF, in code page 950. A cell holding a comma,
// a double quote or a line break is written in double quotes with inner
// quotes doubled, so the columns stay aligned in a spreadsheet.
QByteArray GridCsvBytes(const FlexGridModel &grid);

// Writes those bytes to a file, replacing it; the old file stays intact when
// the write fails. Raises AppError when the file cannot be written.
void SaveGridCsv(const FlexGridModel &grid, const QString &path);

} // namespace trv
