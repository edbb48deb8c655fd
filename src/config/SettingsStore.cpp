#include "config/SettingsStore.h"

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
    s.setValue(section + u'/' + key, value);
    s.sync();
}

} // namespace trv
