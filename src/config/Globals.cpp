#include "config/Globals.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace trv {
namespace {
QString gProgramFolder;
QString gProgramId;
} // namespace

QString ProgramFolder()
{
    if (gProgramFolder.isEmpty() && QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return gProgramFolder;
}

QString ProgramId()
{
    if (gProgramId.isEmpty())
        return QStringLiteral("TRV518");
    return gProgramId;
}

void SetProgramFolder(const QString &folder)
{
    gProgramFolder = folder;
}

void SetProgramId(const QString &id)
{
    gProgramId = id;
}

int VersionMajor() { return TRV518_VERSION_MAJOR; }
int VersionMinor() { return TRV518_VERSION_MINOR; }
int VersionRevision() { return TRV518_VERSION_PATCH; }

} // namespace trv
