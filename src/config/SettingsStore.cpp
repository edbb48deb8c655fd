#include "config/SettingsStore.h"

#include "base/WholeFile.h"

#include <QSettings>

namespace trv {
namespace {
const QString kOrganisation = QStringLiteral("VB and VBA Program Settings");
}

QString GetSetting(const QString &app, const QString &section, const QString &key, const QString &defaultValue)
{
    QSettings s(QSettings::NativeFormat, QSettings::UserScope, kOrganisation, app);
    const QVariant v = s.value(section + u'/' + key);
    if (!v.isValid())
        return defaultValue;
    return v.toString();
}

void SaveSetting(const QString &app, const QString &section, const QString &key, const QString &value)
{
    QSettings s(QSettings::NativeFormat, QSettings::UserScope, kOrganisation, app);
    // The store holds connection strings and passwords: a file made here is
    // made its owner's alone before anything is in it, and Qt keeps the mode
    // of a file it rewrites.
    CreateOwnerOnlyFile(s.fileName());
    s.setValue(section + u'/' + key, value);
    s.sync();
}

} // namespace trv
