/*
 * Fills a FlexGridModel from one query result, and any failure is logged and answered with false
 * rather than thrown.
 */
#include "count/basADOFG.h"

#include "db/AdoTypes.h"
#include "db/Connection.h"
#include "db/Literals.h"
#include "gridmodel/FlexGridModel.h"
#include "base/AppError.h"
#include "log/ErrorLog.h"
#include "count/StockCount.h"

namespace trv {

bool LoadFG(FlexGridModel &grid, const QString &pvSQL, bool append, Connection *conn)
{
    bool result = false;
    Recordset rs;
    // Whatever happens, the result is closed.
    const auto finish = [&] {
        if (rs.isOpen())
            rs.close();
    };
    try {
        Connection *c = conn ? conn : gConn.get();
        if (!c)
            throw AppError(ErrNo::ObjectRequired, QStringLiteral("Object required"));
        rs = c->execute(pvSQL);
        // Without append, the grid is cut back to its fixed header rows before eof is checked. An
        // empty result therefore leaves only the header rows and answers false.
        if (!append)
            grid.setRows(grid.fixedRows());
        if (rs.eof()) {
            finish();
            return false;
        }
        const int n = rs.fieldCount();
        grid.setCols(n);
        QList<bool> asDate;
        for (int i = 0; i < n; ++i) {
            const int type = rs.fieldType(i);
            const QString name = rs.fieldName(i).toUpper();
            // The FILEDATE and UPDDATE fields are matched after toUpper, so letter case does not
            // matter, and they keep their raw ValueText even when date-typed.
            asDate.append((type == AdoType::Date || type == AdoType::DBDate || type == AdoType::DBTimeStamp)
                          && name != QLatin1String("FILEDATE") && name != QLatin1String("UPDDATE"));
        }
        while (!rs.eof()) {
            // Each record adds one row after the last one, which is how append places new rows
            // below the present ones.
            const int r = grid.rows();
            grid.setRows(r + 1);
            for (int i = 0; i < n; ++i) {
                const QVariant v = rs.value(i);
                grid.setTextMatrix(r, i, asDate.at(i) ? DBDateDisp(v) : ValueText(v));
            }
            grid.setRowData(r, 9);
            rs.moveNext();
        }
        result = true;
        finish();
    } catch (...) {
        ErrMsg(QStringLiteral("LoadFG") + QStringLiteral("\r\n") + QStringLiteral("pvSQL:") + pvSQL);
        // The result is already false here, and this close is guarded because closing a failed
        // recordset may throw again.
        try {
            finish();
        } catch (...) {
        }
    }
    return result;
}

} // namespace trv
