/*
 * Turns a field value into display text. Null or invalid values become empty text, dates use
 * yyyy/MM/dd, and date-times drop their time when it is midnight. Floating numbers lose trailing
 * zeros, and every other type uses QVariant::toString.
 */
#include "dialogs/RecordSource.h"

#include <QDate>
#include <QDateTime>

namespace trv {

QString FieldText(const QVariant &value)
{
    if (value.isNull() || !value.isValid())
        return {};
    switch (value.metaType().id()) {
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("yyyy/MM/dd"));
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        return dt.time() == QTime(0, 0)
            ? dt.date().toString(QStringLiteral("yyyy/MM/dd"))
            : dt.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
    }
    case QMetaType::Double:
    case QMetaType::Float: {
        // 15 significant digits at most, written out without an exponent.
        const double d = value.toDouble();
        // For example, 0.00001 comes out of 'g' as "1e-05". Fixed notation then gives
        // "0.000010000000000", which the trimming below turns into "0.00001".
        QString s = QString::number(d, 'g', 15);
        if (s.contains(u'e') || s.contains(u'E'))
            s = QString::number(d, 'f', 15);
        // Zeros are trimmed only after a decimal point, so a value like "100" keeps its zeros.
        if (s.contains(u'.')) {
            while (s.endsWith(u'0'))
                s.chop(1);
            if (s.endsWith(u'.'))
                s.chop(1);
        }
        return s;
    }
    default:
        return value.toString();
    }
}

} // namespace trv
