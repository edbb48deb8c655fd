#include "count/StockCount.h"

#include "db/AdoTypes.h"
#include "db/Connection.h"
#include "db/Literals.h"
#include "gridmodel/FlexGridModel.h"
#include "base/AppError.h"
#include "log/ErrorLog.h"
#include "base/NumberForm.h"

#include <QDate>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

namespace trv {
namespace {

QString QS(const QString &text)
{
    return QuotStr(text);
}

QString QD(const QString &date)
{
    return QuotDate(date);
}

// The text that QuotStr(name) puts into a statement, so that a material can
// be looked up in memory exactly as an equality with that literal finds it:
// the name without its outer blanks.
QString LiteralValue(const QString &text)
{
    if (text.isEmpty() || (text.front() != u' ' && text.back() != u' '))
        return text;
    QString q = QuotStr(text);
    q = q.mid(1, q.size() - 2);
    q.replace(QStringLiteral("''"), QStringLiteral("'"));
    return q;
}

// The stored form of the day before a date in stored form.
QString DayBefore(const QString &stored)
{
    const auto d = ToDate(stored);
    if (!d)
        throw AppError(ErrNo::TypeMismatch, QStringLiteral("Type mismatch: \"%1\" is not a date").arg(stored));
    return StoredDate(d->date().addDays(-1));
}

// What the database holds for one material; unset parts found no row.
struct Figures {
    std::optional<QVariant> opening;
    std::optional<std::array<QVariant, 4>> sums;
    std::optional<QVariant> adjust;
};

CountRow MakeRow(const QString &bb, const Material &m, const Figures &f)
{
    CountRow row;
    auto &c = row.cells;
    c[CountCol::BBDate] = bb;
    c[CountCol::MatNo] = m.matNo;
    c[CountCol::MatName] = m.matName;
    if (f.opening)
        c[CountCol::BBQty] = PlainNum(NumOf(*f.opening));
    if (f.sums) {
        for (int i = 0; i < 4; ++i)
            c[CountCol::InQty + i] = PlainNum(NumOf((*f.sums)[i]));
    }
    c[CountCol::Remark] = m.remark;
    if (f.adjust)
        c[CountCol::AdjustQty] = PlainNum(NumOf(*f.adjust));
    row.tag = ReorderLevel(m.remark);
    return row;
}

// --- the statements --------------------------------------------------------

QString OpeningSQL(const QString &name, const QString &dayBefore)
{
    return QStringLiteral("SELECT * ") + QStringLiteral(" FROM MATRPT ") + QStringLiteral(" WHERE MatName = ")
        + QS(name) + QStringLiteral("  And StoreID = ") + QS(kStoreCode) + QStringLiteral("  AND SCDate = ")
        + QD(dayBefore);
}

QString MovementSQL(const QString &name, const QString &bb, const QString &sc)
{
    return QStringLiteral("SELECT Sum(InQty) as InQty") + QStringLiteral("   , Sum(SInQty) as SInQty")
        + QStringLiteral("   , Sum(SOutQty) as SOutQty") + QStringLiteral("   , Sum(ScrapQty) as ScrapQty")
        + QStringLiteral(" From MATIO") + QStringLiteral(" Where OPDate >= ") + QD(bb)
        + QStringLiteral("   And StoreID = ") + QS(kStoreCode) + QStringLiteral("   and OPDate <=  ") + QD(sc)
        + QStringLiteral("   and MatName = ") + QS(name);
}

QString AdjustSQL(const QString &name, const QString &bb, const QString &sc)
{
    return QStringLiteral("SELECT * ") + QStringLiteral(" FROM MATRPT ") + QStringLiteral(" WHERE BBDate = ") + QS(bb)
        + QStringLiteral("   AND SCDate = ") + QD(sc) + QStringLiteral("   AND StoreID = ") + QS(kStoreCode)
        + QStringLiteral("   and MatName = ") + QS(name);
}

QString DeliverySQL(const QString &name, const QString &bb, const QString &sc, const QString &shift)
{
    return QStringLiteral("Select sum(Qty) as SumQty from MatOrder ") + QStringLiteral(" Where ")
        + DeliveryOrderNoCondition(shift) + QStringLiteral("   And MatName = ") + QS(name)
        + QStringLiteral("   And OrderDate >= ") + QD(bb) + QStringLiteral("   And OrderDate <= ") + QD(sc);
}

// The same figures for all materials at once. The conditions are those of
// the statements above without the material; ties take the oldest row, as
// the first row of a query by name does.
QString OpeningAllSQL(const QString &dayBefore)
{
    return QStringLiteral("SELECT MatName, SCQty FROM MATRPT WHERE StoreID = ") + QS(kStoreCode)
        + QStringLiteral("  AND SCDate = ") + QD(dayBefore) + QStringLiteral(" ORDER BY RNo");
}

QString MovementAllSQL(const QString &bb, const QString &sc)
{
    return QStringLiteral("SELECT MatName, Sum(InQty) as InQty, Sum(SInQty) as SInQty, Sum(SOutQty) as SOutQty, "
                          "Sum(ScrapQty) as ScrapQty From MATIO Where OPDate >= ")
        + QD(bb) + QStringLiteral("   And StoreID = ") + QS(kStoreCode) + QStringLiteral("   and OPDate <=  ") + QD(sc)
        + QStringLiteral(" Group By MatName");
}

QString AdjustAllSQL(const QString &bb, const QString &sc)
{
    return QStringLiteral("SELECT MatName, AdjustQty FROM MATRPT WHERE BBDate = ") + QS(bb)
        + QStringLiteral("   AND SCDate = ") + QD(sc) + QStringLiteral("   AND StoreID = ") + QS(kStoreCode)
        + QStringLiteral(" ORDER BY RNo");
}

QString DeliveryAllSQL(const QString &bb, const QString &sc, const QString &shift)
{
    return QStringLiteral("Select MatName, sum(Qty) as SumQty from MatOrder ") + QStringLiteral(" Where ")
        + DeliveryOrderNoCondition(shift) + QStringLiteral("   And OrderDate >= ") + QD(bb)
        + QStringLiteral("   And OrderDate <= ") + QD(sc) + QStringLiteral(" Group By MatName");
}

// The rows the grouped statements add up, one per movement or delivery.
QString MovementRowsSQL(const QString &bb, const QString &sc)
{
    return QStringLiteral("SELECT MatName, InQty, SInQty, SOutQty, ScrapQty From MATIO Where OPDate >= ") + QD(bb)
        + QStringLiteral("   And StoreID = ") + QS(kStoreCode) + QStringLiteral("   and OPDate <=  ") + QD(sc);
}

QString DeliveryRowsSQL(const QString &bb, const QString &sc, const QString &shift)
{
    return QStringLiteral("Select MatName, Qty from MatOrder ") + QStringLiteral(" Where ")
        + DeliveryOrderNoCondition(shift) + QStringLiteral("   And OrderDate >= ") + QD(bb)
        + QStringLiteral("   And OrderDate <= ") + QD(sc);
}

// The slots of an open-addressed table of names: each keeps its name's hash,
// so that a probe compares names only when the hashes agree.
struct NameSlot {
    size_t hash = 0;
    qsizetype entry = -1;
};

size_t Capacity(qsizetype names)
{
    size_t capacity = 64;
    while (capacity < size_t(names) * 2)
        capacity *= 2;
    return capacity;
}

// Names and the entry each was given.
class NameIndex {
public:
    explicit NameIndex(qsizetype expected) : m_slots(Capacity(expected)) { m_names.reserve(expected); }
    // The entry of a name, or -1.
    qsizetype find(QStringView name) const
    {
        const size_t h = qHash(name);
        for (size_t i = h & mask();; i = (i + 1) & mask()) {
            const NameSlot &s = m_slots[i];
            if (s.entry < 0 || (s.hash == h && m_names[s.entry] == name))
                return s.entry;
        }
    }
    // Gives the name the next entry; false when it has one already.
    bool insert(const QString &name)
    {
        if (m_names.size() * 2 >= qsizetype(m_slots.size()))
            grow();
        const size_t h = qHash(name);
        for (size_t i = h & mask();; i = (i + 1) & mask()) {
            NameSlot &s = m_slots[i];
            if (s.entry < 0) {
                s = NameSlot{h, m_names.size()};
                m_names.append(name);
                return true;
            }
            if (s.hash == h && m_names[s.entry] == name)
                return false;
        }
    }

private:
    size_t mask() const { return m_slots.size() - 1; }
    void grow()
    {
        std::vector<NameSlot> old = std::move(m_slots);
        m_slots.assign(old.size() * 2, NameSlot{});
        for (const NameSlot &s : old) {
            if (s.entry < 0)
                continue;
            size_t i = s.hash & mask();
            while (m_slots[i].entry >= 0)
                i = (i + 1) & mask();
            m_slots[i] = s;
        }
    }

    std::vector<NameSlot> m_slots;
    QList<QString> m_names;
};

// A quick hash of a name's bytes, eight at a time.
size_t HashBytes(QByteArrayView bytes)
{
    const char *p = bytes.data();
    qsizetype n = bytes.size();
    quint64 h = quint64(n) * 0x9E3779B97F4A7C15ULL;
    for (; n >= 8; n -= 8, p += 8) {
        quint64 w;
        std::memcpy(&w, p, 8);
        h = (h ^ w) * 0xFF51AFD7ED558CCDULL;
        h ^= h >> 32;
    }
    if (n > 0) {
        quint64 w = 0;
        std::memcpy(&w, p, size_t(n));
        h = (h ^ w) * 0xC4CEB9FE1A85EC53ULL;
    }
    return size_t(h ^ (h >> 29));
}

// Sums per name of the fields that follow the name in rows that go by, as
// Sum() adds them: a field no row gave a value stays null. The names are
// kept as their UTF-8 bytes, one after the other in one buffer; the table
// is kept small (a part of the hash and the entry per slot), since every row
// probes it.
class RunningSums {
public:
    RunningSums(int width, qsizetype expected) : m_width(width), m_slots(Capacity(expected))
    {
        Q_ASSERT(width <= 32);
        m_names.reserve(size_t(expected));
        m_totals.reserve(size_t(expected * width));
    }
    void add(const ScanRow &row)
    {
        const QByteArrayView name = row.text(0);
        if (name.isNull())
            return;
        const size_t entry = size_t(entryOf(name));
        double *totals = m_totals.data() + entry * size_t(m_width);
        for (int i = 0; i < m_width; ++i) {
            if (const std::optional<double> v = row.number(i + 1)) {
                totals[i] += *v;
                m_names[entry].counted |= 1u << i;
            }
        }
    }
    qsizetype size() const { return qsizetype(m_names.size()); }
    QString name(qsizetype entry) const { return QString::fromUtf8(bytes(m_names[entry])); }
    QVariant sum(qsizetype entry, int field) const
    {
        if (!(m_names[entry].counted & (1u << field)))
            return {};
        return m_totals[size_t(entry * m_width + field)];
    }

private:
    struct Slot {
        quint32 tag = 0;
        qint32 entry = -1;
    };
    struct Name {
        qsizetype start;
        qsizetype size;
        quint32 counted; // a bit per field that had a value
    };
    QByteArrayView bytes(const Name &n) const { return QByteArrayView(m_bytes).sliced(n.start, n.size); }
    qint32 entryOf(QByteArrayView name)
    {
        if (size() * 2 >= qsizetype(m_slots.size()))
            grow();
        const size_t h = HashBytes(name);
        const quint32 tag = quint32(h >> 32);
        const size_t mask = m_slots.size() - 1;
        for (size_t i = h & mask;; i = (i + 1) & mask) {
            Slot &s = m_slots[i];
            if (s.entry < 0) {
                s = Slot{tag, qint32(m_names.size())};
                m_names.push_back(Name{m_bytes.size(), name.size(), 0});
                m_bytes.append(name);
                m_totals.resize(m_totals.size() + size_t(m_width), 0.0);
                return s.entry;
            }
            if (s.tag == tag && bytes(m_names[s.entry]) == name)
                return s.entry;
        }
    }
    void grow()
    {
        m_slots.assign(m_slots.size() * 2, Slot{});
        const size_t mask = m_slots.size() - 1;
        for (qsizetype e = 0; e < size(); ++e) {
            const size_t h = HashBytes(bytes(m_names[e]));
            size_t i = h & mask;
            while (m_slots[i].entry >= 0)
                i = (i + 1) & mask;
            m_slots[i] = Slot{quint32(h >> 32), qint32(e)};
        }
    }

    int m_width;
    std::vector<Slot> m_slots;
    std::vector<Name> m_names;
    QByteArray m_bytes;
    std::vector<double> m_totals;
};

// A text field of a typed row as a Recordset's value reads as text.
QString RowText(const RawRow &row, int col)
{
    switch (row.kind(col)) {
    case RawRow::Kind::Null:
        return {};
    case RawRow::Kind::Text:
        return QString::fromUtf8(row.text(col));
    default:
        return ValueText(row.value(col));
    }
}

// Values per material name, side by side in one list.
class ByName {
public:
    explicit ByName(qsizetype expected) : m_index(expected) {}
    // The values of a name, or nullptr when there are none.
    const QVariant *find(const QString &name) const
    {
        const qsizetype entry = m_index.find(name);
        return entry < 0 ? nullptr : m_values.constData() + entry * m_width;
    }

    // The values of the first row per name of a query whose first field is
    // MatName. Where the engine hands out typed rows, the names and the
    // stored numbers are read in place, the other values as a Recordset
    // holds them.
    static ByName firstRows(Connection &conn, const QString &sql, qsizetype expected)
    {
        ByName out(expected);
        QList<int> types;
        const bool scanned = conn.scanRaw(
            sql,
            [&](const QList<FieldInfo> &fields) {
                out.m_width = std::max(0, int(fields.size()) - 1);
                out.m_values.reserve(expected * out.m_width);
                for (const FieldInfo &f : fields)
                    types.append(f.type);
            },
            [&](const RawRow &row) {
                if (row.kind(0) == RawRow::Kind::Null || !out.m_index.insert(RowText(row, 0)))
                    return;
                for (int i = 1; i <= out.m_width; ++i) {
                    if (types.at(i) == AdoType::Double && row.kind(i) == RawRow::Kind::Real)
                        out.m_values.append(QVariant(row.real(i)));
                    else
                        out.m_values.append(row.value(i));
                }
            });
        if (scanned)
            return out;
        Recordset rs = conn.openStream(sql);
        out.m_width = std::max(0, rs.fieldCount() - 1);
        out.m_values.reserve(expected * out.m_width);
        while (!rs.eof()) {
            const QVariant name = rs.value(0);
            if (!name.isNull() && out.m_index.insert(name.toString())) {
                for (int i = 1; i <= out.m_width; ++i)
                    out.m_values.append(rs.value(i));
            }
            rs.moveNext();
        }
        rs.close();
        return out;
    }

    // The sums per name of the `width` fields after MatName of the rows of
    // `rowsSql`, as Sum() grouped by MatName gives them (null where a name
    // has no value in a field). Where the engine hands rows out in place
    // (SQLite, which would sort a month of rows to group them), they are
    // added up here as they come: through the date index, for each name in
    // the order the statement per material adds them. Otherwise the engine
    // runs `groupedSql`.
    static ByName sums(Connection &conn, const QString &rowsSql, const QString &groupedSql, int width,
                       qsizetype expected)
    {
        RunningSums running(width, expected);
        if (!conn.scan(rowsSql, [&running](const ScanRow &row) { running.add(row); }))
            return firstRows(conn, groupedSql, expected);
        ByName out(running.size());
        out.m_width = width;
        out.m_values.reserve(running.size() * width);
        for (qsizetype e = 0; e < running.size(); ++e) {
            if (!out.m_index.insert(running.name(e)))
                continue; // bytes that are no UTF-8 may read as a name seen before
            for (int i = 0; i < width; ++i)
                out.m_values.append(running.sum(e, i));
        }
        return out;
    }

private:
    NameIndex m_index;
    QList<QVariant> m_values;
    int m_width = 0;
};

void BuildReference(Connection &conn, const std::vector<Material> &materials, const CountPeriod &p, CountRows &rows)
{
    const QString dayBefore = DayBefore(p.bb);
    for (const Material &m : materials) {
        Figures f;
        Recordset rs = conn.execute(OpeningSQL(m.matName, dayBefore));
        if (!rs.eof())
            f.opening = rs.value(QStringLiteral("SCQty"));
        rs.close();

        rs = conn.execute(MovementSQL(m.matName, p.bb, p.sc));
        if (!rs.eof()) {
            f.sums = std::array<QVariant, 4>{rs.value(QStringLiteral("InQty")), rs.value(QStringLiteral("SInQty")),
                                             rs.value(QStringLiteral("SOutQty")),
                                             rs.value(QStringLiteral("ScrapQty"))};
        }
        rs.close();

        rs = conn.execute(AdjustSQL(m.matName, p.bb, p.sc));
        if (!rs.eof())
            f.adjust = rs.value(QStringLiteral("AdjustQty"));
        rs.close();

        rows.push_back(MakeRow(p.bb, m, f));
    }
}

void BuildFast(Connection &conn, const std::vector<Material> &materials, const CountPeriod &p, CountRows &rows)
{
    const qsizetype n = qsizetype(materials.size());
    const ByName opening = ByName::firstRows(conn, OpeningAllSQL(DayBefore(p.bb)), n);
    const ByName sums = ByName::sums(conn, MovementRowsSQL(p.bb, p.sc), MovementAllSQL(p.bb, p.sc), 4, n);
    const ByName adjust = ByName::firstRows(conn, AdjustAllSQL(p.bb, p.sc), n);
    rows.reserve(rows.size() + materials.size());
    for (const Material &m : materials) {
        const QString key = LiteralValue(m.matName);
        Figures f;
        if (const QVariant *v = opening.find(key))
            f.opening = v[0];
        // The sums of a material without movements are missing, not absent.
        std::array<QVariant, 4> s;
        if (const QVariant *v = sums.find(key)) {
            for (int i = 0; i < 4; ++i)
                s[i] = v[i];
        }
        f.sums = s;
        if (const QVariant *v = adjust.find(key))
            f.adjust = v[0];
        rows.push_back(MakeRow(p.bb, m, f));
    }
}

// A view of count rows with the grid's cell operations (no fixed rows).
struct RowsView {
    CountRows &v;
    int rows() const { return int(v.size()); }
    int fixedRows() const { return 0; }
    QString textMatrix(int r, int c) const { return v.at(r).cells.at(c); }
    void setTextMatrix(int r, int c, const QString &t) { v.at(r).cells.at(c) = t; }
    QVariant rowData(int r) const { return v.at(r).tag; }
};

template <class Grid>
double Cell(const Grid &g, int row, int col)
{
    return ReadNum(g.textMatrix(row, col));
}

// Deliveries, stock and restock note of one row.
template <class Grid>
void ApplyDeliveries(Grid &g, int r, const QVariant &sumQty)
{
    const double c3 = Cell(g, r, CountCol::BBQty);
    const double c4 = Cell(g, r, CountCol::InQty);
    const double c5 = Cell(g, r, CountCol::SInQty);
    const double c6 = Cell(g, r, CountCol::SOutQty);
    const double c7 = Cell(g, r, CountCol::ScrapQty);
    const double c11 = Cell(g, r, CountCol::AdjustQty);
    const double deliveries = NumOf(sumQty);
    const double stock = c3 + c4 + c5 - c6 - c7 - deliveries + c11;
    g.setTextMatrix(r, CountCol::SaleQty, PlainNum(deliveries));
    g.setTextMatrix(r, CountCol::SCQty, CalcNum(stock));
    const QVariant tag = g.rowData(r);
    if (tag.isValid() && !tag.isNull() && tag.typeId() == QMetaType::Double && stock <= tag.toDouble())
        g.setTextMatrix(r, CountCol::Remark, RestockNote(tag.toDouble()));
}

template <class Grid>
void FillDeliveries(Grid &g, Connection &conn, QString bb, const QString &sc, const QString &shift, CountPath path)
{
    if (bb.isEmpty())
        bb = QStringLiteral("2000/01/01");
    const int last = g.rows() - 1;
    if (path == CountPath::Fast) {
        const ByName sums = ByName::sums(conn, DeliveryRowsSQL(bb, sc, shift), DeliveryAllSQL(bb, sc, shift), 1, last);
        for (int r = g.fixedRows(); r <= last; ++r) {
            const QVariant *v = sums.find(LiteralValue(g.textMatrix(r, CountCol::MatName)));
            ApplyDeliveries(g, r, v ? v[0] : QVariant());
        }
        return;
    }
    for (int r = g.fixedRows(); r <= last; ++r) {
        Recordset rs = conn.execute(DeliverySQL(g.textMatrix(r, CountCol::MatName), bb, sc, shift));
        QVariant sum;
        if (!rs.eof())
            sum = rs.value(QStringLiteral("SumQty"));
        rs.close();
        ApplyDeliveries(g, r, sum);
    }
}

template <class Grid>
bool CalcSaleQtyT(Grid &g, Connection &conn, const QString &bb, const QString &sc, const QString &shift,
                  CountPath path)
{
    try {
        FillDeliveries(g, conn, bb, sc, shift, path);
        return true;
    } catch (...) {
        ErrMsg(QStringLiteral("fmQM4471_CalcSaleQty"));
        return false;
    }
}

template <class Grid>
void AddRowsT(Grid &g, const CountRows &rows)
{
    const int start = g.rows();
    g.setRows(start + int(rows.size()));
    for (int i = 0; i < int(rows.size()); ++i) {
        const CountRow &row = rows[i];
        for (int c = 0; c < kCountCols; ++c) {
            if (!row.cells[c].isEmpty())
                g.setTextMatrix(start + i, c, row.cells[c]);
        }
        g.setRowData(start + i, row.tag);
    }
}

// Opening + purchases + transfers in - transfers out - scrap - deliveries.
template <class Grid>
double BookQty(const Grid &g, int row)
{
    return Cell(g, row, CountCol::BBQty) + Cell(g, row, CountCol::InQty) + Cell(g, row, CountCol::SInQty)
        - Cell(g, row, CountCol::SOutQty) - Cell(g, row, CountCol::ScrapQty) - Cell(g, row, CountCol::SaleQty);
}

template <class Grid>
bool CalcSCQtyT(Grid &g, int row)
{
    try {
        const double c11 = Cell(g, row, CountCol::AdjustQty);
        g.setTextMatrix(row, CountCol::SCQty, CalcNum(c11 + BookQty(g, row)));
        return true;
    } catch (...) {
        ErrMsg(QStringLiteral("fmQM4471_CalcSCQty"));
        return false;
    }
}

template <class Grid>
bool CalcAdjustQtyT(Grid &g, int row)
{
    try {
        const double c9 = Cell(g, row, CountCol::SCQty);
        g.setTextMatrix(row, CountCol::AdjustQty, CalcNum(c9 - BookQty(g, row)));
        return true;
    } catch (...) {
        ErrMsg(QStringLiteral("fmQM4471_CalcAdjustQty"));
        return false;
    }
}

} // namespace

bool ShiftedDeliveries(const QString &shiftMatRpt)
{
    return shiftMatRpt == QLatin1String("Y");
}

QString DeliveryOrderNoCondition(const QString &shiftMatRpt)
{
    if (ShiftedDeliveries(shiftMatRpt))
        return QStringLiteral("Left(OrderNo,3) = 'TRV' ") + QStringLiteral("   And OrderNo <>  'TRV' ");
    return QStringLiteral("OrderNo = 'TRV' ");
}

bool IsHeadOfficeDelivery(const QString &orderNo, const QString &shiftMatRpt)
{
    if (ShiftedDeliveries(shiftMatRpt))
        return orderNo.left(3) == kStoreCode && orderNo != kStoreCode;
    return orderNo == kStoreCode;
}

namespace {

QString MaterialQuery(const QString &columns, const QString &matType)
{
    QString sql = QStringLiteral("SELECT ") + columns + QStringLiteral(" FROM MATLIST ") + QStringLiteral(" Where 1 = 1 ");
    if (!matType.isEmpty())
        sql += QStringLiteral("  AND MatType = ") + QS(matType);
    sql += QStringLiteral(" And MatType <> ") + QS(QStringLiteral("PM"))
        + QStringLiteral(" ORDER BY MatType, MatNo, MatName ");
    return sql;
}

} // namespace

QString MaterialQuerySQL(const QString &matType)
{
    return MaterialQuery(QStringLiteral("* "), matType);
}

std::vector<Material> LoadMaterials(Connection &conn, const QString &matType)
{
    std::vector<Material> out;
    // The same rows as the material query, only the columns the count shows.
    const QString sql = MaterialQuery(QStringLiteral("MatNo, MatName, Remark "), matType);
    if (conn.scanRaw(sql, [](const QList<FieldInfo> &) {},
                     [&out](const RawRow &row) { out.push_back({RowText(row, 0), RowText(row, 1), RowText(row, 2)}); }))
        return out;
    Recordset rs = conn.execute(sql);
    const int name = rs.fieldIndex(QStringLiteral("MatName"));
    const int remark = rs.fieldIndex(QStringLiteral("Remark"));
    const int number = rs.fieldIndex(QStringLiteral("MatNo"));
    while (!rs.eof()) {
        out.push_back({ValueText(rs.value(number)), ValueText(rs.value(name)), ValueText(rs.value(remark))});
        rs.moveNext();
    }
    rs.close();
    return out;
}

QVariant ReorderLevel(const QString &remark)
{
    if (!IsNumeric(remark))
        return {};
    return QVariant(ReadNum(remark));
}

QString RestockNote(double level)
{
    return QStringLiteral("請補貨(") + PlainNum(level) + u')';
}

void BuildCountRows(Connection &conn, const std::vector<Material> &materials, const CountPeriod &period,
                    CountRows &rows, CountPath path)
{
    if (path == CountPath::Fast)
        BuildFast(conn, materials, period, rows);
    else
        BuildReference(conn, materials, period, rows);
}

void AddCountRows(FlexGridModel &grid, const CountRows &rows)
{
    AddRowsT(grid, rows);
}

bool CalcSaleQty(FlexGridModel &grid, Connection &conn, const QString &bb, const QString &sc,
                 const QString &shiftMatRpt, CountPath path)
{
    return CalcSaleQtyT(grid, conn, bb, sc, shiftMatRpt, path);
}

CountRows CalculateCount(Connection &conn, const CountPeriod &period, CountPath path)
{
    CountRows rows;
    BuildCountRows(conn, LoadMaterials(conn, period.matType), period, rows, path);
    RowsView view{rows};
    FillDeliveries(view, conn, period.bb, period.sc, period.shiftMatRpt, path);
    return rows;
}

bool CalcSCQty(FlexGridModel &grid, int row)
{
    return CalcSCQtyT(grid, row);
}

bool CalcAdjustQty(FlexGridModel &grid, int row)
{
    return CalcAdjustQtyT(grid, row);
}

double BookQuantity(const FlexGridModel &grid, int row)
{
    return BookQty(grid, row);
}

double NumOf(const QVariant &value)
{
    if (value.isNull() || !value.isValid())
        return 0.0;
    // A double that is a whole number of thousandths reads back from its
    // plain form as itself; the text round trip is then skipped.
    if (value.typeId() == QMetaType::Double) {
        const double d = value.toDouble();
        if (std::fabs(d) < 1e12 && double(std::llround(d * 1000.0)) / 1000.0 == d)
            return d + 0.0;
    }
    return ReadNum(ValueText(value));
}

QString ValueText(const QVariant &value)
{
    if (value.isNull() || !value.isValid())
        return {};
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return PlainNum(value.toDouble());
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("yyyy/MM/dd"));
    case QMetaType::QDateTime:
        return value.toDateTime().toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
    default:
        return value.toString();
    }
}

} // namespace trv
