#include "dailyfile/DailyFile.h"

#include "suite/Params.h"
#include "config/Globals.h"
#include "db/AdoTypes.h"
#include "db/Connection.h"
#include "db/Dialect.h"
#include "db/Literals.h"
#include "base/AppError.h"
#include "base/Cp950.h"
#include "base/WholeFile.h"
#include "log/ErrorLog.h"
#include "base/NumberForm.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cmath>

namespace trv {
namespace {

const QByteArray kLineEnd("\r\n");

// What a section's select list begins with before the table's own columns.
enum class Lead { None, Store, StoreAndDay };

// What follows " WHERE <column> = " + the day as a date.
enum class Cond {
    Day,          // nothing more
    ValidTickets, // the store's tickets marked X
    StoreTickets, // the store's tickets
    TicketItems,  // sold by the store that day, or used there that day
};

struct SectionPlan {
    const char *tag;
    Lead lead;
    const char *columns;
    const char *from;
    const char *where;
    Cond cond;
    const char *order;
    const char *requiredTable;
    // Columns after the store literal under the alias Remark, when the
    // section has it at the end of its list.
    const char *afterStoreRemark;
};

const char *const kCardColumns =
    "StoreID, OPDate, TxnType, CardID, DeviceID, TxnSeq, TxnAmt, BalanceAmt, TxnDateTime, RefNo, LogData, "
    "POSID, UserID, Remark, FileDate, AddAmtLog";

const SectionPlan kSections[] = {
    {"TABLECSV_M_CHECK", Lead::StoreAndDay,
     "UserID, CustTotal, OrderAmt, Service, Tax, Discount, CheckAmt, CashAmt, CardAmt, SignAmt, PPayAmt, "
     "OtherAmt, POSID, Remark, FileDate, UpdDate",
     " From M_CHECK", " WHERE OPDate = ", Cond::Day, "", nullptr, nullptr},
    {"TABLECSV_OCHECK", Lead::StoreAndDay,
     "CheckDate, ShiftID, ShiftName, CheckNo, BillTime, OrderAmt, Service, Discount, Tax, CheckAmt, CashAmt, "
     "PayType, PayAmt1, PayAmt2, PayAmt3, PayAmt4, CustNo, VIPNo, CustTotal, CustCount01, CustCount02, "
     "CustCount03, CustCount04, ServID, UserID, POSID, DeductAmt, DelMark, Remark, FileDate, UpdDate",
     " From OCHECK", " WHERE OPDate = ", Cond::Day, " ORDER BY CheckNo", nullptr, nullptr},
    {"TABLECSV_ORDERH", Lead::StoreAndDay,
     "OrderPID, OrderDate, AreaNo, TblNo, TblName, TblSeq, OrderAmt, CheckNo, BillTime, CustTotal, "
     "CustCount01, CustCount02, CustCount03, CustCount04, ServID, UserID, Remark, POSID, FileDate, UpdDate",
     " From ORDERH", " WHERE OPDate = ", Cond::Day, " ORDER BY RNo", nullptr, nullptr},
    {"TABLECSV_ORDERI", Lead::StoreAndDay,
     "OrderDate, OrderPID, OrderTime, TblName, TblSeq, TypeNo, ListNo, ItemName, ItemType, Price, Qty, Amt, "
     "PriceType, PriceCap, KPort, POSID, DelMark, KPMark, Remark, RefCheckNo, OrderUserID, ItemCode, KSMark, "
     "ServType, RefKPType, FileDate, UpdDate",
     " From ORDERI", " WHERE OPDate = ", Cond::Day, " ORDER BY RNo", nullptr, nullptr},
    {"TABLECSV_INVOICE", Lead::StoreAndDay,
     "CheckNo, InvMonth, InvDate, InvType, InvNo, BNo, SCharge, InvAmt, DelMark, UserID, POSID, Remark, "
     "CardType, FileDate, UpdDate",
     " From INVOICE", " WHERE OPDate = ", Cond::Day, " ORDER BY RNo", nullptr, nullptr},
    {"TABLECSV_MATRPT", Lead::Store,
     "SCDate, SCFlag, MatName, BBDate, BBQty, InQty, SInQty, SOutQty, ScrapQty, SaleQty, SCQty, Remark, "
     "AdjustQty, SOQty, FileDate, UpdDate",
     " FROM MATRPT", " WHERE SCDate = ", Cond::Day, " ORDER BY RNo", nullptr, nullptr},
    {"TABLECSV_MATORDER", Lead::Store, "OrderDate, OrderNo, MatName, Qty, Remark, FileDate, UpdDate",
     " FROM MATORDER", " WHERE OrderDate = ", Cond::Day, " ORDER BY RNo", nullptr, nullptr},
    {"TABLECSV_M_SLIP", Lead::Store,
     "SlipDate, SlipType, SlipNo, SlipItem, SlipCode, Amt, UserID, UPdUserID, Remark, FileDate, UpdDate",
     " From M_SLIP ", " WHERE SlipDate = ", Cond::Day, " ORDER BY RNo", nullptr, nullptr},
    {"TABLECSV_PRODRPT", Lead::Store,
     "ProdDate, ItemName, BBQty, Qty, InQty, OutQty, TQty, ODQty, GQty, SaleQty, PCQty, PCAmt, Remark, "
     "AdjustQty, Price, SaleAmt, FileDate, UpdDate",
     " FROM PRODRPT ", " WHERE PRODDate = ", Cond::Day, " ORDER BY RNo", nullptr, nullptr},
    {"TABLECSV_MATIO", Lead::Store,
     "OPDate, MatIONo, MatNo, MatType, MatUnit, MatPrice, MatName, InQty, SInQty, SOutQty, ScrapQty, Remark, "
     "FileDate, UpdDate",
     " FROM MATIO ", " WHERE OPDate = ", Cond::Day, " ORDER BY RNo", nullptr, nullptr},
    {"TABLECSV_PRODI", Lead::Store,
     "OPDate, ProdID, ProdTime, ListNo, ItemName, TypeNo, ItemCode, ItemType, Price, Qty, Amt, PriceType, "
     "PriceCap, Remark, POSID, FileDate, UpdDate",
     " FROM PRODI ", " WHERE OPDate = ", Cond::Day, " ORDER BY RNo", nullptr, nullptr},
    {"TABLECSV_VCardLog", Lead::None,
     "RNo, TxnDept, TxnType, CardNo, TxnDate, TxnAmt, TxnPoint, RefCheckNo, POSID, UserID, Remark, FileDate",
     "From VCardLog ", " WHERE TxnDate = ", Cond::Day, "", nullptr, nullptr},
    {"TABLECSV_TK_H_X", Lead::None, "CSNO, TKBatch, TKType, StoreID, TKDateS, TKValidDate, FileDate, UpdDate",
     "From TK_H ", " WHERE TKValidDate = ", Cond::ValidTickets, "", nullptr, nullptr},
    {"TABLECSV_TK_H", Lead::None,
     "CSNO, TKBatch, TKType, TKDscp, TKNoB, TKNoE, TKDateS, StoreID, TKValidDate, TKCount, TKPrice, TKAmt, "
     "TKCust, TEL1, TEL2, Mobile, Zip, ADDR1, ADDR2, Remark, FileDate, UpdDate",
     "From TK_H ", " WHERE TKDateS = ", Cond::StoreTickets, "", nullptr, nullptr},
    {"TABLECSV_TK_I", Lead::None,
     "TKNo, CSNO, TKBatch, TKType, TKDateS, StoreID, TKDateU, UStoreID, TKPrice, CheckNo, DelMark, TKDateE, "
     "EStoreID, TKRemark",
     "From TK_I ", " WHERE ( TKDateS = ", Cond::TicketItems, "", nullptr, nullptr},
    {"TABLECSV_UCardLog2", Lead::None, kCardColumns, " From UCardLog2", " WHERE OPDate = ", Cond::Day,
     " ORDER BY RNo", "UCardLog2", nullptr},
    {"TABLECSV_UCardLog", Lead::None, kCardColumns, " From UCardLog", " WHERE OPDate = ", Cond::Day,
     " ORDER BY RNo", "UCardLog", nullptr},
    {"TABLECSV_VIPPointI", Lead::None, "vipno, vipname, itemtype, transdate, point", " FROM VIPPointI ",
     " WHERE TransDate = ", Cond::Day, " ORDER BY RNo", "VIPPointI", "FileDate, UpdDate"},
    {"TABLECSV_OSHIFT", Lead::None,
     "StoreID, OPDate, ShiftID, ShiftName, UserID, TimeB, TimeE, InvNoB, InvNoE, U_CashAmt, U_CardAmt, "
     "U_CardTxnCount, U_T100, U_T200, U_T210, U_S01, U_S02, U_S03, U_F100, U_F50, U_AddCashAmt, U_AddCardAmt, "
     "U_AddCount, U_TxnAmt, U_TxnCount, InvAmt, InvCount, InvDelCount, UCardAmt, CheckAmt, CashAmt, PayAmt1, "
     "PayAmt2, PayAmt3, PayAmt4, T100, T200, T210, S01, S02, S03, F100, F50, ShiftCash, ExpCash, SendCash, "
     "Reward, InvItemQty, InvDelItemQty, CustTotal, CustPrice, PayType2Count, ServiceCount, ServiceAmt, "
     "Discount, DiscountAmt, SaveAnt, PayType1Count, TAX, InvDelAmt, POSID, Remark, FileDate, UpdDate",
     " From OSHIFT", " WHERE OPDate = ", Cond::Day, " ORDER BY RNo", "OSHIFT", nullptr},
};

// The sections from this one on are tried quietly.
constexpr int kFirstQuietSection = 12;

QStringList SplitColumns(const char *list)
{
    QStringList names = QString::fromLatin1(list).split(u',');
    for (QString &n : names)
        n = n.trimmed();
    return names;
}

// "YYYY/MM/DD hh:mm:ss", written digit by digit: a busy day has a few
// hundred thousand of them.
QString DateTimeText(const QDateTime &dt)
{
    const QDate d = dt.date();
    const QTime t = dt.time();
    QChar out[19];
    auto put = [&out](int at, int value, int digits) {
        for (int i = digits - 1; i >= 0; --i, value /= 10)
            out[at + i] = QChar(u'0' + value % 10);
    };
    put(0, qBound(0, d.year(), 9999), 4);
    out[4] = u'/';
    put(5, d.month(), 2);
    out[7] = u'/';
    put(8, d.day(), 2);
    out[10] = u' ';
    put(11, t.hour(), 2);
    out[13] = u':';
    put(14, t.minute(), 2);
    out[16] = u':';
    put(17, t.second(), 2);
    return QString(out, 19);
}

Connection &SharedConnection()
{
    if (!gConn)
        throw AppError(ErrNo::ObjectRequired, QStringLiteral("Object required"));
    return *gConn;
}

void WriteLine(QIODevice &out, const QString &line)
{
    const QByteArray bytes = EncodeCp950(line) + kLineEnd;
    if (out.write(bytes) != bytes.size()) {
        if (auto *file = dynamic_cast<WholeFileWriter *>(&out))
            throw WriteFailure(*file);
        throw AppError(ErrNo::DiskFull, QStringLiteral("無法寫入: ") + out.errorString());
    }
}

} // namespace

QList<DDSection> DDSections(const QString &day, const QString &storeID)
{
    const QString store = QuotStr(storeID);
    const QString dayText = QuotStr(day);
    const QString dayDate = QuotDate(day);
    QList<DDSection> sections;
    sections.reserve(std::size(kSections));
    int number = 0;
    for (const SectionPlan &plan : kSections) {
        DDSection s;
        s.tag = QString::fromLatin1(plan.tag);
        s.requiredTable = plan.requiredTable ? QString::fromLatin1(plan.requiredTable) : QString();
        s.stopsOnError = number < kFirstQuietSection;

        QString select = QStringLiteral("SELECT ");
        if (plan.lead != Lead::None) {
            select += store + QStringLiteral(" as StoreID, ");
            s.columns << QStringLiteral("StoreID");
        }
        if (plan.lead == Lead::StoreAndDay) {
            select += dayText + QStringLiteral(" as OPDate, ");
            s.columns << QStringLiteral("OPDate");
        }
        select += QString::fromLatin1(plan.columns);
        s.columns << SplitColumns(plan.columns);
        if (plan.afterStoreRemark) {
            select += QStringLiteral(", ") + store + QStringLiteral(" as Remark, ")
                + QString::fromLatin1(plan.afterStoreRemark);
            s.columns << QStringLiteral("Remark") << SplitColumns(plan.afterStoreRemark);
        }
        // A blank keeps the column list apart from a table piece without one.
        QString sql = select + u' ' + QString::fromLatin1(plan.from) + QString::fromLatin1(plan.where) + dayDate;
        switch (plan.cond) {
        case Cond::Day:
            break;
        case Cond::ValidTickets:
            sql += QStringLiteral("   and StoreID = ") + store + QStringLiteral("   and Remark = 'X' ");
            break;
        case Cond::StoreTickets:
            sql += QStringLiteral("   and StoreID = ") + store;
            break;
        case Cond::TicketItems:
            sql += QStringLiteral("   and StoreID = ") + store + QStringLiteral(")") + QStringLiteral("  or ( TKDateU = ")
                + dayDate + QStringLiteral("   and UStoreID = ") + store + QStringLiteral(")");
            break;
        }
        sql += QString::fromLatin1(plan.order);
        s.sql = sql;
        sections.append(s);
        ++number;
    }
    return sections;
}

QString DDValue(const QVariant &value, int type)
{
    if (IsTextType(type))
        return QuotStr(value.isNull() ? QString() : value.toString());
    if (IsDateType(type)) {
        if (value.isNull())
            return QStringLiteral("NULL");
        if (value.typeId() == QMetaType::QTime) {
            // A time of day alone stands on the zero day of the date type.
            return u'\'' + DateTimeText(QDateTime(QDate(1899, 12, 30), value.toTime())) + u'\'';
        }
        if (const auto dt = ToDate(value))
            return u'\'' + DateTimeText(*dt) + u'\'';
        const QString text = value.toString();
        if (text.isEmpty())
            return QStringLiteral("NULL");
        return QuotStr(text);  // a stored text that is no date stays a literal
    }
    if (IsNumberType(type)) {
        if (value.isNull())
            return QStringLiteral("0");
        bool ok = false;
        double number = 0;
        if (value.typeId() == QMetaType::QString) {
            const QString text = value.toString().trimmed();
            if (text.isEmpty())
                return QStringLiteral("0");
            number = text.toDouble(&ok);
        } else {
            number = value.toDouble(&ok);
        }
        if (!ok)
            throw AppError(ErrNo::TypeMismatch, QStringLiteral("Type mismatch"));
        // Whole numbers, the most of them, need no decimal rounding.
        if (number == std::trunc(number) && std::fabs(number) < 1e15)
            return QString::number(qint64(number));
        return PlainNum(number);
    }
    if (value.isNull())
        return QString();
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    return value.toString();
}

bool SaveDDTable(const QString &tag, Recordset &recordset, QIODevice &out, const QStringList &columns)
{
    try {
        WriteLine(out, tag);
        if (recordset.eof())
            return false;

        const int count = recordset.fieldCount();
        const int first = (count > 0 && recordset.fieldName(0).compare(QLatin1String("RNO"), Qt::CaseInsensitive) == 0)
            ? 1
            : 0;
        QList<int> types;
        QString header;
        for (int i = first; i < count; ++i) {
            const QString name = recordset.fieldName(i);
            const bool listed = i < columns.size() && columns.at(i).compare(name, Qt::CaseInsensitive) == 0;
            if (i > first)
                header += u',';
            header += listed ? columns.at(i) : name;
            types.append(recordset.fieldType(i));
        }
        WriteLine(out, header);

        QString line;
        while (!recordset.eof()) {
            line.clear();
            for (int i = first; i < count; ++i) {
                if (i > first)
                    line += u',';
                line += DDValue(recordset.value(i), types.at(i - first));
            }
            WriteLine(out, line);
            recordset.moveNext();
        }
        return true;
    } catch (...) {
        ErrMsg(QStringLiteral("SaveDDTable"));
    }
    return false;
}

bool DBTableExists(Connection *connection, const QString &table)
{
    try {
        // Only a plain (optionally schema-qualified) name is put into the statement.
        static const QRegularExpression plainName(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*(\\.[A-Za-z_][A-Za-z0-9_]*)?$"));
        if (!connection || !connection->isOpen() || !plainName.match(table).hasMatch())
            return false;
        connection->execute(QStringLiteral("Select count(*) from ") + table + QStringLiteral(" Where 1 <> 1 ")).close();
        return true;
    } catch (...) {
        return false;
    }
}

bool DailTXNbackup(const QString &day, const QString &path)
{
    // The store programs cannot tell a cut file from a whole one: the file
    // takes its name only when every section is on the disk, and the old
    // file stays until then.
    WholeFileWriter file(path);
    try {
        if (!file.open())
            throw WriteFailure(file);
        Connection &conn = SharedConnection();

        for (const DDSection &section : DDSections(day, gStoreID)) {
            if (section.stopsOnError) {
                gSQL = section.sql;
                Recordset rs = conn.openStream(gSQL);
                if (!rs.eof())
                    SaveDDTable(section.tag, rs, file, section.columns);
                rs.close();
            } else {
                if (!section.requiredTable.isEmpty() && !DBTableExists(&conn, section.requiredTable))
                    continue;
                try {
                    gSQL = section.sql;
                    Recordset rs = conn.openStream(gSQL);
                    if (!rs.eof())
                        SaveDDTable(section.tag, rs, file, section.columns);
                    rs.close();
                } catch (...) {
                    // These tables are not kept by every store: a failing
                    // query leaves its section out.
                }
            }
            // A file that can no longer be written is not worth going on with.
            if (!file.errorText().isEmpty())
                throw WriteFailure(file);
        }

        if (!file.commit())
            throw WriteFailure(file);
        return true;
    } catch (...) {
        ErrMsg(QStringLiteral("fdQM5_DailTXNbackup"));
    }
    file.discard();
    return false;
}

} // namespace trv
