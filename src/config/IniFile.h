#pragma once

#include <QString>

namespace trv {

// Reads one key of a profile (INI) file the way the Windows profile functions
// do: section and key names without regard to case, the value trimmed and
// stripped of one pair of enclosing quotes, at most 255 characters, cut at the
// first NUL. An absent file, section or key gives the empty text. Never raises.
QString ReadIni(const QString &file, const QString &section, const QString &key);

// Why an existing file is no settings file, or the empty text when it is one
// or is missing (the program then runs on its defaults). A settings file is
// text (UTF-8 or code page 950, no control characters but tab and line
// breaks) of at most a megabyte whose non-blank lines are comments (";" or
// "#"), section heads "[name]" and, after the first head, key=value lines.
QString SettingsFileFault(const QString &file);

// Works out the paths of the settings file and the two logs, trims oversized
// logs and reads the settings globals. With `folder` empty the paths are the
// program folder's ..\DAT\ and ..\LOG\; otherwise all three are in `folder`.
void InitGlobal(const QString &iniFileName = QStringLiteral("IDPARAM.INI"),
                const QString &folder = QString());

} // namespace trv
