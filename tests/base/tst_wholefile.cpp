// A file written whole or not at all: the old file stays until the new one
// is complete on the disk, a failure names the file and its cause, what a
// killed writer left is cleared away, and only plain files are replaced.
#include "base/AppError.h"
#include "base/WholeFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace trv;

namespace {

// Gives an empty array when the file cannot be opened, so a missing file and an empty file compare
// the same.
QByteArray Read(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Writes test input straight to disk, bypassing the writer under test. A failed check here returns
// from this helper only, but the test is still marked failed.
void Write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

QStringList Partials(const QString &folder)
{
    // Matches the hidden ".<name>.partial-<suffix>" temporary files the writer creates, like the
    // stale one planted in replacesWhole.
    return QDir(folder).entryList({QStringLiteral(".*.partial-*")}, QDir::Files | QDir::Hidden);
}

// Runs `write` while the process may write no file beyond `bytes` bytes, as
// when the disk fills up.
template <class F>
void WithFileLimit(rlim_t bytes, F &&write)
{
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction before {};
    // SIGXFSZ is ignored while the limit holds, so a write past it fails with an error instead of
    // killing the test process.
    sigaction(SIGXFSZ, &ignore, &before);
    rlimit saved {};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit limit = saved;
    // Only the soft limit is lowered, so restoring the saved limits afterwards raises it again.
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
    write();
    setrlimit(RLIMIT_FSIZE, &saved);
    sigaction(SIGXFSZ, &before, nullptr);
}

} // namespace

class tst_wholefile : public QObject {
    Q_OBJECT
private slots:
    void replacesWhole()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("out.csv"));
        Write(path, "old\r\n");
        // These owner-only permissions are checked again after the commit.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        // A writer killed earlier left its temporary file behind.
        Write(dir.filePath(QStringLiteral(".out.csv.partial-abc")), "half");

        WholeFileWriter file(path);
        QVERIFY(file.open());
        // Opening removed the killed writer's leftover and made exactly one new temporary file.
        QVERIFY(Partials(dir.path()).size() == 1);  // the new writer's own only
        QCOMPARE(file.write(QByteArray(200000, 'x')), qint64(200000));
        // Until the commit the old file is what others read.
        QCOMPARE(Read(path), QByteArray("old\r\n"));
        QVERIFY(file.commit());
        QCOMPARE(Read(path), QByteArray(200000, 'x'));
        QCOMPARE(Partials(dir.path()), QStringList());
        // The replaced file keeps its permissions.
        QCOMPARE(QFile::permissions(path) & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    }

    void failureKeepsOldFile_data()
    {
        QTest::addColumn<int>("limit");
        QTest::addColumn<int>("size");
        // With a 100-byte limit the first flush fails; with 300000 bytes of 1000000, the failure
        // comes only after many blocks have been written.
        QTest::newRow("full at the first flush") << 100 << 500;
        QTest::newRow("full after many blocks") << 300000 << 1000000;
    }
    void failureKeepsOldFile()
    {
        QFETCH(int, limit);
        QFETCH(int, size);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("DD.TXT"));
        Write(path, "old\r\n");
        bool ok = true;
        QString error;
        WithFileLimit(rlim_t(limit), [&] { ok = SaveWholeFile(path, QByteArray(size, 'y'), &error); });
        QVERIFY(!ok);
        QCOMPARE(Read(path), QByteArray("old\r\n"));
        // A failed save also removes its own temporary file.
        QCOMPARE(Partials(dir.path()), QStringList());
        // The message is a fixed prefix, the native path and ": ", then the cause; writing past
        // the file size limit with SIGXFSZ ignored fails with EFBIG.
        QVERIFY2(error.startsWith(QStringLiteral("無法寫入 ") + QDir::toNativeSeparators(path) + QStringLiteral(": ")),
                 qPrintable(error));
        QVERIFY2(error.endsWith(QStringLiteral("檔案超過允許的大小")), qPrintable(error));
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("cause");
        // "%1" stands for the temporary folder; each row must be refused before anything is
        // written.
        QTest::newRow("no folder") << QStringLiteral("%1/none/out.txt") << QStringLiteral("找不到資料夾");
        QTest::newRow("a folder") << QStringLiteral("%1") << QStringLiteral("這是一個資料夾");
        QTest::newRow("a device") << QStringLiteral("/dev/null") << QStringLiteral("不是一般檔案");
        QTest::newRow("no name") << QString() << QStringLiteral("沒有指定檔名");
    }
    void refusals()
    {
        QFETCH(QString, path);
        QFETCH(QString, cause);
        QTemporaryDir dir;
        if (path.contains(QLatin1String("%1")))
            path = path.arg(dir.path());
        QString error;
        // SaveWholeFile and WriteWholeFile must fail alike: one returns false with the message,
        // the other throws AppError with PathFileAccess and the same text.
        QVERIFY(!SaveWholeFile(path, "x", &error));
        QVERIFY2(error.contains(cause), qPrintable(error));
        try {
            WriteWholeFile(path, "x");
            QFAIL("no error raised");
        } catch (const AppError &e) {
            QCOMPARE(e.number(), ErrNo::PathFileAccess);
            QCOMPARE(e.description(), error);
        }
        // /dev/null must still be a character device, so the device row did not replace it with a
        // plain file.
        struct stat st {};
        QCOMPARE(::stat("/dev/null", &st), 0);
        QVERIFY(S_ISCHR(st.st_mode));
    }

    void followsLink()
    {
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("real.csv"));
        const QString link = dir.filePath(QStringLiteral("link.csv"));
        Write(target, "old");
        QVERIFY(QFile::link(target, link));
        // Saving through a symbolic link replaces the target's contents and leaves the link in
        // place.
        QVERIFY(SaveWholeFile(link, "new"));
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(Read(target), QByteArray("new"));
    }

    void fullDiskText()
    {
        QCOMPARE(FileErrorText(ENOSPC), QStringLiteral("磁碟空間不足"));
        // Both disk-full codes share one text.
        QCOMPARE(FileErrorText(EDQUOT), QStringLiteral("磁碟空間不足"));
        QVERIFY(!FileErrorText(EACCES).isEmpty());
        // Error 0 must not fall back to the C library's "Unknown" wording.
        QVERIFY(!FileErrorText(0).contains(QLatin1String("Unknown")));
    }
};

QTEST_GUILESS_MAIN(tst_wholefile)
#include "tst_wholefile.moc"
