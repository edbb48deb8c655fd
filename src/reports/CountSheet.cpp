#include "reports/CountSheet.h"

#include "config/SettingsStore.h"
#include "config/Globals.h"
#include "db/Connection.h"
#include "db/Dialect.h"
#include "db/Literals.h"
#include "log/ErrorLog.h"
#include "reports/PrintDoc.h"
#include "base/NumberForm.h"

#include <QHash>
#include <QStringList>

namespace trv {
namespace {

const QString kTableSep = QStringLiteral("#;");

// The rows of one stored count, in row-number order.
QString CountRowsSql(const QString &storeCode, const QString &pvSCDate)
{
    return QStringLiteral(" SELECT  *  ") + QStringLiteral(" FROM MATRPT ") + QStringLiteral(" Where SCDate = ")
        + QuotDate(pvSCDate) + QStringLiteral("   And StoreID = ") + QuotStr(storeCode)
        + QStringLiteral("   AND SCFlag = 'D' ") + QStringLiteral("  Order By RNo ");
}

// The rows of one stored count whose material belongs to one category.
QString CategoryRowsSql(const QString &storeCode, const QString &matType, const QString &pvSCDate)
{
    return QStringLiteral(" SELECT r.*  ") + QStringLiteral(" FROM MATRPT r left Join Matlist m")
        + QStringLiteral("   On r.MatName = m.MatName") + QStringLiteral(" Where r.SCDate = ") + QuotDate(pvSCDate)
        + QStringLiteral("   and m.MatType = ") + QuotStr(matType) + QStringLiteral("   And r.StoreID = ")
        + QuotStr(storeCode) + QStringLiteral("  Order By r.RNo ");
}

struct ListEntry {
    QString matNo;
    double matPrice = 0;
};

// The material master's number and list price of a material name; a name
// that is not listed has no number and a list price of 0. The first names
// are looked up one statement each; a long count then reads the master once
// (its first row per name, in row order), so that a sheet of thousands of
// rows does not wait on thousands of round trips to the server. A name the
// master read does not hold exactly (a server that compares names without
// regard to case, say) is still asked with its own statement.
class MatListLookup {
public:
    explicit MatListLookup(Connection &conn) : m_conn(conn) {}

    ListEntry find(const QString &matName)
    {
        const QString literal = QuotStr(matName);
        if (!m_masterRead && m_asked >= kSingleLookups)
            readMaster();
        if (m_masterRead) {
            // The name as the statement would send it: trimmed, quotes single.
            const QString sent = literal.mid(1, literal.size() - 2).replace(QStringLiteral("''"), QStringLiteral("'"));
            auto it = m_master.constFind(sent);
            if (it != m_master.constEnd())
                return *it;
        }
        auto it = m_answers.constFind(literal);
        if (it != m_answers.constEnd())
            return *it;
        ++m_asked;
        ListEntry e;
        Recordset rs = m_conn.execute(QStringLiteral("Select * from matlist where matname = ") + literal);
        if (!rs.eof()) {
            e.matNo = FieldText(rs, QStringLiteral("MatNo"));
            e.matPrice = FieldNum(rs, QStringLiteral("MatPrice"));
        }
        rs.close();
        m_answers.insert(literal, e);
        return e;
    }

private:
    static constexpr int kSingleLookups = 64;

    void readMaster()
    {
        m_masterRead = true;
        // The material master's documented columns only; the rows come as the
        // table holds them, so a name listed twice answers as a look-up by
        // name would (the first row the table gives).
        Recordset rs = m_conn.execute(QStringLiteral("Select MatName, MatNo, MatPrice from matlist"));
        for (; !rs.eof(); rs.moveNext()) {
            const QVariant name = rs.value(0);
            if (name.isNull() || m_master.contains(name.toString()))
                continue;
            m_master.insert(name.toString(), ListEntry{FieldText(rs, QStringLiteral("MatNo")),
                                                       FieldNum(rs, QStringLiteral("MatPrice"))});
        }
        rs.close();
    }

    Connection &m_conn;
    int m_asked = 0;
    bool m_masterRead = false;
    QHash<QString, ListEntry> m_master;
    QHash<QString, ListEntry> m_answers;
};

void MoveDown(PrintDoc &vsp, int twips)
{
    vsp.setCurrentY(vsp.currentY() + twips);
}

} // namespace

QString ReceiptPrinterName()
{
    return GetSetting(QStringLiteral("QM5"), QStringLiteral("KP"), QStringLiteral("CPrinter"));
}

bool IsIdleRow(double scQty, double saleQty)
{
    return scQty == 0 && saleQty == 0;
}

double WriteCountSheet(PrintDoc &vsp, Connection &conn, const StockReportRequest &req, const QString &pvSCDate,
                       const QString &pvBBDate)
{
    gSQL = req.matType.isEmpty() ? CountRowsSql(req.storeCode, pvSCDate)
                                 : CategoryRowsSql(req.storeCode, req.matType, pvSCDate);
    Recordset rs = conn.execute(gSQL);

    vsp.startDoc();
    MoveDown(vsp, 200);
    vsp.setTextAlign(TextAlign::LeftTop);
    vsp.paragraph(QStringLiteral("  盤點期間: ") + pvBBDate + QStringLiteral(" - ") + pvSCDate);

    vsp.setFontSize(8);
    vsp.setTextAlign(TextAlign::CenterBottom);
    AddHeadingRow(vsp, kSheetFormat, kSheetHeading);

    MatListLookup matList(conn);
    double stockValue = 0;
    QStringList cells;
    for (; !rs.eof(); rs.moveNext()) {
        const double scQty = FieldNum(rs, QStringLiteral("SCQty"));
        const double saleQty = FieldNum(rs, QStringLiteral("SaleQty"));
        if (req.skipIdleMat && IsIdleRow(scQty, saleQty))
            continue;
        const QString matName = FieldText(rs, QStringLiteral("MatName"));
        const ListEntry listed = matList.find(matName);
        double price = FieldNum(rs, QStringLiteral("Price"));
        if (price == 0)
            price = listed.matPrice;
        stockValue += scQty * price;

        cells.clear();
        cells << CellText(listed.matNo, kTableSep) << CellText(matName, kTableSep)
              << PlainNum(FieldNum(rs, QStringLiteral("BBQty"))) << PlainNum(FieldNum(rs, QStringLiteral("InQty")))
              << PlainNum(FieldNum(rs, QStringLiteral("SInQty"))) << PlainNum(FieldNum(rs, QStringLiteral("SOutQty")))
              << PlainNum(FieldNum(rs, QStringLiteral("ScrapQty"))) << PlainNum(saleQty) << PlainNum(scQty)
              << CellText(FieldText(rs, QStringLiteral("Remark")), kTableSep)
              << PlainNum(FieldNum(rs, QStringLiteral("AdjustQty"))) << PlainNum(FieldNum(rs, QStringLiteral("SOQty")));
        AddBodyRow(vsp, kSheetFormat, kSheetHeading, cells.join(u'#') + u';');
    }
    rs.close();

    vsp.paragraph(QString());
    vsp.setTextAlign(TextAlign::CenterBottom);
    vsp.paragraph(QStringLiteral("庫存金額: ") + GroupedInt(stockValue));
    vsp.setFontSize(10);
    vsp.endDoc();
    return stockValue;
}

void WriteReceiptSheet(PrintDoc &vsp, Connection &conn, const StockReportRequest &req, const QString &pvSCDate,
                       const QString &pvBBDate)
{
    // The receipt sheet lists the whole count whatever the category box says.
    gSQL = CountRowsSql(req.storeCode, pvSCDate);
    Recordset rs = conn.execute(gSQL);

    vsp.startDoc();
    vsp.setTableSep(kTableSep);
    MoveDown(vsp, 200);
    vsp.setTextAlign(TextAlign::CenterBottom);
    vsp.setFontSize(12);
    vsp.paragraph(QStringLiteral("庫存盤點表"));
    MoveDown(vsp, 100);
    vsp.setFontSize(8);
    vsp.setTextAlign(TextAlign::CenterBottom);
    vsp.paragraph(QStringLiteral(" 盤點期間: ") + pvBBDate + u'-' + pvSCDate);
    MoveDown(vsp, 200);
    vsp.setTextAlign(TextAlign::CenterBottom);
    AddHeadingRow(vsp, kReceiptFormat, kReceiptHeading);

    for (; !rs.eof(); rs.moveNext()) {
        const double scQty = FieldNum(rs, QStringLiteral("SCQty"));
        const double saleQty = FieldNum(rs, QStringLiteral("SaleQty"));
        if (req.skipIdleMat && IsIdleRow(scQty, saleQty))
            continue;
        const double in = FieldNum(rs, QStringLiteral("InQty")) + FieldNum(rs, QStringLiteral("SInQty"));
        const double out = FieldNum(rs, QStringLiteral("SOutQty")) + saleQty + FieldNum(rs, QStringLiteral("ScrapQty"));
        const double adjust = FieldNum(rs, QStringLiteral("AdjustQty"));
        QString row = CellText(FieldText(rs, QStringLiteral("MatName")), kTableSep) + u'#'
            + PlainNum(FieldNum(rs, QStringLiteral("BBQty"))) + u'#' + PlainNum(in) + u'#' + PlainNum(out) + u'#'
            + PlainNum(scQty);
        if (adjust != 0)
            row += u'(' + PlainNum(adjust) + u')';
        AddBodyRow(vsp, kReceiptFormat, kReceiptHeading, row + u';');
    }
    rs.close();

    vsp.setFontSize(8);
    MoveDown(vsp, 300);
    vsp.setTextAlign(TextAlign::CenterBottom);
    vsp.paragraph(QStringLiteral("盤點期間:") + pvBBDate + u'-' + pvSCDate);
    vsp.endDoc();
}

} // namespace trv
