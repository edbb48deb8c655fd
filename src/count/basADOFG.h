#pragma once

#include <QString>

namespace trv {

class Connection;
class FlexGridModel;

// Runs a query and fills the grid's data rows with its result, keeping the
// header captions: one cell per field (dates other than FileDate and
// UpdDate in display form), row tag 9 on every loaded row. With append the
// rows follow the present ones. Answers true when the result had rows and
// all were loaded; a failure is reported under "LoadFG" with the statement.
// The query runs on gConn unless a connection is given.
bool LoadFG(FlexGridModel &grid, const QString &pvSQL, bool append = false, Connection *conn = nullptr);

} // namespace trv
