/*
 * Implements the forward-only result handle: a Recordset is a thin view over a shared
 * RecordsetData, whose row source hands rows one at a time into `current`. Every read goes through
 * checked(), so a released result throws ObjectClosed. advance() drops the source once it is
 * exhausted. detach() swaps a live source for a memory buffer of the unread rows. release() ends
 * the result for every copy at once, since copies share the data.
 */
#include "db/Recordset.h"

#include "db/AdoTypes.h"
#include "base/AppError.h"

namespace trv {
namespace {

// Used by checked(), so every read of a closed or default-constructed result fails with the same
// code and text.
[[noreturn]] void ThrowClosed()
{
    throw AppError(DbErr::ObjectClosed, QStringLiteral("Operation is not allowed when the result is closed."));
}

} // namespace

void RecordsetData::advance()
{
    // With no source, whether after exhaustion or release, the result just stays at its end.
    if (!source) {
        atEnd = true;
        current.clear();
        return;
    }
    try {
        if (source->fetch(current)) {
            atEnd = false;
            return;
        }
    } catch (...) {
        release();
        throw;
    }
    atEnd = true;
    current.clear();
    source.reset(); // the engine's side of the result is done
}

void RecordsetData::detach()
{
    if (!source || !source->isLive())
        return;
    // The row already read stays in `current` and only unread rows are buffered, so the next
    // advance() continues where the stream stopped.
    QList<QList<QVariant>> rest;
    QList<QVariant> row;
    try {
        while (source->fetch(row))
            rest.append(std::move(row));
    } catch (...) {
        release();
        throw;
    }
    source = std::make_unique<BufferedRows>(std::move(rest));
}

void RecordsetData::release()
{
    source.reset();
    current.clear();
    atEnd = true;
    open = false;
}

Recordset::Recordset(std::shared_ptr<RecordsetData> data) : d(std::move(data)) {}

const RecordsetData &Recordset::checked() const
{
    // A default-constructed Recordset has no data and counts as closed.
    if (!d || !d->open)
        ThrowClosed();
    return *d;
}

bool Recordset::isOpen() const
{
    return d && d->open;
}

bool Recordset::eof() const
{
    return checked().atEnd;
}

void Recordset::moveNext()
{
    if (checked().atEnd)
        throw AppError(DbErr::NoCurrentRecord, QStringLiteral("There is no current row: the result is at its end."));
    // The check above makes a step past the end an error; advance() on its own would quietly stay
    // at the end.
    d->advance();
}

void Recordset::close()
{
    if (d)
        d->release();
}

int Recordset::fieldCount() const
{
    return int(checked().fields.size());
}

const QList<FieldInfo> &Recordset::fields() const
{
    return checked().fields;
}

QString Recordset::fieldName(int index) const
{
    const RecordsetData &data = checked();
    if (index < 0 || index >= data.fields.size())
        throw AppError(DbErr::ItemNotFound, QStringLiteral("The result has no field number %1.").arg(index));
    return data.fields.at(index).name;
}

int Recordset::fieldType(int index) const
{
    const RecordsetData &data = checked();
    if (index < 0 || index >= data.fields.size())
        throw AppError(DbErr::ItemNotFound, QStringLiteral("The result has no field number %1.").arg(index));
    return data.fields.at(index).type;
}

int Recordset::fieldIndex(const QString &name) const
{
    const RecordsetData &data = checked();
    for (qsizetype i = 0; i < data.fields.size(); ++i) {
        // The first match wins, so with two fields named "id" and "ID" the lower number comes
        // back.
        if (data.fields.at(i).name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

QVariant Recordset::value(int index) const
{
    const RecordsetData &data = checked();
    if (index < 0 || index >= data.fields.size())
        throw AppError(DbErr::ItemNotFound, QStringLiteral("The result has no field number %1.").arg(index));
    // The field number is checked first, so an unknown field reports ItemNotFound even at the end.
    if (data.atEnd)
        throw AppError(DbErr::NoCurrentRecord, QStringLiteral("There is no current row: the result is at its end."));
    return data.current.value(index);
}

QVariant Recordset::value(const QString &name) const
{
    const int index = fieldIndex(name);
    if (index < 0)
        throw AppError(DbErr::ItemNotFound, QStringLiteral("The result has no field named \"%1\".").arg(name));
    return value(index);
}

bool Recordset::isStreamed() const
{
    // False once the source has been exhausted (dropped) or detached (replaced by a buffer).
    return d && d->source && d->source->isLive();
}

} // namespace trv
