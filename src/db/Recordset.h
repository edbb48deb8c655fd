#pragma once

#include "db/Backend.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <memory>

namespace trv {

struct RecordsetData;

// A forward-only, read-only result. It starts on its first row; eof() is
// true when there is none left. Copies refer to the same result, like object
// references. Values are QVariants: a missing value is a null QVariant of the
// field's value type, kept apart from an empty text. Date fields hold
// QDateTime values. Reading a closed result throws AppError.
class Recordset {
public:
    Recordset() = default;

    bool isOpen() const;
    bool eof() const;
    void moveNext();
    void close();

    int fieldCount() const;
    QString fieldName(int index) const;
    int fieldType(int index) const;
    const QList<FieldInfo> &fields() const;
    // The number of the first field of that name, compared without regard to
    // letter case; -1 when there is none.
    int fieldIndex(const QString &name) const;

    // The current row's value (throws at eof, or for an unknown field).
    QVariant value(int index) const;
    QVariant value(const QString &name) const;
    bool isNull(int index) const { return value(index).isNull(); }
    bool isNull(const QString &name) const { return value(name).isNull(); }

    // True while the rows come from the engine as they are read (a stream).
    bool isStreamed() const;

    // Used by Connection to make results.
    explicit Recordset(std::shared_ptr<RecordsetData> data);
    const std::shared_ptr<RecordsetData> &data() const { return d; }

private:
    const RecordsetData &checked() const;
    std::shared_ptr<RecordsetData> d;
};

struct RecordsetData {
    QList<FieldInfo> fields;
    std::unique_ptr<RowSource> source;
    QList<QVariant> current;
    bool atEnd = true;
    bool open = true;

    // Reads the next row into `current`.
    void advance();
    // Reads the remaining rows of a live source into memory, so that another
    // statement may run on the connection without cutting them off.
    void detach();
    // Ends the result: its rows are gone.
    void release();
};

} // namespace trv
