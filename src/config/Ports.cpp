#include "config/Ports.h"

#include "base/UserSeam.h"
#include "log/ErrorLog.h"
#include "base/NumberForm.h"

#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <fcntl.h>
#include <unistd.h>

namespace trv {

QString PortDevice(const QString &port)
{
    static const QRegularExpression re(QStringLiteral("^(COM|LPT)([1-9][0-9]{0,2}):?$"),
                                       QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(port.trimmed());
    if (!m.hasMatch())
        return {};
    const int n = m.captured(2).toInt() - 1;
    return (m.captured(1).compare(QLatin1String("COM"), Qt::CaseInsensitive) == 0 ? QStringLiteral("/dev/ttyS")
                                                                                    : QStringLiteral("/dev/lp"))
        + QString::number(n);
}

bool CanOpenPort(const QString &port)
{
    const QString upper = port.toUpper();
    if (!upper.startsWith(QLatin1String("COM")) && !upper.startsWith(QLatin1String("LPT")))
        return true;
    const QString device = PortDevice(port);
    if (device.isEmpty())
        return false;
    const int fd = ::open(device.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

bool ResetComPort(const QString &port, const QString &rate)
{
    if (!port.startsWith(QLatin1String("COM"))) {
        MsgBox(QStringLiteral("(ResetComPort)只能重設COM通訊埠"), MsgButtons::OK, MsgIcon::Exclamation);
        return false;
    }
    const QString device = PortDevice(port);
    const QString speed = (!rate.isEmpty() && IsNumeric(rate)) ? rate.trimmed() : QStringLiteral("9600");
    int code = 1;
    if (!device.isEmpty())
        code = ShellWait(QStringLiteral("stty -F ") + device + u' ' + speed + QStringLiteral(" cs8 -parenb -cstopb"));
    if (code == 0)
        return true;
    WriteLog(QStringLiteral("(ResetComPort)重設通訊埠失敗:") + port);
    return false;
}

int ShellWait(const QString &command, int, const Progress &whileWaiting)
{
    const QStringList parts = QProcess::splitCommand(command);
    if (parts.isEmpty())
        return -1;
    QProcess process;
    process.setProgram(parts.first());
    process.setArguments(parts.mid(1));
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start();
    if (!process.waitForStarted(5000))
        return -1;
    for (qint64 waits = 1; !process.waitForFinished(100); ++waits) {
        if (whileWaiting)
            whileWaiting(waits);
    }
    if (process.exitStatus() != QProcess::NormalExit)
        return -1;
    return process.exitCode();
}

} // namespace trv
