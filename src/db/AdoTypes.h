#pragma once

#include <QMetaType>
#include <QtGlobal>

namespace trv {

// The field type codes that results carry, numbered as ADO numbers them, so
// that the routines reading results can tell texts, dates and numbers apart.
namespace AdoType {
constexpr int Empty = 0;
constexpr int SmallInt = 2;
constexpr int Integer = 3;
constexpr int Single = 4;
constexpr int Double = 5;
constexpr int Currency = 6;
constexpr int Date = 7;
constexpr int BSTR = 8;
constexpr int Boolean = 11;
constexpr int Variant = 12;
constexpr int Decimal = 14;
constexpr int TinyInt = 16;
constexpr int UnsignedTinyInt = 17;
constexpr int UnsignedSmallInt = 18;
constexpr int UnsignedInt = 19;
constexpr int BigInt = 20;
constexpr int UnsignedBigInt = 21;
constexpr int GUID = 72;
constexpr int Binary = 128;
constexpr int Char = 129;
constexpr int WChar = 130;
constexpr int Numeric = 131;
constexpr int DBDate = 133;
constexpr int DBTime = 134;
constexpr int DBTimeStamp = 135;
constexpr int VarChar = 200;
constexpr int LongVarChar = 201;
constexpr int VarWChar = 202;
constexpr int LongVarWChar = 203;
constexpr int VarBinary = 204;
constexpr int LongVarBinary = 205;
} // namespace AdoType

constexpr bool IsTextType(int type)
{
    return type == AdoType::BSTR || type == AdoType::Char || type == AdoType::WChar
        || (type >= AdoType::VarChar && type <= AdoType::LongVarWChar);
}

constexpr bool IsDateType(int type)
{
    return type == AdoType::Date || (type >= AdoType::DBDate && type <= AdoType::DBTimeStamp);
}

constexpr bool IsNumberType(int type)
{
    return (type >= AdoType::SmallInt && type <= AdoType::Currency) || type == AdoType::Decimal
        || (type >= AdoType::TinyInt && type <= AdoType::UnsignedBigInt) || type == AdoType::Numeric;
}

// The Qt value type a field of this code holds (its null values carry it too).
constexpr QMetaType::Type MetaTypeOfAdoType(int type)
{
    switch (type) {
    case AdoType::SmallInt:
    case AdoType::Integer:
    case AdoType::TinyInt:
    case AdoType::UnsignedTinyInt:
    case AdoType::UnsignedSmallInt:
        return QMetaType::Int;
    case AdoType::UnsignedInt:
    case AdoType::BigInt:
    case AdoType::UnsignedBigInt:
        return QMetaType::LongLong;
    case AdoType::Single:
    case AdoType::Double:
    case AdoType::Currency:
    case AdoType::Decimal:
    case AdoType::Numeric:
        return QMetaType::Double;
    case AdoType::Boolean:
        return QMetaType::Bool;
    case AdoType::Date:
    case AdoType::DBDate:
    case AdoType::DBTimeStamp:
        return QMetaType::QDateTime;
    case AdoType::DBTime:
        return QMetaType::QTime;
    case AdoType::Binary:
    case AdoType::VarBinary:
    case AdoType::LongVarBinary:
        return QMetaType::QByteArray;
    default:
        return QMetaType::QString;
    }
}

// Error numbers the database layer raises itself (ADO's numbers for the same
// conditions); errors of an engine carry the engine's own numbers.
namespace DbErr {
constexpr qint32 InvalidArgument = 3001;   // bad connection string, empty statement
constexpr qint32 NoCurrentRecord = 3021;   // read or move past the end of a result
constexpr qint32 ItemNotFound = 3265;      // no field of that name or number
constexpr qint32 ObjectClosed = 3704;      // the connection or result is closed
constexpr qint32 ObjectOpen = 3705;        // the connection is already open
constexpr qint32 ProviderNotFound = 3706;  // no engine serves the connection string
constexpr qint32 InvalidConnection = 3709; // a transaction step out of order
} // namespace DbErr

} // namespace trv
