#pragma once

#include <QString>

namespace trv {

class Connection;

// System parameters kept in globals at start-up.
inline QString gOPDate;        // business date, "YYYY/MM/DD"
inline QString gStoreID;       // id of the store or site
inline QString gUseNatecCard;  // upper case, "N" by default
inline QString gBakPath;       // folder for backup copies of the daily data file
inline QString gCDType;        // customer display type and port
inline QString gCDPort;

// Reads one system parameter of xxPARAM. True when the row exists and its
// value is not empty; `value` gets the stored value when the row exists and
// stays untouched when it does not.
bool getParamValue(const QString &paramID, QString &value);

// Updates one system parameter, or inserts it when no row was updated.
// Reports a failure under "SetParamValue" and answers false.
bool SetParamValue(const QString &paramID, const QString &value);

// The same on a given connection (inside a caller's transaction); throws
// AppError when the parameter could not be written.
void StoreParamValue(Connection &conn, const QString &paramID, const QString &value);

// The suite's start-up routine: loads the parameters kept in globals,
// repairs the business date, checks the pay type and the customer display,
// and keeps two table definitions up to date.
void InitQM5();

} // namespace trv
