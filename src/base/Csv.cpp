/*
 * Writes rows as CSV text, quoting only the fields that need it, and encodes that text in code
 * page 950. ParseCsv reads CSV back into rows with a small state machine that tracks whether it is
 * inside quotes.
 */
#include "base/Csv.h"

#include "base/Cp950.h"

namespace trv {

QString CsvField(const QString &cell)
{
    if (!cell.contains(u',') && !cell.contains(u'"') && !cell.contains(u'\r') && !cell.contains(u'\n'))
        return cell;
    QString quoted = cell;
    quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

QString CsvText(const QList<QStringList> &rows)
{
    QString text;
    for (const QStringList &cells : rows) {
        for (qsizetype c = 0; c < cells.size(); ++c) {
            if (c > 0)
                text += u',';
            text += CsvField(cells.at(c));
        }
        text += QStringLiteral("\r\n");
    }
    return text;
}

QByteArray CsvBytes(const QList<QStringList> &rows)
{
    return EncodeCp950(CsvText(rows));
}

QList<QStringList> ParseCsv(const QString &text)
{
    QList<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == u'"') {
                // Inside quotes, "" is one literal quote. A lone quote closes the quoting, but
                // later characters still append, so a"b"c reads as abc.
                if (i + 1 < text.size() && text.at(i + 1) == u'"') {
                    field += u'"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field += c;
            }
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u',') {
            row << field;
            field.clear();
        } else if (c == u'\n' || c == u'\r') {
            // CR LF counts as one line break, so a Windows line end gives one row, not an extra
            // blank one.
            if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
                ++i;
            row << field;
            field.clear();
            rows << row;
            row.clear();
        } else {
            field += c;
        }
    }
    // After a final line break both are empty, so no extra row is added, and empty text gives no
    // rows.
    if (!field.isEmpty() || !row.isEmpty()) {
        row << field;
        rows << row;
    }
    return rows;
}

} // namespace trv
