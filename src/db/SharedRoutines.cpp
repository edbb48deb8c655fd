/*
 * Small file-system and timing helpers. The path helpers treat an empty path as nothing to work on
 * rather than as the current folder.
 */
#include "db/SharedRoutines.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QThread>

namespace trv {

bool IsDir(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    return info.exists() && info.isDir();
}

bool IsFile(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    return info.exists() && !info.isDir();
}

QString AddPathSep(const QString &path, const QString &sep)
{
    if (path.isEmpty())
        return path;
    // The Windows separator stands for the platform's own.
    const QString native = sep == QLatin1String("\\") ? QString(QDir::separator()) : sep;
    // Either form at the end counts, so "data\" stays as it is, while "data" becomes "data/" on
    // Unix.
    if (path.endsWith(native) || path.endsWith(sep))
        return path;
    return path + native;
}


void Delay(double seconds)
{
    if (seconds <= 0)
        return;
    // For example, 0.0015 seconds becomes a sleep of 1 millisecond.
    QThread::msleep(static_cast<unsigned long>(seconds * 1000.0));
}

} // namespace trv
