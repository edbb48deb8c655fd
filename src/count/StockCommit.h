#pragma once

#include "base/UserSeam.h"

#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace trv {

class Connection;
class FlexGridModel;

// One MATRPT row as a commit writes it: the row number the database gave it
// and the grid's cells as text (the insert turns them into SQL values).
struct CountRecord {
    qint64 RNo = 0;
    QString StoreID;
    QString SCDate;
    QString SCFlag;
    QString BBDate;
    QString MatName;
    QString BBQty;
    QString InQty;
    QString SInQty;
    QString SOutQty;
    QString ScrapQty;
    QString SaleQty;
    QString SOQty;
    QString AdjustQty;
    QString SCQty;
    QString Remark;
};

// The records of a grid's data rows, in grid order, for a count date.
std::vector<CountRecord> CountRecords(const FlexGridModel &grid, const QString &countDate);

// The insert statement of one record, and its values part (from the first
// value to the closing parenthesis) that a multi-row insert repeats.
QString MatRptInsertSQL(const CountRecord &record);
QString MatRptInsertValues(const CountRecord &record);

// The delete that makes room for a count: every stored row of the count
// date, or with a category only the rows of that category's materials.
QString MatRptDeleteSQL(const QString &countDate, const QString &matType);

// Inserts one record and reads its RNo back with the identity query.
// Throws AppError.
void InsertMatRpt(Connection &conn, CountRecord &record);
// The same, reporting a failure under "ADD_MATRPT" and answering false.
bool ADD_MATRPT(CountRecord &record, Connection &conn);

// Batched: multi-row inserts of up to kMatRptBatchRows rows (SQLite and
// PostgreSQL; other kinds insert row by row). PerRow: one insert and one
// identity query per row.
enum class SaveMode { Batched, PerRow };
inline constexpr int kMatRptBatchRows = 1000;

// How long a commit waits for another workstation's commit of the same
// count date before it gives up (PostgreSQL).
inline int gCountLockWaitSeconds = 30;

// Replaces the stored count of countDate by the records, in one
// transaction: the delete, then every insert, in record order (so RNo
// follows it), each record's RNo set, then sameTransaction when given. On PostgreSQL commits of the same
// count date wait for each other. afterRows, when given, is called with the
// number of records inserted so far after each insert step. On failure the
// transaction is rolled back, *failedRecord (when given) is the index of the
// record whose insert failed (the first of its batch), or -1 when the
// failure lay elsewhere, and AppError is thrown.
void StoreCount(Connection &conn, std::vector<CountRecord> &records, const QString &countDate,
                const QString &matType, SaveMode mode = SaveMode::Batched, int *failedRecord = nullptr,
                const std::function<void(int)> &afterRows = {},
                const std::function<void(Connection &)> &sameTransaction = {});

// What a commit records besides the rows: the program that commits (the
// activity row's ProgID) and a remark for that row, when there is one.
struct CountCommitNote {
    QString progID;
    std::optional<QString> logRemark;
};

// The whole commit of a count as one transaction: the rows (as StoreCount),
// the system parameter "SCDate" set to the count date and the activity row
// "庫存結算" / "結算日期" + date. Either all of them are in the database
// afterwards or none is (the count stored before stays). Throws AppError.
void CommitCount(Connection &conn, std::vector<CountRecord> &records, const QString &countDate,
                 const QString &matType, const CountCommitNote &note, SaveMode mode = SaveMode::Batched,
                 int *failedRecord = nullptr, const std::function<void(int)> &afterRows = {});

// Stores the grid's data rows as the count of countDate (a stored-form date)
// for the category matType (empty for all). False without a message when
// the date is not a date; on a failure the error report ("ADD_MATRPT" for an
// insert, "SaveMATRPT" otherwise) and the box "無法存檔" follow, and the
// count stored before stays as it was. afterRows, when given, is called
// with the number of rows stored so far after each insert step (the window
// moves its current row along and keeps itself painted).
// With a note, the parameter and the activity row of CommitCount are
// written in the same transaction (a failure there is reported under
// "SaveMATRPT").
bool SaveMATRPT(const FlexGridModel &grid, const QString &countDate, const QString &matType, Connection &conn,
                SaveMode mode = SaveMode::Batched, const Progress &afterRows = {},
                const CountCommitNote *note = nullptr);

} // namespace trv
