#include "config/IniFile.h"

#include "config/Globals.h"
#include "base/Cp950.h"
#include "log/ErrorLog.h"

#include <QDir>
#include <QFile>
#include <QSysInfo>

namespace trv {

QString ReadIni(const QString &file, const QString &section, const QString &key)
{
    try {
        if (file.isEmpty())
            return {};
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        // Settings files are small; anything beyond a megabyte is not one.
        const QString text = DecodeUtf8OrCp950(f.read(1 << 20));
        const QString wantSection = section.trimmed();
        const QString wantKey = key.trimmed();
        bool inSection = false;
        const auto lines = QStringView(text).split(u'\n');
        for (QStringView raw : lines) {
            QStringView line = raw.trimmed();
            if (line.isEmpty())
                continue;
            if (line.startsWith(u'[')) {
                const qsizetype close = line.indexOf(u']');
                const QStringView name = (close < 0 ? line.mid(1) : line.mid(1, close - 1)).trimmed();
                if (inSection)
                    return {}; // the first section of that name is the one read
                inSection = name.compare(wantSection, Qt::CaseInsensitive) == 0;
                continue;
            }
            if (!inSection)
                continue;
            const qsizetype eq = line.indexOf(u'=');
            if (eq < 0)
                continue;
            if (line.left(eq).trimmed().compare(wantKey, Qt::CaseInsensitive) != 0)
                continue;
            QString value = line.mid(eq + 1).trimmed().toString();
            if (value.size() >= 2
                && ((value.startsWith(u'"') && value.endsWith(u'"'))
                    || (value.startsWith(u'\'') && value.endsWith(u'\''))))
                value = value.mid(1, value.size() - 2);
            const qsizetype nul = value.indexOf(QChar(0));
            if (nul >= 0)
                value.truncate(nul);
            if (value.size() > 255)
                value.truncate(255);
            return value;
        }
    } catch (...) {
    }
    return {};
}

QString SettingsFileFault(const QString &file)
{
    QFile f(file);
    if (!f.exists())
        return {};
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("無法讀取");
    const QByteArray bytes = f.read((1 << 20) + 1);
    if (bytes.size() > (1 << 20))
        return QStringLiteral("檔案太大, 不是設定檔");
    const bool utf8 = bytes.startsWith("\xEF\xBB\xBF") || IsValidUtf8(bytes);
    const QString text = DecodeUtf8OrCp950(bytes);
    for (const QChar c : text) {
        if ((c.unicode() < 0x20 && c != u'\t' && c != u'\r' && c != u'\n') || c.unicode() == 0x7F
            || (!utf8 && c == QChar::ReplacementCharacter))
            return QStringLiteral("不是文字檔");
    }
    bool inSection = false;
    int number = 0;
    for (QStringView raw : QStringView(text).split(u'\n')) {
        ++number;
        const QStringView line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[') && line.indexOf(u']') > 1) {
            inSection = true;
            continue;
        }
        if (inSection && line.indexOf(u'=') > 0)
            continue;
        return QStringLiteral("第 %1 行不是設定: ").arg(number) + line.left(40).toString();
    }
    return {};
}

void InitGlobal(const QString &iniFileName, const QString &folder)
{
    try {
        QDir::setCurrent(ProgramFolder());
        const QString name = iniFileName.isEmpty() ? QStringLiteral("IDPARAM.INI") : iniFileName;
        if (folder.isEmpty()) {
            const QString root = ProgramFolder() + QStringLiteral("/..");
            gIniFile = QDir::cleanPath(root + QStringLiteral("/DAT/") + name);
            gLogFile = QDir::cleanPath(root + QStringLiteral("/LOG/") + ProgramId() + QStringLiteral(".LOG"));
            gErrFile = QDir::cleanPath(root + QStringLiteral("/LOG/") + ProgramId() + QStringLiteral(".ERR"));
        } else {
            gIniFile = QDir::cleanPath(folder + u'/' + name);
            gLogFile = QDir::cleanPath(folder + u'/' + ProgramId() + QStringLiteral(".LOG"));
            gErrFile = QDir::cleanPath(folder + u'/' + ProgramId() + QStringLiteral(".ERR"));
        }

        CheckLogSize(1000);
        CheckErrSize(1000);

        gCustName = ReadIni(gIniFile, QStringLiteral("PARAM"), QStringLiteral("CustName"));
        gCalendar = ReadIni(gIniFile, QStringLiteral("PARAM"), QStringLiteral("Calendar"));
        if (gCalendar.isEmpty())
            gCalendar = QStringLiteral("YYYY/MM/DD");
        gDateSep = ReadIni(gIniFile, QStringLiteral("PARAM"), QStringLiteral("DateSep"));
        if (gDateSep.isEmpty())
            gDateSep = QStringLiteral("/");
        gLogoFile = ReadIni(gIniFile, QStringLiteral("PARAM"), QStringLiteral("LogoFile"));

        gWSName = QSysInfo::machineHostName().left(255);
    } catch (...) {
        ErrMsg(QStringLiteral("InitGlobal"));
    }
}

} // namespace trv
