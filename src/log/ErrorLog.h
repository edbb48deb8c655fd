#pragma once

#include "base/UserSeam.h"

#include <QString>

namespace trv {

// The two log files, set at start-up by InitGlobal.
inline QString gLogFile;  // the activity log
inline QString gErrFile;  // the error log

// Error reports. Each appends a six-line record about the current error
// (gErr, taken from the exception being handled when called in a catch
// block) to gErrFile. ErrMsg and ErrMsgRet also beep and show the record's
// lines 2 to 6 in a warning box. The name and the error text are written
// and shown with their passwords masked (MaskPasswords).
void ErrMsg(const QString &name);
void ErrLog(const QString &name);
MsgAnswer ErrMsgRet(const QString &name);

// The record's text without its time line (what the box shows).
QString ErrorText(const QString &name, qint32 number, const QString &description);

// Appends "YYYY-MM-DD HH:MM:SS => text" to the activity log (gLogFile unless
// another file is given), the text's passwords masked. A failure goes to the
// error log.
void WriteLog(const QString &text, const QString &file = QString());

// Delete the activity or error log when it is larger than limit * 1024 bytes.
void CheckLogSize(qint64 limit = 100);
void CheckErrSize(qint64 limit = 100);

// Appends bytes to a file, creating it readable and writable by its owner
// only (mode 0600; a file that is there keeps its mode); throws AppError on
// failure.
void AppendToFile(const QString &path, const QByteArray &bytes);

} // namespace trv
