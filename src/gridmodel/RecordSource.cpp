/*
 * Converts field values to the text grid cells show, and forwards each RecordsetSource call to the
 * Recordset it refers to.
 */
#include "gridmodel/RecordSource.h"

#include <QDate>
#include <QDateTime>

#include "db/Recordset.h"
#include "base/NumberForm.h"

namespace trv {

QString FieldText(const QVariant &value)
{
    // Missing values of every type come out empty, before any type is examined.
    if (value.isNull() || !value.isValid())
        return {};
    switch (value.metaType().id()) {
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("yyyy/MM/dd"));
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        // A date-time at exactly 00:00:00 shows only its date, any other time adds HH:mm:ss.
        return dt.time() == QTime(0, 0)
            ? dt.date().toString(QStringLiteral("yyyy/MM/dd"))
            : dt.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
    }
    case QMetaType::Double:
    case QMetaType::Float:
        // Floating values go through PlainNum so they never show an exponent.
        return PlainNum(value.toDouble());
    default:
        return value.toString();
    }
}

bool RecordsetSource::isOpen() const { return m_rs.isOpen(); }
int RecordsetSource::fieldCount() const { return m_rs.fieldCount(); }
QString RecordsetSource::fieldName(int field) const { return m_rs.fieldName(field); }
int RecordsetSource::fieldType(int field) const { return m_rs.fieldType(field); }
// A closed recordset counts as ended, so a reader loop stops without asking it for eof.
bool RecordsetSource::atEnd() const { return !m_rs.isOpen() || m_rs.eof(); }
QVariant RecordsetSource::value(int field) const { return m_rs.value(field); }
void RecordsetSource::moveNext() { m_rs.moveNext(); }

} // namespace trv
