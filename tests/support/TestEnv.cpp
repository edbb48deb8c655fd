#include "TestEnv.h"

#include "config/Globals.h"
#include "db/Connection.h"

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

QString PgDatabaseString(const QString &database)
{
    return QStringLiteral("Provider=PostgreSQL OLE DB Provider;Data Source=%1;Port=%2;Location=%3;User ID=%4;Password=%5")
        .arg(qEnvironmentVariable("TRV518_PG_HOST", QStringLiteral("127.0.0.1")), qEnvironmentVariable("TRV518_PG_PORT"),
             database, qEnvironmentVariable("TRV518_PG_USER", QStringLiteral("trv518")),
             qEnvironmentVariable("TRV518_PG_PASSWORD"));
}

QString PgConnectionString()
{
    if (qgetenv("TRV518_PG_PORT").isEmpty())
        return {};
    return PgDatabaseString(qEnvironmentVariable("TRV518_PG_DB", QStringLiteral("trv518")));
}

namespace {

void InServerDatabase(const QStringList &statements)
{
    Connection admin;
    admin.setConnectionString(PgConnectionString());
    admin.open();
    for (const QString &sql : statements)
        admin.execute(sql);
}

} // namespace

void CreatePgDatabase(const QString &name, const QStringList &settings)
{
    InServerDatabase(QStringList{QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name),
                                 QStringLiteral("CREATE DATABASE ") + name}
                     + settings);
}

void DropPgDatabase(const QString &name)
{
    if (!PgConnectionString().isEmpty())
        InServerDatabase({QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name)});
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
