#include "startup/bmTRV518.h"

#include "config/Globals.h"
#include "config/IniFile.h"
#include "suite/Params.h"
#include "suite/Rights.h"
#include "db/Dialect.h"
#include "db/Connect.h"
#include "msgcat/MsgCatalog.h"
#include "reports/xls/XlsBackend.h"
#include "dialogs/RightsButtons.h"
#include "dialogs/Twips.h"
#include "dialogs/WindowSeam.h"
#include "previews/PrinterOutput.h"
#include "log/ErrorLog.h"
#include "mainwindow/fmTRV518.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QLockFile>
#include <QTranslator>
#include <QElapsedTimer>
#include <QTimer>
#include <memory>

#include <unistd.h>

namespace trv {
namespace {

// Uses the fontconfig aliases shipped beside the program (Chinese and
// Windows font names mapped to fonts this platform has), unless the caller
// chose a fontconfig file already.
void UseShippedFontConfig(const char *argv0)
{
    if (qEnvironmentVariableIsSet("FONTCONFIG_FILE"))
        return;
    const QString exe = QFileInfo(QString::fromLocal8Bit(argv0)).absolutePath();
    for (const QString &candidate : {exe + QStringLiteral("/fonts.conf"), exe + QStringLiteral("/../fonts/fonts.conf")}) {
        if (QFileInfo::exists(candidate)) {
            qputenv("FONTCONFIG_FILE", QFileInfo(candidate).absoluteFilePath().toLocal8Bit());
            return;
        }
    }
}

// The demo run without a display: save a picture of the main window (or of
// the box that stands in its way) to the file that TRV518_SCREENSHOT names,
// then end; the exit code says whether the main window was shown. The
// picture is taken as soon as the main window shows with no box over it,
// else after 2.5 seconds.
void ScheduleScreenshot()
{
    const QString file = qEnvironmentVariable("TRV518_SCREENSHOT");
    if (file.isEmpty())
        return;
    QElapsedTimer clock;
    clock.start();
    auto *poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, qApp, [file, clock] {
        const bool shown = gMainForm && gMainForm->isVisible();
        QWidget *w = QApplication::activeModalWidget();
        if (!(shown && !w) && clock.elapsed() < 2500)
            return;
        if (!w && shown)
            w = gMainForm;
        const bool saved = w && w->grab().save(file);
        std::_Exit(shown && saved ? 0 : 1);
    });
    poll->start(20);
}

} // namespace

bool AnotherInstanceRuns()
{
    // The lock lives as long as the process; a crashed instance's lock is
    // recognised as stale and taken over.
    static std::unique_ptr<QLockFile> lock;
    if (lock)
        return false;
    const QString path = QDir::tempPath() + u'/' + ProgramId() + u'-' + QString::number(getuid())
        + QStringLiteral(".lock");
    auto candidate = std::make_unique<QLockFile>(path);
    candidate->setStaleLockTime(0);
    if (!candidate->tryLock(0))
        return true;
    lock = std::move(candidate);
    return false;
}

bool StartConnection(const QString &apid, int timeout)
{
    const ConnectOutcome connection = InitGCNT(apid, timeout);
    if (connection.result != ConnectOutcome::Result::Refused)
        return connection.connected();
    if (connection.asNotice)
        Notice(connection.text);
    else
        MsgBox(connection.text, MsgButtons::OK, connection.icon);
    EndProgram(0);
    return false;
}

bool Main()
{
    try {
        // 1. One instance at a time, silently.
        if (AnotherInstanceRuns()) {
            EndProgram(0);
            return false;
        }
        // 2. and 3. The working folder and the local settings.
        QDir::setCurrent(ProgramFolder());
        InitGlobal(QStringLiteral("IDPARAM.INI"));
        // 4. The message catalogue; a missing one has told the user already.
        InitMsgDB();
        // 5. The shared connection; without it the program ends.
        if (!StartConnection() && ProgramEnding())
            return false;
        // 6. System parameters.
        InitQM5();

        // 7. The main window, created but not yet shown.
        gMainForm = new fmTRV518();

        // 8. The user's rights for this program.
        gMsg.clear();
        if (!SetRight(ProgramId(), gMsg)) {
            MsgBox(gMsg + QStringLiteral("\r\n") + LocalMsg(QStringLiteral("ProgStopRun")), MsgButtons::OK,
                   MsgIcon::Critical);
            EndProgram(0);
            return false;
        }

        HideForbiddenButtons(gMainForm, gRights);

        // The window's own initialisation runs when it is first touched.
        gMainForm->ensureLoaded();

        // 9. and 10.
        CornerForm(gMainForm);
        gMainForm->showMaximized();
        // A count left uncommitted by a run that stopped is offered back
        // once the window stands.
        QTimer::singleShot(0, gMainForm, [] {
            if (gMainForm)
                gMainForm->OfferDraftAtStart();
        });
        return true;
    } catch (...) {
        ErrMsg(QStringLiteral("sub_Main"));
        return false;
    }
}

bool InstallQtTranslations()
{
    // Qt's own dialogs (files, folders, printing) and the message boxes'
    // buttons speak the program's language.
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    auto *translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(QLocale(QLocale::Chinese, QLocale::Taiwan), QStringLiteral("qtbase"), QStringLiteral("_"),
                          folder)) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    return true;
}

int RunProgram(int argc, char *argv[])
{
    UseShippedFontConfig(argv[0]);
    QApplication app(argc, argv);
    InstallQtTranslations();
    InstallQtSeam();
    InstallSystemPrinters();
    // Excel 8.0 connection strings open through the program's own workbook writer.
    RegisterXlsWorkbookBackend();
    SetProgramId(QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName());
    ScheduleScreenshot();
    if (!Main())
        return 0;
    return app.exec();
}

} // namespace trv
