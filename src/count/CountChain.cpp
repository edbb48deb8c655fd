/*
 * Builds and runs the query for the distinct pairs of opening date and count date stored in
 * MATRPT, turning each row into a pair of grid-form texts.
 */
#include "count/CountChain.h"

#include "gridmodel/RecordSource.h"
#include "db/Connection.h"

namespace trv {

QString CountChainSQL(const QString &tail)
{
    return QStringLiteral("SELECT Distinct BBDate, SCDate") + QStringLiteral(" FROM MATRPT") + tail;
}

QList<std::pair<QString, QString>> LoadCountChain(Connection &conn, const QString &tail)
{
    QList<std::pair<QString, QString>> chain;
    Recordset rs = conn.execute(CountChainSQL(tail));
    for (; !rs.eof(); rs.moveNext())
        chain.append({FieldText(rs.value(0)), FieldText(rs.value(1))});
    rs.close();
    return chain;
}

} // namespace trv
