#pragma once

#include "log/ErrorLog.h"  // gLogFile and gErrFile, which InitGlobal sets

#include <QString>

namespace trv {

// Settings globals, set at start-up by InitGlobal and read everywhere.
inline QString gIniFile;   // the settings file
inline QString gCustName;  // customer (store or company) shown on reports
inline QString gCalendar;  // display form of dates
inline QString gDateSep;   // separator of the display form
inline QString gLogoFile;  // report logo
inline QString gWSName;    // the workstation's computer name

// The user handed over by the menu program.
inline QString gUserID;
inline QString gGrpID;
inline QString gIDMenuCntStr;

// Texts in which a routine builds its statement or message just before use.
inline QString gSQL;
inline QString gMsg;

// The folder of the running program and the program id (the executable's
// base name). Tests and tools may point them elsewhere before start-up.
QString ProgramFolder();
QString ProgramId();
void SetProgramFolder(const QString &folder);
void SetProgramId(const QString &id);

// The program's version text parts.
int VersionMajor();
int VersionMinor();
int VersionRevision();

} // namespace trv
