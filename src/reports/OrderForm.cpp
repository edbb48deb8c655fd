#include "reports/OrderForm.h"

#include "config/Globals.h"
#include "db/Connection.h"
#include "db/Dialect.h"
#include "db/Literals.h"
#include "log/ErrorLog.h"
#include "reports/PrintDoc.h"
#include "base/NumberForm.h"

namespace trv {

int OrderFormColumns(const PrintDoc &vsp)
{
    // A narrow page (a receipt printer's) keeps one column; so does a page
    // whose two columns are too narrow for the table, where the right-hand
    // table would be drawn over the left-hand one.
    if (vsp.pageWidth() <= kOrderTwoColumnsFrom)
        return 1;
    const int column = (vsp.pageWidth() - vsp.marginLeft() - vsp.marginRight() - vsp.columnSpacing()) / 2;
    return column >= kOrderTableWidth ? 2 : 1;
}

void WriteOrderForm(PrintDoc &vsp, Connection &conn, const QString &storeCode, const QString &pvSCDate)
{
    const QString sep = QStringLiteral("#;");
    gSQL = QStringLiteral(" SELECT  *  ") + QStringLiteral(" FROM MATRPT ") + QStringLiteral(" Where SCDate = ")
        + QuotDate(pvSCDate) + QStringLiteral("   And StoreID =  ") + QuotStr(storeCode)
        + QStringLiteral("   AND SCFlag = 'D' ") + QStringLiteral("  Order By RNo ");
    Recordset rs = conn.execute(gSQL);

    vsp.startDoc();
    if (OrderFormColumns(vsp) == 2)
        vsp.setColumns(2);
    vsp.setFontSize(11);
    vsp.setFontBold(false);
    vsp.setTextAlign(TextAlign::CenterBottom);
    AddHeadingRow(vsp, kOrderFormat, kOrderHeading);
    for (; !rs.eof(); rs.moveNext()) {
        const QString row = CellText(FieldText(rs, QStringLiteral("MatName")), sep) + u'#'
            + PlainNum(FieldNum(rs, QStringLiteral("SCQty"))) + u'#' + PlainNum(FieldNum(rs, QStringLiteral("SOQty")))
            + u';';
        AddBodyRow(vsp, kOrderFormat, kOrderHeading, row);
    }
    rs.close();
    vsp.setFontSize(10);
    vsp.setColumns(1);
    vsp.endDoc();
}

} // namespace trv
