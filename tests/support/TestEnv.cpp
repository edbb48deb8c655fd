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
    SetProgramFolder(bin());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir.path() + QStringLiteral("/settings"));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.path() + QStringLiteral("/settings"));
}

ProgramRoot::~ProgramRoot()
{
    SetProgramFolder(QString());
}

void ProgramRoot::writeIni(const QByteArray &bytes, const QString &name) const
{
    QFile f(dat() + u'/' + name);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
}

QString PgConnectionString()
{
    const QByteArray port = qgetenv("TRV518_PG_PORT");
    if (port.isEmpty())
        return {};
    const QString host = qEnvironmentVariable("TRV518_PG_HOST", QStringLiteral("127.0.0.1"));
    const QString db = qEnvironmentVariable("TRV518_PG_DB", QStringLiteral("trv518"));
    const QString user = qEnvironmentVariable("TRV518_PG_USER", QStringLiteral("trv518"));
    const QString pwd = qEnvironmentVariable("TRV518_PG_PASSWORD");
    return QStringLiteral("Provider=PostgreSQL OLE DB Provider;Data Source=%1;Port=%2;Location=%3;User ID=%4;Password=%5")
        .arg(host, QString::fromLatin1(port), db, user, pwd);
}

bool UnderCI()
{
    return qgetenv("CI") == "true";
}

QByteArray ReadBytes(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

} // namespace trv::test
