#pragma once

#include <QString>

namespace trv {

// The per-user settings store shared with the suite's other programs: text
// values by application, section and key. A missing value reads as the
// default (empty unless given).
QString GetSetting(const QString &app, const QString &section, const QString &key,
                   const QString &defaultValue = QString());
// Writes a value and flushes it at once, so nothing waits for an orderly exit.
// A settings file (and folder) that is not there yet is made readable by its
// owner only (mode 0600, the folder 0700); one that is there keeps its mode.
void SaveSetting(const QString &app, const QString &section, const QString &key, const QString &value);

} // namespace trv
