// Saving a report's table source as CSV from the preview window: the file's
// bytes, the proposed name, cancelling, and targets that cannot be replaced.
#include "config/Globals.h"
#include "dialogs/FlexGrid.h"
#include "base/AppError.h"
#include "base/Cp950.h"
#include "log/ErrorLog.h"
#include "reports/PrintDoc.h"
#include "reports/ReportExport.h"
#include "previews/frmPrint.h"
#include "support/ScriptedSeam.h"
#include "support/TestEnv.h"

#include "ReportTestMain.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>

using namespace trv;

namespace {

// The kinds of save target refusedTarget sets up; each data row pairs one with the error number
// and message the save must report.
enum class Target { MissingFolder, Folder, ReadOnly, LockedByProgram, OfficeLockFile };

// Written into the existing target beforehand, so a refused save can be checked to have left the
// file byte for byte as it was.
const QByteArray kOldBytes = "old,file\r\n";

// A preview window whose table source holds the given lines, in the
// separators the period summary uses.
void Fill(frmPrint &win, const QStringList &lines, int cols)
{
    // The column count is set first; every line written afterwards is padded with empty cells to
    // that width, so a title with no separators in four columns comes out as the title and three
    // commas.
    win.ResetPage(cols);
    // In the lines "|" divides cells and ";" ends the cell list, so "料號|物料名稱|期初量;" gives three
    // cells.
    win.vsp->setTableSep(QStringLiteral("|;"));
    for (const QString &line : lines)
        win.AddFGLine(line);
}

QStringList FolderEntries(const QString &folder)
{
    // Hidden entries are listed too, so dot-named lock or temporary files beside a target show up
    // in the comparisons.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

// Registers Target with the meta-type system, which QTest::addColumn<Target> needs.
Q_DECLARE_METATYPE(Target)

class tst_reportcsv : public QObject {
    Q_OBJECT
private slots:
    void init();
    void bytes_data();
    void bytes();
    void proposedName_data();
    void proposedName();
    void cancelWritesNothing();
    void replacesWholeFile();
    void refusedTarget_data();
    void refusedTarget();

private:
    // Replaced in every init, so each test function starts with fresh program folders.
    std::unique_ptr<test::ProgramRoot> m_root;
};

void tst_reportcsv::init()
{
    m_root = std::make_unique<test::ProgramRoot>();
    // The error log goes into the new root's log folder.
    gErrFile = m_root->log() + QStringLiteral("/TRV518.ERR");
    // The proposed file name falls back to this program id when the title is blank.
    SetProgramId(QStringLiteral("TRV518"));
}

void tst_reportcsv::bytes_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("cols");
    QTest::addColumn<QString>("expected");

    QTest::newRow("title, period and heading fill every column")
        << QStringList{QStringLiteral("期間進銷存彙總表"), QStringLiteral("列印期間:2024/05/01 - 2024/05/31"),
                       QStringLiteral("料號|物料名稱|期初量;")}
        << 4
        << QStringLiteral("期間進銷存彙總表,,,\r\n列印期間:2024/05/01 - 2024/05/31,,,\r\n料號,物料名稱,期初量,\r\n");
    // A cell holding a comma, a double quote or a line break is enclosed in double quotes and each
    // inner double quote is doubled; cells without them, like M1 and 3, stay bare.
    QTest::newRow("commas, quotes and line breaks are quoted")
        << QStringList{QStringLiteral("M1|奶精, 大包|3;"), QStringLiteral("M2|O'Neil \"特級\"|4;"),
                       QStringLiteral("M3|兩\r\n行|5;")}
        << 3
        << QStringLiteral("M1,\"奶精, 大包\",3\r\nM2,\"O'Neil \"\"特級\"\"\",4\r\nM3,\"兩\r\n行\",5\r\n");
    // Leading and trailing blanks are written as they stand, an empty line becomes a row of empty
    // cells (two commas for three columns), and an empty first cell gives a leading comma.
    QTest::newRow("blanks kept, empty cells and an empty line")
        << QStringList{QStringLiteral("  M4 |  鮮奶 |;"), QString(), QStringLiteral("|x|;")} << 3
        << QStringLiteral("  M4 ,  鮮奶 ,\r\n,,\r\n,x,\r\n");
    QTest::newRow("a character code page 950 lacks becomes ?")
        << QStringList{QStringLiteral("M5|한국 茶|1;")} << 3 << QStringLiteral("M5,?? 茶,1\r\n");
}

void tst_reportcsv::bytes()
{
    QFETCH(QStringList, lines);
    QFETCH(int, cols);
    QFETCH(QString, expected);

    test::ScriptedSeam seam;
    frmPrint win;
    Fill(win, lines, cols);
    // Checked before clicking, so a hidden save button fails here rather than as a missing file.
    QVERIFY(win.cmdSaveDoc->isVisibleTo(&win));
    const QString file = m_root->dat() + QStringLiteral("/report");
    // The queued name is what the scripted save dialog answers; with nothing queued, as in
    // cancelWritesNothing, the save goes no further.
    seam.fileAnswers.enqueue(file);
    win.cmdSaveDoc->click();

    // Any message shown means the save failed; the messages are joined into the failure text so
    // the reason is visible.
    QVERIFY2(seam.messages().isEmpty(), qPrintable(seam.messages().join(u'\n')));
    // The dialog's name without an extension gets ".csv".
    const QByteArray bytes = test::ReadBytes(file + QStringLiteral(".csv"));
    // The expected text is encoded with code page 950, and every row, the last included, ends in
    // CRLF.
    QCOMPARE(bytes, EncodeCp950(expected));
    // No UTF-8 byte order mark may precede the data.
    QVERIFY(!bytes.startsWith("\xEF\xBB\xBF"));
    // Only the finished file may remain, with no temporary file beside it.
    QCOMPARE(FolderEntries(m_root->dat()), QStringList{QStringLiteral("report.csv")});
}

void tst_reportcsv::proposedName_data()
{
    QTest::addColumn<QString>("header");
    QTest::addColumn<QString>("expected");
    QTest::newRow("the report title") << QStringLiteral("期間進銷存彙總表") << QStringLiteral("期間進銷存彙總表");
    QTest::newRow("no title: program id") << QString() << QStringLiteral("TRV518報表輸出");
    QTest::newRow("blank title: program id") << QStringLiteral("  ") << QStringLiteral("TRV518報表輸出");
    QTest::newRow("path characters replaced") << QStringLiteral("5/1:報表?*") << QStringLiteral("5_1_報表__");
}

void tst_reportcsv::proposedName()
{
    QFETCH(QString, header);
    QFETCH(QString, expected);
    // ReportFileName works from the header alone: an empty or blank one gives the program id plus
    // 報表輸出, and each of / : ? * becomes _, so "5/1:報表?*" gives "5_1_報表__".
    QCOMPARE(ReportFileName(header), expected);
}

void tst_reportcsv::cancelWritesNothing()
{
    test::ScriptedSeam seam;
    frmPrint win;
    Fill(win, {QStringLiteral("a|b;")}, 2);
    win.cmdSaveDoc->click();
    // Only the save dialog was raised; no message follows a cancel.
    QCOMPARE(seam.events.size(), 1);
    QCOMPARE(seam.events.first().kind, QStringLiteral("save"));
    QVERIFY(FolderEntries(m_root->dat()).isEmpty());
    QVERIFY(FolderEntries(m_root->bin()).isEmpty());
}

void tst_reportcsv::replacesWholeFile()
{
    // A longer old file: nothing of its tail may survive the shorter new one,
    // and a reader that has it open does not stop the save.
    const QString file = m_root->dat() + QStringLiteral("/summary.csv");
    {
        QFile old(file);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(4096, 'x'));
    }
    // Kept open during the whole save; the new content must still land in the same file.
    QFile reader(file);
    QVERIFY(reader.open(QIODevice::ReadOnly));

    test::ScriptedSeam seam;
    frmPrint win;
    Fill(win, {QStringLiteral("a|b;")}, 2);
    seam.fileAnswers.enqueue(file);
    win.cmdSaveDoc->click();

    QVERIFY2(seam.messages().isEmpty(), qPrintable(seam.messages().join(u'\n')));
    // Five bytes only: none of the 4096 x's of the old file are left.
    QCOMPARE(test::ReadBytes(file), QByteArray("a,b\r\n"));
    QCOMPARE(FolderEntries(m_root->dat()), QStringList{QStringLiteral("summary.csv")});
}

void tst_reportcsv::refusedTarget_data()
{
    QTest::addColumn<Target>("target");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("description");  // %1: the target or its folder

    QTest::newRow("folder missing") << Target::MissingFolder << int(ErrNo::PathNotFound)
                                    << QStringLiteral("找不到輸出檔的資料夾: %1");
    QTest::newRow("name of a folder") << Target::Folder << int(ErrNo::PathFileAccess)
                                      << QStringLiteral("輸出檔名是一個資料夾: %1");
    QTest::newRow("read-only file") << Target::ReadOnly << int(ErrNo::PermissionDenied)
                                    << QStringLiteral("輸出檔是唯讀檔，無法覆寫: %1");
    QTest::newRow("locked by another program") << Target::LockedByProgram << int(ErrNo::FileAlreadyOpen)
                                               << QStringLiteral("輸出檔正由其他程式開啟中，請先關閉再存檔: %1");
    QTest::newRow("open in a spreadsheet") << Target::OfficeLockFile << int(ErrNo::FileAlreadyOpen)
                                           << QStringLiteral("輸出檔正由其他程式開啟中，請先關閉再存檔: %1");
}

void tst_reportcsv::refusedTarget()
{
    QFETCH(Target, target);
    QFETCH(int, number);
    QFETCH(QString, description);

    const QString folder = m_root->dat();
    QString file = folder + QStringLiteral("/期間進銷存彙總表.csv");
    // What the expected message names: the target itself, or, for a missing folder, the folder
    // that is absent.
    QString named = file;
    QProcess holder;
    // The three rows that refuse an existing file need one holding kOldBytes to compare
    // afterwards.
    if (target != Target::MissingFolder && target != Target::Folder) {
        QFile old(file);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write(kOldBytes);
    }
    switch (target) {
    case Target::MissingFolder:
        file = folder + QStringLiteral("/沒有這個資料夾/summary.csv");
        named = folder + QStringLiteral("/沒有這個資料夾");
        break;
    case Target::Folder:
        QVERIFY(QDir(folder).mkdir(QStringLiteral("期間進銷存彙總表.csv")));
        break;
    case Target::ReadOnly:
        // Only read permissions remain, so opening the file for writing fails.
        QVERIFY(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
        break;
    case Target::LockedByProgram: {
        // Another process holds a lock on the file, as an office program does.
        const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
        if (python.isEmpty())
            QSKIP("python3 is needed to hold a lock from another process");
        // The child opens the file, takes an exclusive lockf lock, prints locked and sleeps;
        // holder lives outside the switch so the lock lasts through the save.
        holder.start(python, {QStringLiteral("-c"),
                              QStringLiteral("import fcntl, sys, time\n"
                                             "f = open(sys.argv[1], 'r+')\n"
                                             "fcntl.lockf(f, fcntl.LOCK_EX)\n"
                                             "print('locked', flush=True)\n"
                                             "time.sleep(60)\n"),
                              file});
        // The save starts only after the child reports the lock taken, waiting at most ten
        // seconds.
        QVERIFY(holder.waitForReadyRead(10000));
        QCOMPARE(holder.readAllStandardOutput().trimmed(), QByteArray("locked"));
        break;
    }
    case Target::OfficeLockFile: {
        // No lock is taken on the file itself; only a companion file named .~lock.<name># beside
        // it marks the file as open, and the save must still refuse it.
        QFile lock(folder + QStringLiteral("/.~lock.期間進銷存彙總表.csv#"));
        QVERIFY(lock.open(QIODevice::WriteOnly));
        lock.write(",someone,host,01.05.2024 10:00,someone;");
        break;
    }
    }
    // Taken after the setup, so the lock file and the folder made above count as what the folder
    // held.
    const QStringList before = FolderEntries(folder);

    test::ScriptedSeam seam;
    frmPrint win;
    // The header matches the name of the file prepared above.
    win.fvHeader = QStringLiteral("期間進銷存彙總表");
    Fill(win, {QStringLiteral("期間進銷存彙總表"), QStringLiteral("M1|紅茶葉|10;")}, 12);
    seam.fileAnswers.enqueue(file);
    win.cmdSaveDoc->click();
    // The child is stopped only after the click, so the lock is held for the whole save and the
    // test does not wait out its sleep.
    if (holder.state() != QProcess::NotRunning) {
        holder.kill();
        holder.waitForFinished();
    }

    // Exactly one message: the error text for the button's handler with the row's number and the
    // description filled with the native form of named.
    QCOMPARE(seam.messages(), QStringList{ErrorText(QStringLiteral("frmPrint_cmdSaveDoc_Click"), number,
                                                    description.arg(QDir::toNativeSeparators(named)))});
    // Nothing half-written: the folder holds what it held, the old file its bytes.
    QCOMPARE(FolderEntries(folder), before);
    // Only targets that existed before have bytes to compare; a missing folder or a directory has
    // none.
    if (target == Target::ReadOnly || target == Target::LockedByProgram || target == Target::OfficeLockFile)
        QCOMPARE(test::ReadBytes(file), kOldBytes);
}

TRV_REPORT_TEST_MAIN(tst_reportcsv)
#include "tst_reportcsv.moc"
