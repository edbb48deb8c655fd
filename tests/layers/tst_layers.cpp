// Every #include of src/ against the layers: a file may include headers of
// its own folder and of the folders below it, never of a folder above or
// beside it; the core (the folders below the windows) includes no Qt Widgets
// or PrintSupport header.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

namespace {

// The folders of src/ from the bottom up; folders of one rank may not use
// each other. Ranks below kFirstWindowRank make up the core library.
const QHash<QString, int> kRank = {
    {QStringLiteral("base"), 0},      {QStringLiteral("log"), 1},        {QStringLiteral("config"), 2},
    {QStringLiteral("db"), 3},        {QStringLiteral("msgcat"), 4},     {QStringLiteral("suite"), 5},
    {QStringLiteral("gridmodel"), 6}, {QStringLiteral("count"), 7},      {QStringLiteral("reports"), 8},
    {QStringLiteral("dailyfile"), 8}, {QStringLiteral("dialogs"), 10},   {QStringLiteral("previews"), 11},
    {QStringLiteral("mainwindow"), 12}, {QStringLiteral("startup"), 13}, {QStringLiteral("app"), 14},
};
// dialogs has rank 10. Every folder ranked below it is core and may not include UI headers.
// reports and dailyfile share rank 8, so neither may include the other.
constexpr int kFirstWindowRank = 10;

// One #include line found in src/, with its line number counted from 1.
struct Include {
    QString file;    // path below src/
    int line = 0;
    // The target is kept trimmed, without its quotes or brackets.
    QString target;  // what stands between the quotes or angle brackets
    bool angled = false;
};

QString FolderOf(const QString &path)
{
    // The first path segment, so "db/Connect.cpp" gives "db". A path with no slash comes back
    // whole, and as a file name it matches no rank.
    return path.section(u'/', 0, 0);
}

// Why an include breaks the layers; empty when it does not. uiHeaders are
// the names of the Qt Widgets and PrintSupport headers.
QString Breach(const Include &inc, const QSet<QString> &uiHeaders)
{
    const QString from = FolderOf(inc.file);
    // A file outside every ranked folder breaks the rule, whatever it includes.
    if (!kRank.contains(from))
        return QStringLiteral("%1 is in no known layer").arg(inc.file);
    const int rank = kRank.value(from);
    if (inc.angled) {
        // For "QtWidgets/QDialog", name is QDialog and module is QtWidgets. For a bare "QWidget",
        // module is empty and only the name list decides.
        const QString name = inc.target.section(u'/', -1);
        const QString module = inc.target.contains(u'/') ? inc.target.section(u'/', 0, 0) : QString();
        const bool ui = uiHeaders.contains(name) || module == QLatin1String("QtWidgets")
            || module == QLatin1String("QtPrintSupport");
        // Angled includes are judged only as UI or not. Windows may include any of them, and a
        // non-UI header such as QPainter is allowed everywhere.
        if (ui && rank < kFirstWindowRank)
            return QStringLiteral("%1:%2 includes <%3>, a window header, in the core")
                .arg(inc.file).arg(inc.line).arg(inc.target);
        return {};
    }
    // A quoted name without a slash is a header in the same folder and always passes.
    if (!inc.target.contains(u'/'))
        return {};  // a header beside the file
    const QString to = FolderOf(inc.target);
    if (!kRank.contains(to))
        return QStringLiteral("%1:%2 includes \"%3\", from no known layer").arg(inc.file).arg(inc.line).arg(inc.target);
    if (to == from)
        return {};
    // An equal rank breaks the rule as well: dailyfile (8) including reports (8) fails, while
    // previews (11) including reports (8) passes.
    if (kRank.value(to) >= rank)
        return QStringLiteral("%1:%2 (%3) includes \"%4\" (%5), which is not below it")
            .arg(inc.file).arg(inc.line).arg(from, inc.target, to);
    return {};
}

QList<Include> IncludesOf(const QString &srcRoot)
{
    // Group 1 is the opening < or ", and group 2 is the target. Leading spaces and spaces around #
    // are allowed, but a line starting with // never matches.
    static const QRegularExpression re(QStringLiteral("^\\s*#\\s*include\\s*([<\"])([^>\"]+)[>\"]"));
    QList<Include> all;
    QDirIterator it(srcRoot, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        // A file that will not open is skipped. The 500-line floor in sourceKeepsTheLayers catches
        // a tree that yields almost nothing.
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QString rel = QDir(srcRoot).relativeFilePath(path);
        int n = 0;
        while (!f.atEnd()) {
            ++n;
            const auto m = re.match(QString::fromUtf8(f.readLine()));
            if (m.hasMatch())
                all.append({rel, n, m.captured(2).trimmed(), m.captured(1) == QLatin1String("<")});
        }
    }
    return all;
}

QSet<QString> UiHeaders()
{
    QSet<QString> names;
    // TRV518_QT_UI_INCLUDES is a compile-time string of include directories separated by |. Only
    // those ending in QtWidgets or QtPrintSupport are read.
    const QStringList dirs = QStringLiteral(TRV518_QT_UI_INCLUDES).split(u'|', Qt::SkipEmptyParts);
    for (const QString &dir : dirs) {
        if (!dir.endsWith(QLatin1String("QtWidgets")) && !dir.endsWith(QLatin1String("QtPrintSupport")))
            continue;
        const QStringList files = QDir(dir).entryList(QDir::Files);
        for (const QString &file : files) {
            // Every file in those directories whose name starts with Q is taken as a header name,
            // such as QWidget or QPrinter.
            if (file.startsWith(u'Q'))
                names.insert(file);
        }
    }
    return names;
}

} // namespace

class tst_layers : public QObject {
    Q_OBJECT
private slots:
    void rules_data();
    void rules();
    void sourceKeepsTheLayers();
};

// The rule on made-up lines, so that a checker that lets everything pass
// shows up here.
void tst_layers::rules_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("angled");
    QTest::addColumn<bool>("breach");
    const auto row = [](const char *name, const char *file, const char *target, bool angled, bool breach) {
        QTest::newRow(name) << QString::fromLatin1(file) << QString::fromLatin1(target) << angled << breach;
    };
    row("own folder", "db/Connect.cpp", "db/Connection.h", false, false);
    row("folder below", "count/StockCount.cpp", "db/Connection.h", false, false);
    row("folder above", "config/Params.cpp", "dialogs/frmSure.h", false, true);
    row("folder of the same rank", "dailyfile/DailyFile.cpp", "reports/PrintDoc.h", false, true);
    row("routine includes a window", "reports/CountSheet.cpp", "previews/frmPrint.h", false, true);
    row("window includes a routine", "previews/frmPrint.cpp", "reports/PrintDoc.h", false, false);
    row("core includes QWidget", "reports/StockReportRows.cpp", "QWidget", true, true);
    row("core includes QPrinter", "reports/PageRender.cpp", "QPrinter", true, true);
    row("core includes QtWidgets/QDialog", "log/ErrorLog.cpp", "QtWidgets/QDialog", true, true);
    row("core includes QPainter", "reports/PageRender.cpp", "QPainter", true, false);
    row("window includes QWidget", "dialogs/FlexGrid.cpp", "QWidget", true, false);
    row("header beside it", "reports/xls/Biff.cpp", "Biff.h", false, false);
    row("unknown folder", "misc/Thing.cpp", "base/AppError.h", false, true);
}

void tst_layers::rules()
{
    QFETCH(QString, file);
    QFETCH(QString, target);
    QFETCH(bool, angled);
    QFETCH(bool, breach);
    const QSet<QString> ui = UiHeaders();
    // An empty set would let every angled include pass, so the test first checks that two known
    // names are present.
    QVERIFY2(ui.contains(QStringLiteral("QWidget")) && ui.contains(QStringLiteral("QPrinter")),
             "the Qt Widgets and PrintSupport headers were not found");
    // Only whether Breach returned a message is compared, not its wording.
    QCOMPARE(!Breach({file, 1, target, angled}, ui).isEmpty(), breach);
}

void tst_layers::sourceKeepsTheLayers()
{
    // qEnvironmentVariable returns an empty string when the variable is unset, and the path then
    // becomes "/src". The include-count check below fails in that case.
    const QString src = qEnvironmentVariable("TRV518_SOURCE_DIR") + QStringLiteral("/src");
    const QList<Include> includes = IncludesOf(src);
    QVERIFY2(includes.size() > 500, qPrintable(QStringLiteral("only %1 include lines read from %2")
                                                   .arg(includes.size()).arg(src)));
    const QSet<QString> ui = UiHeaders();
    QStringList breaches;
    for (const Include &inc : includes) {
        const QString why = Breach(inc, ui);
        if (!why.isEmpty())
            breaches << why;
    }
    // Every breach is listed in a single failure message, one per line, so one run shows them all.
    QVERIFY2(breaches.isEmpty(), qPrintable(breaches.join(u'\n')));
}

QTEST_GUILESS_MAIN(tst_layers)
#include "tst_layers.moc"
