#pragma once

#include <QByteArray>
#include <QString>

namespace trv {

// Text files of the program (logs, the daily data file, CSV exports) are
// written in code page 950 (Big5 with the Microsoft extensions). A character
// that the code page lacks becomes "?".
QByteArray EncodeCp950(const QString &text);

// Reads code page 950 bytes; a byte sequence that is not code page 950 reads
// as U+FFFD.
QString DecodeCp950(const QByteArray &bytes);

// True when the bytes are well-formed UTF-8 (an empty text is).
bool IsValidUtf8(const QByteArray &bytes);

// A settings or input file edited here may be UTF-8 (with or without a
// byte-order mark) or code page 950: read UTF-8 when it is valid UTF-8.
QString DecodeUtf8OrCp950(const QByteArray &bytes);

} // namespace trv
