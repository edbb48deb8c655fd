#pragma once

#include <QByteArray>
#include <QString>

namespace trv {

// True when the path exists and is a folder (IsDir) or not a folder (IsFile);
// every failure reads as false.
bool IsDir(const QString &path);
bool IsFile(const QString &path);

// The path with `sep` at its end (the empty text stays empty). Callers pass
// the Windows separator "\", which means the platform's own here.
QString AddPathSep(const QString &path, const QString &sep = QStringLiteral("\\"));

// Blocks the calling thread for the seconds given, truncated to whole
// milliseconds.
void Delay(double seconds);

} // namespace trv
