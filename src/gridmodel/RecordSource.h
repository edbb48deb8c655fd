#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace trv {

// An open, forward-read result as the dialogs and grid loaders see it: field
// names, then rows read one after another until the end. The database layer's
// results are handed over through an adapter deriving from this; MemoryRecords
// holds rows in memory.
class RecordSource {
public:
    virtual ~RecordSource() = default;

    virtual bool isOpen() const { return true; }
    virtual int fieldCount() const = 0;
    virtual QString fieldName(int field) const = 0;
    // The field's ADO type code (0 when the source does not know it).
    virtual int fieldType(int) const { return 0; }
    // True when there is no current row (the end has been reached).
    virtual bool atEnd() const = 0;
    // The current row's value; a null QVariant for a missing value.
    virtual QVariant value(int field) const = 0;
    virtual void moveNext() = 0;
};

// Rows held in memory, read from the first one.
class MemoryRecords final : public RecordSource {
public:
    MemoryRecords() = default;
    MemoryRecords(QStringList names, QList<QVariantList> rows)
        : m_names(std::move(names)), m_rows(std::move(rows)) {}

    int fieldCount() const override { return static_cast<int>(m_names.size()); }
    QString fieldName(int field) const override { return m_names.value(field); }
    bool atEnd() const override { return m_pos >= m_rows.size(); }
    QVariant value(int field) const override { return atEnd() ? QVariant() : m_rows.at(m_pos).value(field); }
    void moveNext() override { if (!atEnd()) ++m_pos; }

private:
    QStringList m_names;
    QList<QVariantList> m_rows;
    qsizetype m_pos = 0;
};

class Recordset;

// A database result seen as a record source; both refer to the same rows.
class RecordsetSource final : public RecordSource {
public:
    explicit RecordsetSource(Recordset &rs) : m_rs(rs) {}
    bool isOpen() const override;
    int fieldCount() const override;
    QString fieldName(int field) const override;
    int fieldType(int field) const override;
    bool atEnd() const override;
    QVariant value(int field) const override;
    void moveNext() override;

private:
    Recordset &m_rs;
};

// A field value as a grid cell shows it: empty for a missing value, dates as
// YYYY/MM/DD (with the time when it is not midnight), numbers without
// exponent up to 15 significant digits.
QString FieldText(const QVariant &value);

} // namespace trv
