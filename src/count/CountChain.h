#pragma once

#include <QList>
#include <QString>
#include <utility>

namespace trv {

class Connection;

// The stored head-office counts as (opening date, count date) pairs: the
// statement that lists each pair once. `tail` follows "FROM MATRPT" as it
// stands (its Where and Order By clauses with their own blanks).
QString CountChainSQL(const QString &tail);

// Runs that statement and gives the pairs as the grids show them (FieldText), in the order the
// tail asks for. Throws AppError.
QList<std::pair<QString, QString>> LoadCountChain(Connection &conn, const QString &tail);

} // namespace trv
