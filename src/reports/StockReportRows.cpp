/*
 * Reads stock-count fields from a recordset, makes text fit in one table cell, adds shaded heading
 * and body rows to a document, and picks the connection a report reads. Each helper works on its
 * own arguments; none shares state with the others.
 */
#include "reports/StockReportRows.h"

#include "db/Connection.h"
#include "db/Recordset.h"
#include "base/AppError.h"
#include "reports/PrintDoc.h"
#include "base/NumberForm.h"


namespace trv {
double FieldNum(const Recordset &rs, const QString &name)
{
    const int i = rs.fieldIndex(name);
    if (i < 0)
        return 0;
    const QVariant v = rs.value(i);
    if (v.isNull())
        return 0;
    // Text values go through ReadNum; other types are converted directly, and only when that
    // conversion fails is their text given to ReadNum.
    switch (v.typeId()) {
    case QMetaType::QString:
    case QMetaType::QByteArray:
        return ReadNum(v.toString());
    default: {
        bool ok = false;
        const double d = v.toDouble(&ok);
        return ok ? d : ReadNum(v.toString());
    }
    }
}

QString FieldText(const Recordset &rs, const QString &name)
{
    const int i = rs.fieldIndex(name);
    if (i < 0)
        return {};
    const QVariant v = rs.value(i);
    return v.isNull() ? QString() : v.toString();
}

QString CellText(const QString &text, const QString &tableSep)
{
    QString out = text;
    for (const QChar sep : tableSep) {
        if (!out.contains(sep))
            continue;
        // The full-width forms of the ASCII signs sit 0xFEE0 above them.
        const QChar wide = (sep.unicode() > 0x20 && sep.unicode() < 0x7F) ? QChar(sep.unicode() + 0xFEE0) : QChar(u' ');
        out.replace(sep, wide);
    }
    return out;
}

void AddHeadingRow(PrintDoc &vsp, const QString &format, const QString &heading)
{
    vsp.addTable(format, QString(), heading, QColor(), kShadeYellow, false);
}

void AddBodyRow(PrintDoc &vsp, const QString &format, const QString &heading, const QString &row)
{
    vsp.addTable(format, heading, row, kShadeYellow, QColor(), true);
}

Connection &ReportConnection(Connection *conn)
{
    // A connection that is given but closed raises the error; it does not fall back to gConn.
    Connection *c = conn ? conn : gConn.get();
    if (!c || !c->isOpen())
        throw AppError(ErrNo::ObjectRequired, QStringLiteral("資料庫沒有連線"));
    return *c;
}

} // namespace trv
