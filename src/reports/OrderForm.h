#pragma once

#include "reports/StockReportRows.h"

#include <QString>

namespace trv {

class Connection;
class PrintDoc;

// The order form's three columns in the table text format.
inline const QString kOrderFormat = QStringLiteral("<2100#>900#>1000;");
inline const QString kOrderHeading = QStringLiteral("物料名稱#庫存量#訂貨量;");

// Pages wider than this (twips) take the order form in two text columns.
constexpr int kOrderTwoColumnsFrom = 5000;
constexpr int kOrderTableWidth = 4000;

// The text columns the order form uses on the document's page: two on a
// page wider than 5000 twips whose columns each hold the 4000-twip table,
// else one.
int OrderFormColumns(const PrintDoc &vsp);

// Writes the order form of one stored count into a document, from its start
// to its end. Throws AppError.
void WriteOrderForm(PrintDoc &vsp, Connection &conn, const QString &storeCode, const QString &pvSCDate);

} // namespace trv
