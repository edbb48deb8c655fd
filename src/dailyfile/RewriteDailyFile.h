#pragma once

#include "base/UserSeam.h"

#include <QString>

namespace trv {

// The daily data file's name for a day "YYYY/MM/DD" and a store id:
// "DD" + YYYYMMDD + "_" + store id + ".TXT". The store id is used as it is.
QString DDFileName(const QString &day, const QString &storeID);

// The folder the daily data files go to, with a separator at its end: the
// DAT folder beside the program folder, or the FTPDir/Log folder two levels
// up when the program folder's path holds "VivirAvod" and that folder exists.
QString DDFileFolder(const QString &programFolder);

// Why a store id cannot be part of a file name (it holds a path separator,
// "..", or a control character); empty when it can.
QString StoreIdFileNameProblem(const QString &storeID);

// After a count for `countDate` ("YYYY/MM/DD") was committed: when that day
// lies before the business date gOPDate, writes the day's data file again
// (deleting the old one first), copies it to the backup folder (parameter
// BakPath, else "C:\QM58_SD") when that folder exists, and shows and logs
// each outcome under the action "重轉DD檔". True when there was nothing to do
// or the file was written; false otherwise (each failure already reported).
// progress, when given, is called between the steps.
// What a commit whose day's file failed tells the user: the count is stored,
// the day's file is not (the old one, if any, is unchanged).
QString DailyFileNotRewritten(const QString &countDate);

bool RewriteDailyFile(const QString &countDate, const PanelMessage &panel, const Progress &progress = {});

} // namespace trv
