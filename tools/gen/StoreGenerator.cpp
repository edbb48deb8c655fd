/*
 * Fills the stock tables of a store database with generated data, and can copy its year back into
 * earlier years. GenerateStore draws every figure from one mt19937 seeded by StoreSize::seed. It
 * first writes the materials to MATLIST. Then, for each month and material, it writes the MATIO
 * movements, the MatOrder deliveries and, for counted materials, a MATRPT count whose closing
 * stock becomes the next month's opening. Rows go out through Batch as multi-row INSERTs. Both
 * GenerateStore and AddHistory drop the stock-table indexes inside their transaction, load,
 * recreate them before committing, and roll back and rethrow on any exception.
 */
#include "StoreGenerator.h"

#include "db/Connection.h"
#include "db/Dialect.h"
#include "db/Literals.h"
#include "base/NumberForm.h"

#include <QStringList>
#include <optional>
#include <random>

namespace trv {
namespace {

// Material i gets kCategories[i % 5]; "PM" is the category GenerateStore leaves out of the monthly
// counts.
const QStringList kCategories = {QStringLiteral("原料"), QStringLiteral("包材"), QStringLiteral("飲料"),
                                 QStringLiteral("雜項"), QStringLiteral("PM")};
// Ten base words that GeneratedMaterialName cycles through; one holds an apostrophe, so every name
// has to go through QuotStr before it enters SQL.
const QStringList kWords = {QStringLiteral("奶茶粉"), QStringLiteral("紅茶葉"), QStringLiteral("珍珠"),
                            QStringLiteral("杯蓋"), QStringLiteral("吸管"), QStringLiteral("糖漿"),
                            QStringLiteral("O'Neil 咖啡豆"), QStringLiteral("檸檬"), QStringLiteral("鮮奶"),
                            QStringLiteral("紙袋")};

// Collects rows into multi-row inserts of a few hundred rows each.
class Batch {
public:
    // m_head is the "INSERT INTO table (columns)" part. add() takes one row's comma-separated
    // literals without parentheses. The Connection is held by reference and must outlive the
    // batch.
    Batch(Connection &c, QString head) : m_c(c), m_head(std::move(head)) {}
    void add(const QString &values)
    {
        // Rows after the first get a leading comma, so m_sql grows as (a),(b),(c).
        if (m_rows > 0)
            m_sql += u',';
        m_sql += u'(' + values + u')';
        // One statement never holds more than 400 rows: 1000 added rows go out as 400 and 400, and
        // the last 200 wait for flush().
        if (++m_rows >= 400)
            flush();
    }
    // Must be called after the last add(), because up to 399 rows can still be buffered and the
    // implicit destructor does not send them.
    void flush()
    {
        // An empty batch would send "VALUES " with no rows, so nothing is executed.
        if (m_rows == 0)
            return;
        m_c.execute(m_head + QStringLiteral(" VALUES ") + m_sql);
        m_sql.clear();
        m_rows = 0;
    }

private:
    Connection &m_c;
    QString m_head;
    QString m_sql;
    int m_rows = 0;
};

// Text form of every quantity and price in the generated rows, as PlainNum writes it.
QString Num(double v)
{
    return PlainNum(v);
}

} // namespace

QStringList DropStockIndexes(Connection &c)
{
    // PostgreSQL lists the three tables in lower case and skips names ending in "pkey", so primary
    // keys stay. SQLite needs sql IS NOT NULL, since automatic indexes have no stored statement
    // and could not be recreated.
    const QString sql = c.isPostgreSQL()
        ? QStringLiteral("SELECT indexname, indexdef FROM pg_indexes WHERE tablename IN ('matio', 'matorder', 'matrpt') "
                         "AND indexname NOT LIKE '%pkey' ORDER BY indexname")
        : QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL "
                         "AND lower(tbl_name) IN ('matio', 'matorder', 'matrpt') ORDER BY name");
    QStringList names, definitions;
    // All rows are read and the recordset is closed before any DROP, so the catalogue is not read
    // while it changes.
    Recordset rs = c.execute(sql);
    while (!rs.eof()) {
        names.append(rs.value(0).toString());
        definitions.append(rs.value(1).toString());
        rs.moveNext();
    }
    rs.close();
    for (const QString &name : names)
        c.execute(QStringLiteral("DROP INDEX ") + name);
    return definitions;
}

// Runs each stored CREATE statement as is, in list order; an empty list does nothing.
void CreateIndexes(Connection &c, const QStringList &definitions)
{
    for (const QString &definition : definitions)
        c.execute(definition);
}

void AddHistory(Connection &c, int years)
{
    // The columns each copy takes over, the dates among them shifted.
    struct Table {
        const char *name;
        const char *dates;
        const char *others;
        const char *yearColumn;
    };
    const Table tables[] = {
        {"MATIO", "OPDate, FileDate", "StoreID, MatIONo, MatNo, MatType, MatUnit, MatName, InQty, SInQty, SOutQty, ScrapQty",
         "OPDate"},
        {"MatOrder", "OrderDate, FileDate", "OrderNo, StoreID, MatName, Qty", "OrderDate"},
        {"MATRPT", "SCDate, BBDate, FileDate",
         "StoreID, SCFlag, MatName, BBQty, InQty, SInQty, SOutQty, ScrapQty, SaleQty, SOQty, AdjustQty, SCQty, Remark",
         "SCDate"},
    };
    const bool pg = c.isPostgreSQL();
    // The date `back` years before a column's date. SQLite keeps dates as
    // texts that begin with the year.
    const auto shifted = [pg](const QString &column, int back) {
        // PostgreSQL subtracts an interval. SQLite rebuilds the text from the first four
        // characters as a number, minus back, zero-padded: '2024/04/30' with back 2 gives '2022'
        // || '/04/30'.
        return pg ? QStringLiteral("%1 - interval '%2 years'").arg(column).arg(back)
                  : QStringLiteral("printf('%04d', CAST(substr(%1, 1, 4) AS INTEGER) - %2) || substr(%1, 5)")
                        .arg(column)
                        .arg(back);
    };
    // The index drop, every copy and the index recreate share one transaction.
    c.beginTrans();
    try {
        const QStringList indexes = DropStockIndexes(c);
        for (const Table &t : tables) {
            // Splitting on ", " gives the single column names that shifted() wraps one by one.
            const QStringList dates = QString::fromLatin1(t.dates).split(QStringLiteral(", "));
            // Only the generated year is copied, not the copies made before.
            Recordset rs = c.execute(QStringLiteral("SELECT MIN(%1) FROM %2").arg(QLatin1String(t.yearColumn),
                                                                                  QLatin1String(t.name)));
            // The earliest date now in the table bounds what gets copied. With no row, or no date
            // from ToDate, the table is skipped.
            const auto first = rs.eof() ? std::nullopt : ToDate(rs.value(0));
            rs.close();
            if (!first)
                continue;
            // first is read once before this loop, and every copy lies earlier than it. With first
            // 2024/01/01 and years 2, each pass copies only the 2024 rows, adding a 2023 set and
            // then a 2022 set.
            for (int back = 1; back <= years; ++back) {
                QStringList values;
                for (const QString &d : dates)
                    values << shifted(d, back);
                // The insert names the date columns before the others, matching SELECT's shifted
                // dates followed by the same others; %3 is used on both sides.
                c.execute(QStringLiteral("INSERT INTO %1 (%2, %3) SELECT %4, %3 FROM %1 WHERE %5 >= %6")
                              .arg(QLatin1String(t.name), QLatin1String(t.dates), QLatin1String(t.others),
                                   values.join(QStringLiteral(", ")), QLatin1String(t.yearColumn),
                                   QuotDate(StoredDate(first->date()))));
            }
        }
        CreateIndexes(c, indexes);
        c.commitTrans();
    } catch (...) {
        // Undoes the drops and any copies already made, then passes the error on.
        c.rollbackTrans();
        throw;
    }
}

QString GeneratedMaterialName(int i)
{
    // Material i takes word i % 10 followed by i+1 padded to five digits: i = 12 gives kWords[2] +
    // " 00013". The number keeps every name distinct.
    QString name = kWords.at(i % kWords.size());
    return name + QStringLiteral(" %1").arg(i + 1, 5, 10, QLatin1Char('0'));
}

void GenerateStore(Connection &c, const StoreSize &size)
{
    // Both engines the generator fills take quoted date literals.
    if (gDateQuot.isEmpty())
        gDateQuot = QStringLiteral("'");
    // Every figure follows from the order of the uniform() calls below. Adding, removing or
    // reordering a draw changes the data a given seed produces.
    std::mt19937 rng(size.seed);
    // Both bounds are inclusive: uniform(0, 2) yields 0, 1 or 2.
    auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };

    const QDate today = QDate::currentDate();
    // Without lastCountDate the count ends on the day before this month's first: today 2024/05/17
    // gives 2024/04/30.
    const QDate lastCount = size.lastCountDate.isValid() ? size.lastCountDate
                                                         : QDate(today.year(), today.month(), 1).addDays(-1);
    // Start of the span, months-1 months before the count's month: 2024/03/31 with months 3 gives
    // 2024/01/01.
    const QDate firstMonth = QDate(lastCount.year(), lastCount.month(), 1).addMonths(-(size.months - 1));

    c.beginTrans();
    try {
        // Indexes are built once after the load, not row by row.
        const QStringList indexes = DropStockIndexes(c);
        // stock carries the running balance from each month's count into the next. The literals
        // are quoted once per material and reused on every row.
        struct Material {
            QString name, type;
            QString nameLiteral, typeLiteral, noLiteral;
            double stock = 0;
            bool counted = true;
        };
        QList<Material> materials;
        materials.reserve(size.materials);
        {
            Batch b(c, QStringLiteral("INSERT INTO MATLIST (MatType, MatNo, MatName, Remark, MatPrice, MatUnit)"));
            for (int i = 0; i < size.materials; ++i) {
                Material m;
                m.name = GeneratedMaterialName(i);
                m.type = kCategories.at(i % kCategories.size());
                // PM materials still get movements and deliveries, but they get no MATRPT count
                // row.
                m.counted = m.type != QLatin1String("PM");
                m.nameLiteral = QuotStr(m.name);
                m.typeLiteral = QuotStr(m.type);
                m.noLiteral = QuotStr(QStringLiteral("M%1").arg(i + 1, 5, 10, QLatin1Char('0')));
                m.stock = uniform(20, 400);
                QString remark;
                // The remark depends on i % 6: 0 gives a multiple of ten, 1 gives a number with a
                // comma inside the quoted text, 2 gives fixed text, and 3 to 5 leave it empty.
                switch (i % 6) {
                case 0: remark = QString::number(uniform(1, 10) * 10); break;
                case 1: remark = QStringLiteral("1,000"); break;
                case 2: remark = QStringLiteral("冷藏"); break;
                default: break;
                }
                // Values follow the head's column order. MatPrice is uniform(10, 500)/2, which is
                // 5 to 250 in half-unit steps.
                b.add(QuotStr(m.type) + u',' + QuotStr(QStringLiteral("M%1").arg(i + 1, 5, 10, QLatin1Char('0'))) + u','
                      + QuotStr(m.name) + u',' + QuotStr(remark) + u',' + Num(uniform(10, 500) / 2.0) + u','
                      + QuotStr(QStringLiteral("包")));
                materials.append(m);
            }
            // Sends the last material rows before this Batch goes out of scope.
            b.flush();
        }

        // Literals that repeat on every row are made once.
        std::vector<QString> dayLiteral;
        const QDate lastDay = firstMonth.addMonths(size.months).addDays(-1);
        // One date literal for each day from firstMonth through the end of the last month. day()
        // indexes it by days from firstMonth, so its argument must fall inside that span.
        for (QDate d = firstMonth; d <= lastDay; d = d.addDays(1))
            dayLiteral.push_back(QuotDate(StoredDate(d)));
        const auto day = [&](const QDate &d) -> const QString & { return dayLiteral[firstMonth.daysTo(d)]; };
        QStringList ioNo, storeNo;
        // Movement k of every material and month carries the number "IOk".
        for (int k = 0; k < size.movementsPerMonth; ++k)
            ioNo.append(QuotStr(QStringLiteral("IO%1").arg(k)));
        // Store ids S01, S02 and so on up to size.stores; deliveries pick from these.
        for (int s = 1; s <= size.stores; ++s)
            storeNo.append(QuotStr(QStringLiteral("S%1").arg(s, 2, 10, QLatin1Char('0'))));
        const QString unit = QuotStr(QStringLiteral("包"));
        const QString trv = QuotStr(QStringLiteral("TRV"));

        Batch io(c, QStringLiteral("INSERT INTO MATIO (OPDate, StoreID, MatIONo, MatNo, MatType, MatUnit, MatName, "
                                   "InQty, SInQty, SOutQty, ScrapQty, FileDate)"));
        Batch order(c, QStringLiteral("INSERT INTO MatOrder (OrderDate, OrderNo, StoreID, MatName, Qty, FileDate)"));
        Batch count(c, QStringLiteral("INSERT INTO MATRPT (StoreID, SCDate, SCFlag, BBDate, MatName, BBQty, InQty, "
                                      "SInQty, SOutQty, ScrapQty, SaleQty, SOQty, AdjustQty, SCQty, Remark, FileDate)"));
        // One buffer is reused for every row of the three batches.
        QString row;
        for (int month = 0; month < size.months; ++month) {
            const QDate first = firstMonth.addMonths(month);
            const QDate last = first.addMonths(1).addDays(-1);
            const int days = first.daysInMonth();
            for (int i = 0; i < materials.size(); ++i) {
                Material &m = materials[i];
                double in = 0, sin = 0, sout = 0, scrap = 0, sale = 0;
                for (int k = 0; k < size.movementsPerMonth; ++k) {
                    // Each movement falls on a random day of the month, at offset 0 to days-1 from
                    // first.
                    const QString &d = day(first.addDays(uniform(0, days - 1)));
                    // Incoming a is always drawn. b is nonzero at most one time in three, o at
                    // most one in four, and s at most one in five, in half units. The inner draw
                    // happens only when its condition holds.
                    const double a = uniform(0, 60), b = uniform(0, 2) == 0 ? uniform(0, 10) : 0;
                    const double o = uniform(0, 3) == 0 ? uniform(0, 8) : 0, s = uniform(0, 4) == 0 ? uniform(0, 4) / 2.0 : 0;
                    in += a, sin += b, sout += o, scrap += s;
                    row.clear();
                    row += d + u',' + trv + u',' + ioNo.at(k) + u',' + m.noLiteral + u',' + m.typeLiteral + u','
                        + unit + u',' + m.nameLiteral + u',' + Num(a) + u',' + Num(b) + u',' + Num(o) + u','
                        + Num(s) + u',' + d;
                    io.add(row);
                }
                for (int k = 0; k < size.deliveriesPerMonth; ++k) {
                    const QString &d = day(first.addDays(uniform(0, days - 1)));
                    const double q = uniform(0, 4);
                    // Most deliveries carry the mark "TRV"; a few are shifted ones.
                    const QString no = k % 10 == 9 ? QuotStr(QStringLiteral("TRV%1").arg(uniform(1, 9999), 4, 10, QLatin1Char('0')))
                                                   : trv;
                    // Only deliveries numbered with plain "TRV" go into sale. With 20 deliveries,
                    // k = 9 and k = 19 get a TRVnnnn number and stay out of the balance.
                    if (no == trv)
                        sale += q;
                    row.clear();
                    // The store is drawn as 1 to stores and shifted to a list index.
                    row += d + u',' + no + u',' + storeNo.at(uniform(1, size.stores) - 1) + u',' + m.nameLiteral + u','
                        + Num(q) + u',' + d;
                    order.add(row);
                }
                const double opening = m.stock;
                // For example, opening 100 + in 30 + sin 5 - sout 4 - scrap 1 - sale 20 gives book
                // 110. An adjust of -2 makes the closing stock 108, which is next month's opening.
                const double book = opening + in + sin - sout - scrap - sale;
                const double adjust = uniform(0, 5) == 0 ? uniform(-3, 3) : 0;
                m.stock = book + adjust;
                if (m.counted) {
                    // StoreID 'TRV', SCDate is the month's last day, SCFlag 'D', BBDate is its
                    // first day, then the name, BBQty opening, the movement sums, SaleQty, SOQty
                    // 0, AdjustQty, SCQty closing stock, an empty Remark and FileDate.
                    count.add(trv + u',' + day(last) + QStringLiteral(",'D',") + day(first) + u',' + m.nameLiteral + u','
                              + Num(opening) + u',' + Num(in) + u',' + Num(sin) + u',' + Num(sout) + u',' + Num(scrap)
                              + u',' + Num(sale) + QStringLiteral(",0,") + Num(adjust) + u',' + Num(m.stock)
                              + QStringLiteral(",'',") + day(last));
                }
            }
        }
        // All three batches may still hold up to 399 rows each.
        io.flush();
        order.flush();
        count.flush();
        // Indexes come back only after every row is in, still inside the transaction.
        CreateIndexes(c, indexes);

        const auto param = [&](const QString &id, const QString &value) {
            // Deleting first leaves exactly one row per ParamID, even when the database already
            // had one.
            c.execute(QStringLiteral("DELETE FROM xxPARAM WHERE ParamID = ") + QuotStr(id));
            c.execute(QStringLiteral("INSERT INTO xxPARAM (ParamID, ParamValue, FileDate) VALUES (") + QuotStr(id)
                      + u',' + QuotStr(value) + u',' + QuotDate(StoredDate(today)) + u')');
        };
        param(QStringLiteral("OPDATE"), StoredDate(today));
        // SCDate is the end of the last generated count, not today.
        param(QStringLiteral("SCDate"), StoredDate(lastCount));
        param(QStringLiteral("StoreID"), QStringLiteral("HQ01"));
        param(QStringLiteral("ShiftMatRpt"), QStringLiteral("N"));
        c.commitTrans();
    } catch (...) {
        // Undoes the index drop and every inserted row, then passes the error on.
        c.rollbackTrans();
        throw;
    }
}

} // namespace trv
