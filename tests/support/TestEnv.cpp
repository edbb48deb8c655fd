/*
 * Gives each test a throwaway program root, plus small whole-file read and write helpers. The
 * constructor makes bin, DAT, LOG and settings under a temporary folder, makes bin the program
 * folder, and points both user-scope QSettings formats at the settings folder. The destructor
 * clears the program folder again, and QTemporaryDir removes the tree.
 */
#include "TestEnv.h"

#include "config/Globals.h"

#include <QDir>
#include <QFile>
#include <QSettings>

namespace trv::test {

ProgramRoot::ProgramRoot()
{
    QDir d(m_dir.path());
    d.mkpath(QStringLiteral("bin"));
    d.mkpath(QStringLiteral("DAT"));
    d.mkpath(QStringLiteral("LOG"));
    d.mkpath(QStringLiteral("settings"));
    // The program folder is set before the settings paths, so code that runs later in the test
    // sees bin as its program folder.
    SetProgramFolder(bin());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir.path() + QStringLiteral("/settings"));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.path() + QStringLiteral("/settings"));
}

ProgramRoot::~ProgramRoot()
{
    // An empty folder name clears the program folder, so a later root must set its own.
    SetProgramFolder(QString());
}

void ProgramRoot::writeIni(const QByteArray &bytes, const QString &name) const
{
    QFile f(dat() + u'/' + name);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
}

bool UnderCI()
{
    // Only the exact value "true" counts; "1" or "TRUE" does not.
    return qgetenv("CI") == "true";
}

QByteArray ReadBytes(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

bool WriteBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // Each step must succeed in order. A short write or a failed flush gives false, even though
    // the file may already be truncated.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size() && f.flush();
}

} // namespace trv::test
