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

#include <QBuffer>
#include "log/ErrorLog.h"
#include "base/NumberForm.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <charconv>
#include <cmath>
#include <cstring>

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

// Writes a line already in code page 950, its line end included.
void WriteBytes(QIODevice &out, const QByteArray &bytes)
{
    if (out.write(bytes) != bytes.size()) {
        if (auto *file = dynamic_cast<WholeFileWriter *>(&out))
            throw WriteFailure(*file);
        throw AppError(ErrNo::DiskFull, QStringLiteral("無法寫入: ") + out.errorString());
    }
}

void WriteLine(QIODevice &out, const QString &line)
{
    WriteBytes(out, EncodeCp950(line) + kLineEnd);
}

// The header line of a section: the field names from the first one on, each
// spelt as the select list spells it where `columns` names the same field.
QString HeaderLine(const QList<FieldInfo> &fields, int first, const QStringList &columns)
{
    QString header;
    for (int i = first; i < fields.size(); ++i) {
        const QString &name = fields.at(i).name;
        const bool listed = i < columns.size() && columns.at(i).compare(name, Qt::CaseInsensitive) == 0;
        if (i > first)
            header += u',';
        header += listed ? columns.at(i) : name;
    }
    return header;
}

// 1 when the first field is the row number, which the file leaves out.
int FirstWrittenField(const QList<FieldInfo> &fields)
{
    return !fields.isEmpty() && fields.at(0).name.compare(QLatin1String("RNO"), Qt::CaseInsensitive) == 0 ? 1 : 0;
}

// Writes the lines of a section from the rows as the engine holds them,
// byte for byte as DDValue and WriteLine write them: texts of plain ASCII,
// stored dates, whole and stored numbers and nulls go straight from the
// engine's bytes into the line; every other value goes through DDValue.
class RawSectionWriter {
public:
    RawSectionWriter(QIODevice &out, const QStringList &columns) : m_out(out), m_columns(columns)
    {
        m_line.reserve(1024);
    }

    void begin(const QString &tag, const QList<FieldInfo> &fields)
    {
        m_first = FirstWrittenField(fields);
        m_types.clear();
        for (const FieldInfo &f : fields)
            m_types.append(f.type);
        WriteLine(m_out, tag);
        WriteLine(m_out, HeaderLine(fields, m_first, m_columns));
    }

    void row(const RawRow &row)
    {
        m_line.clear();
        for (int i = m_first; i < m_types.size(); ++i) {
            if (i > m_first)
                m_line += ',';
            value(row, i, m_types.at(i));
        }
        m_line += kLineEnd;
        WriteBytes(m_out, m_line);
    }

private:
    void value(const RawRow &row, int col, int type)
    {
        const RawRow::Kind kind = row.kind(col);
        if (IsTextType(type)) {
            if (kind == RawRow::Kind::Null) {
                m_line += "''";
                return;
            }
            if (kind != RawRow::Kind::Other && plainText(row.text(col)))
                return;
        } else if (IsDateType(type)) {
            if (kind == RawRow::Kind::Null) {
                m_line += "NULL";
                return;
            }
            if (storedDate(row, col))
                return;
        } else if (IsNumberType(type)) {
            switch (kind) {
            case RawRow::Kind::Null:
                m_line += '0';
                return;
            case RawRow::Kind::Integer:
                if (const qint64 v = row.integer(col); v > -kWhole && v < kWhole) {
                    integer(v);
                    return;
                }
                break;
            case RawRow::Kind::Real:
                number(row.real(col));
                return;
            default:
                break;
            }
        }
        m_line += EncodeCp950(DDValue(row.value(col), type));
    }

    // A text of ASCII bytes as a literal: blanks at its ends dropped, its
    // quotes doubled. False (nothing written) for any other text.
    bool plainText(QByteArrayView t)
    {
        qsizetype b = 0, e = t.size();
        for (qsizetype i = 0; i < e; ++i) {
            if (uchar(t[i]) >= 0x80)
                return false;
        }
        while (b < e && t[b] == ' ')
            ++b;
        while (e > b && t[e - 1] == ' ')
            --e;
        m_line += '\'';
        // The runs between quotes go in whole, each quote twice.
        for (qsizetype q; b < e; b = q + 1) {
            q = t.sliced(b, e - b).indexOf('\'');
            if (q < 0) {
                m_line.append(t.sliced(b, e - b));
                break;
            }
            q += b;
            m_line.append(t.sliced(b, q + 1 - b));
            m_line += '\'';
        }
        m_line += '\'';
        return true;
    }

    void integer(qint64 v)
    {
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, v).ptr;
        m_line.append(digits, end - digits);
    }

    // A date held in plain form as its date-time literal, on a day the
    // local clock does not move (a moved clock shifts the times that DDValue
    // reads). False (nothing written) otherwise.
    bool storedDate(const RawRow &row, int col)
    {
        char key[19];
        if (!row.dateKey(col, key))
            return false;
        if (!steadyDay(QByteArrayView(key, 10)))
            return false;
        m_line += '\'';
        m_line.append(key, 19);
        m_line += '\'';
        return true;
    }

    bool steadyDay(QByteArrayView day)
    {
        for (const Day &known : m_days) {
            if (day == QByteArrayView(known.key, 10))
                return known.steady;
        }
        Day &d = m_days[m_nextDay];
        m_nextDay = (m_nextDay + 1) % std::size(m_days);
        std::memcpy(d.key, day.data(), 10);
        const auto digits = [&day](int at, int n) {
            int v = 0;
            for (int i = at; i < at + n; ++i)
                v = v * 10 + (day[i] - '0');
            return v;
        };
        const QDate date(digits(0, 4), digits(5, 2), digits(8, 2));
        const QDateTime start(date, QTime(0, 0)), next(date.addDays(1), QTime(0, 0));
        d.steady = date.isValid() && start.isValid() && next.isValid() && start.time() == QTime(0, 0)
            && start.offsetFromUtc() == next.offsetFromUtc();
        return d.steady;
    }

    // A number as DDValue writes a double: whole ones as integers, the
    // others in their plain form.
    void number(double v)
    {
        if (v == std::trunc(v) && std::fabs(v) < 1e15)
            integer(qint64(v));
        else
            m_line += PlainNum(v).toLatin1();
    }

    static constexpr qint64 kWhole = 1000000000000000LL; // 1e15

    QIODevice &m_out;
    const QStringList &m_columns;
    QList<int> m_types;
    int m_first = 0;
    QByteArray m_line;
    // The days met last and whether the local clock holds still on them.
    struct Day {
        char key[10] = {};
        bool steady = false;
    };
    Day m_days[4];
    size_t m_nextDay = 0;
};

// One section through the engine's typed scan: true when the engine has
// one (the section written, or cut short by an error reported under
// "SaveDDTable"); false when it has none and nothing ran. A failure before
// the first row throws, as opening the section's rows would.
bool SaveDDSectionRaw(Connection &conn, const DDSection &section, QIODevice &out)
{
    RawSectionWriter writer(out, section.columns);
    bool begun = false;
    try {
        return conn.scanRaw(
            section.sql,
            [&](const QList<FieldInfo> &fields) {
                begun = true;
                writer.begin(section.tag, fields);
            },
            [&](const RawRow &row) { writer.row(row); });
    } catch (...) {
        if (!begun)
            throw;
        ErrMsg(QStringLiteral("SaveDDTable"));
    }
    return true;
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
        QList<FieldInfo> fields;
        for (int i = 0; i < count; ++i)
            fields.append({recordset.fieldName(i), recordset.fieldType(i)});
        const int first = FirstWrittenField(fields);
        QList<int> types;
        for (int i = first; i < count; ++i)
            types.append(fields.at(i).type);
        WriteLine(out, HeaderLine(fields, first, columns));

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

        // A section's rows go from the engine to the file as they come;
        // engines without a typed scan hand them over as a stream of values.
        const auto writeSection = [&](const DDSection &section) {
            gSQL = section.sql;
            if (SaveDDSectionRaw(conn, section, file))
                return;
            Recordset rs = conn.openStream(gSQL);
            if (!rs.eof())
                SaveDDTable(section.tag, rs, file, section.columns);
            rs.close();
        };
        for (const DDSection &section : DDSections(day, gStoreID)) {
            if (section.stopsOnError) {
                writeSection(section);
            } else {
                if (!section.requiredTable.isEmpty() && !DBTableExists(&conn, section.requiredTable))
                    continue;
                try {
                    writeSection(section);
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

QByteArray DailyFileByValues(Connection &conn, const QString &day, const QString &storeID)
{
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    for (const DDSection &section : DDSections(day, storeID)) {
        if (!section.stopsOnError && !section.requiredTable.isEmpty() && !DBTableExists(&conn, section.requiredTable))
            continue;
        try {
            Recordset rs = conn.openStream(section.sql);
            if (!rs.eof())
                SaveDDTable(section.tag, rs, out, section.columns);
            rs.close();
        } catch (...) {
            if (section.stopsOnError)
                throw;
        }
    }
    return out.data();
}

} // namespace trv
