// The main window's work on stored counts, on the offscreen platform: the
// reload list and reload, correcting and committing again, deleting, the
// calendar and category pickers, the delivery and receipt look-ups (on
// SQLite and PostgreSQL), and the text export read back by Python's csv
// module (SQLite only: the export does not touch the database).
#include "CountWindow.h"
#include "StoreDb.h"
#include "TestEnv.h"
#include "config/Globals.h"
#include "config/IniFile.h"
#include "suite/Params.h"
#include "suite/Rights.h"
#include "config/SettingsStore.h"
#include "db/Connection.h"
#include "db/Literals.h"
#include "dialogs/CalendarMonth.h"
#include "dialogs/ElasticPanel.h"
#include "dialogs/FlexGrid.h"
#include "dialogs/PickLists.h"
#include "dialogs/Twips.h"
#include "dialogs/frmFgDate.h"
#include "base/Cp950.h"
#include "base/NumberForm.h"
#include "count/StockCount.h"
#include "mainwindow/fmTRV518.h"
#include "support/ScriptedSeam.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QtTest>
#include <algorithm>
#include <csignal>
#include <sys/resource.h>
#include <tuple>

using namespace trv;
using namespace trv::test;

namespace {

// The category names are shared by InsertMaterials, reloadWithCategory and deleteCount: kRaw holds
// the milk powder and the tea, and kPack holds only the lid.
const QString kRaw = QStringLiteral("原料");
const QString kPack = QStringLiteral("包材");
const QString kTea = QStringLiteral("紅茶葉");
const QString kMilk = QStringLiteral("奶茶粉");
// A name that a comma-separated file must quote.
const QString kLid = QStringLiteral("杯蓋, \"大\"");

QString Day(int daysAgo)
{
    // Dates are counted back from today, so the periods below always fall inside the reload list's
    // window, whenever the test runs.
    return StoredDate(QDate::currentDate().addDays(-daysAgo));
}

// Two periods that end within the last year: the older count, then the newer.
const int kBB1 = 70, kSC1 = 41, kBB2 = 40, kSC2 = 11;

// Three materials in two categories, with movements and deliveries in both periods.
void InsertMaterials(const StoreDb &db)
{
    // The milk powder carries the number 5 in its fourth field and the tea the text 冷藏; both show
    // in the remark column. The lid has none.
    db.material(kRaw, QStringLiteral("A01"), kMilk, QStringLiteral("5"));
    db.material(kRaw, QStringLiteral("A02"), kTea, QStringLiteral("冷藏"));
    db.material(kPack, QStringLiteral("B01"), kLid);
    // These four entries fall in period 1. Milk takes 30 in and scraps 1.5, tea takes 12.25 in and
    // 2 transferred in, the lid takes 1000 in, and milk has 4 delivered under order TRV.
    db.movement(Day(60), kMilk, 30, 0, 0, 1.5);
    db.movement(Day(50), kTea, 12.25, 2);
    db.movement(Day(45), kLid, 1000);
    db.delivery(Day(55), QStringLiteral("TRV"), kMilk, 4);
    // These three entries fall in period 2. Milk takes 10 in, the lid transfers 100 out, and tea
    // has 3.5 delivered.
    db.movement(Day(30), kMilk, 10);
    db.movement(Day(20), kLid, 0, 0, 100);
    db.delivery(Day(25), QStringLiteral("TRV"), kTea, 3.5);
}

// The middle of a cell of a list or calendar grid, the pointer moved there first.
void ClickCell(FlexGrid *g, int row, int col)
{
    const QPoint at = g->cellRect(row, col).center();
    QMouseEvent move(QEvent::MouseMove, at, g->viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    // The move event goes to the viewport before the click, so the list reacts to a pointer that
    // is over the cell.
    QApplication::sendEvent(g->viewport(), &move);
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, at);
}

// The lines of a list grid below its header, cells joined with "|".
QStringList Lines(const FlexGrid *g, int firstCol = 0, int lastCol = -1)
{
    QStringList out;
    // A negative lastCol means up to the grid's last column. The loop starts below the fixed rows,
    // so header lines never appear in the result.
    const int last = lastCol < 0 ? g->cols() - 1 : lastCol;
    for (int r = g->fixedRows(); r < g->rows(); ++r) {
        QStringList cells;
        for (int c = firstCol; c <= last; ++c)
            cells << g->textMatrix(r, c);
        out << cells.join(u'|');
    }
    return out;
}

QStringList Captions(const FlexGrid *g)
{
    // Reads row 0 of every column, which is the caption row of the list and calendar grids.
    QStringList out;
    for (int c = 0; c < g->cols(); ++c)
        out << g->textMatrix(0, c);
    return out;
}

// What the reload list showed, and the row to pick (-1: leave with Esc).
struct ListSeen {
    QStringList captions;
    QStringList lines;
};

void ScriptReloadList(ScriptedSeam &seam, ListSeen *seen, int pickRow)
{
    // The script runs when the reload list opens. It records the first two captions and columns 0
    // and 1 of each line, then leaves with Escape or clicks column 1 of the chosen row.
    seam.modalScripts.enqueue([seen, pickRow](QDialog &d) {
        auto &list = static_cast<frmPickF2 &>(d);
        if (seen) {
            seen->captions = Captions(list.fgCode).mid(0, 2);
            seen->lines = Lines(list.fgCode, 0, 1);
        }
        if (pickRow < 0)
            QTest::keyClick(&list, Qt::Key_Escape);
        else
            ClickCell(list.fgCode, pickRow, 1);
    });
}

// The row of the reload list that names a count.
int ListRow(const ListSeen &seen, const QString &bb, const QString &sc)
{
    // A list index maps to a grid row one below, past the header. A count that is not listed gives
    // -1 + 1 = 0, which reload() rejects.
    return int(seen.lines.indexOf(bb + u'|' + sc)) + 1;
}

// Clicks a day of the calendar's shown month, or leaves it (day 0).
void ScriptCalendar(ScriptedSeam &seam, int day)
{
    seam.modalScripts.enqueue([day](QDialog &d) {
        auto &cal = static_cast<frmFgDate &>(d);
        if (day == 0) {
            QTest::mouseClick(cal.cmdExit, Qt::LeftButton);
            return;
        }
        // The search starts at row 1 and compares each cell with DayCellText(day). The first
        // matching cell is clicked, so the day must be in the month the calendar shows.
        for (int r = 1; r < cal.fgCal->rows(); ++r)
            for (int c = 0; c < cal.fgCal->cols(); ++c)
                if (cal.fgCal->textMatrix(r, c) == DayCellText(day)) {
                    ClickCell(cal.fgCal, r, c);
                    return;
                }
        QFAIL("day not on the calendar");
    });
}

// A stored count's rows: name, opening, stock, difference, remark; by name.
QStringList StoredRows(const StoreDb &db, const QString &bb, const QString &sc)
{
    // The dates are quoted through QuotDate and the rows are ordered by name, so comparisons do
    // not depend on insertion order or RNo.
    Recordset rs = db.conn().execute(
        QStringLiteral("SELECT MatName, BBQty, SCQty, AdjustQty, Remark FROM MATRPT "
                       "WHERE StoreID = 'TRV' AND SCDate = ")
        + QuotDate(sc) + QStringLiteral(" AND BBDate = ") + QuotDate(bb) + QStringLiteral(" ORDER BY MatName"));
    QStringList out;
    while (!rs.eof()) {
        // NumOf and PlainNum turn each stored number into one plain form, so 2.5 reads the same on
        // both engines and a missing value does not break the join.
        out << QStringList{rs.value(0).toString(), PlainNum(NumOf(rs.value(1))), PlainNum(NumOf(rs.value(2))),
                           PlainNum(NumOf(rs.value(3))), rs.value(4).toString()}
                   .join(u'|');
        rs.moveNext();
    }
    return out;
}

int RowsOf(const StoreDb &db, const QString &where)
{
    // The where clause is pasted in as given; callers pass only fixed text or values already
    // quoted by QuotStr or QuotDate.
    return db.scalar(QStringLiteral("SELECT count(*) FROM MATRPT WHERE ") + where).toInt();
}

QString ParamSCDate()
{
    // The value keeps "(none)" unless getParamValue fills it. deleteCount uses this to tell an
    // absent SCDate from an empty one.
    QString value = QStringLiteral("(none)");
    getParamValue(QStringLiteral("SCDate"), value);
    return value;
}

int ErrorBoxes(const ScriptedSeam &seam, const QString &name)
{
    int n = 0;
    // Counts the message boxes whose text names the method in brackets, for example
    // "(cmdSaveFGEdit_Click)".
    for (const QString &m : seam.messages())
        n += m.contains(QStringLiteral("(") + name + u')');
    return n;
}

// The rows of a CSV file as Python's csv module reads them after decoding
// code page 950.
QList<QStringList> ReadCsvWithPython(const QString &path)
{
    // The file is read as bytes and decoded as cp950. It is opened with newline='' so the reader
    // itself handles CRLF line ends and line breaks inside quoted cells. The rows go out as JSON
    // on stdout.
    const char *script = "import csv, io, json, sys\n"
                         "text = open(sys.argv[1], 'rb').read().decode('cp950')\n"
                         "json.dump(list(csv.reader(io.StringIO(text, newline=''))), sys.stdout)\n";
    QProcess py;
    py.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromLatin1(script), path});
    // An interpreter that does not finish within 60 seconds, or that exits non-zero, gives an
    // empty list after logging its error output. The comparisons with the grid then fail.
    if (!py.waitForFinished(60000) || py.exitCode() != 0) {
        qWarning() << py.readAllStandardError();
        return {};
    }
    QList<QStringList> rows;
    for (const QJsonValue &row : QJsonDocument::fromJson(py.readAllStandardOutput()).array()) {
        QStringList cells;
        for (const QJsonValue &cell : row.toArray())
            cells << cell.toString();
        rows << cells;
    }
    return rows;
}

// The grid as the export should write it: every row, columns 1 to the last.
QList<QStringList> GridFromCol1(const FlexGrid *g)
{
    QList<QStringList> rows;
    // Row 0 is included, because the export writes the header line. Column 0 is skipped.
    for (int r = 0; r < g->rows(); ++r) {
        QStringList cells;
        for (int c = 1; c < g->cols(); ++c)
            cells << g->textMatrix(r, c);
        rows << cells;
    }
    return rows;
}

// Limits the size of files this process writes, for as long as it lives.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        // SIGXFSZ is ignored, so a write past the limit fails with an error inside the program
        // instead of ending the test process.
        m_oldSignal = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit limit = m_old;
        // Only the soft limit changes. The hard limit stays as it was, so the destructor can raise
        // the soft limit back.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        // The limit is restored before the signal handler, so no write made after the restore can
        // raise SIGXFSZ.
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldSignal);
    }

private:
    rlimit m_old{};
    void (*m_oldSignal)(int) = nullptr;
};

} // namespace

class tst_storedcounts : public QObject {
    Q_OBJECT
private slots:
    void initTestCase_data();
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void reloadList_data();
    void reloadList();
    void reloadCorrectCommitAgain();
    void reloadWithCategory();
    void deleteCount_data();
    void deleteCount();
    void deleteRefused_data();
    void deleteRefused();
    void pickDates_data();
    void pickDates();
    void pickCategory_data();
    void pickCategory();
    void lookups_data();
    void lookups();
    void lookupsAddUpToTheGrid_data();
    void lookupsAddUpToTheGrid();
    void csvPath_data();
    void csvPath();
    void exportReadBack();
    void exportFolder_data();
    void exportFolder();
    void exportFails_data();
    void exportFails();
    void exportFailureKeepsEarlierFile();

private:
    const StoreDb &db();
    bool sqliteOnly();
    void calculate(fmTRV518 &form, const QString &bb, const QString &sc);
    void commitCount(fmTRV518 &form, const QString &bb, const QString &sc);
    ListSeen reload(fmTRV518 &form, const QString &bb, const QString &sc);

    // m_dbs lives for the whole run. The program root and the scripted seam are rebuilt by init()
    // for every test function and row, and released by cleanup() in reverse order.
    StoreDbs m_dbs;
    std::unique_ptr<ProgramRoot> m_root;
    std::unique_ptr<ScriptedSeam> m_seam;
};

void tst_storedcounts::initTestCase_data()
{
    // Each engine is a global data row, so every test function runs once on SQLite and once on
    // PostgreSQL.
    EngineRows();
}

void tst_storedcounts::initTestCase()
{
    m_dbs.open(QStringLiteral("tst_storedcounts"));
}

void tst_storedcounts::cleanupTestCase()
{
    m_dbs.close();
}

const StoreDb &tst_storedcounts::db()
{
    return m_dbs.current();
}

bool tst_storedcounts::sqliteOnly()
{
    // Reads the engine column of the current global row. The export tests skip every row but
    // SQLite's.
    QFETCH_GLOBAL(QString, engine);
    return engine == QLatin1String("sqlite");
}

void tst_storedcounts::init()
{
    TRV_REQUIRE_DB(db());
    m_root = std::make_unique<ProgramRoot>();
    StartCountWindowTest(db());
    m_seam = std::make_unique<ScriptedSeam>();
}

void tst_storedcounts::cleanup()
{
    m_seam.reset();
    m_root.reset();
}

void tst_storedcounts::calculate(fmTRV518 &form, const QString &bb, const QString &sc)
{
    // A calculation or a reload leaves the count tab current, so the set-up tab is made current
    // before the date boxes are filled for another calculation.
    form.tabPage->setCurrentIndex(fmTRV518::TabSetup);
    // The boxes take the display form from DBDateDisp, the form a user would type.
    form.txtBBDate->setText(DBDateDisp(bb));
    form.txtSCDate->setText(DBDateDisp(sc));
    QTest::mouseClick(form.cmdEXEC, Qt::LeftButton);
}

void tst_storedcounts::commitCount(fmTRV518 &form, const QString &bb, const QString &sc)
{
    calculate(form, bb, sc);
    // The commit follows the calculation directly, with no count typed. Any uncounted question it
    // raises is left to the seam; reloadCorrectCommitAgain filters it out with
    // WithoutUncountedQuestion.
    QTest::mouseClick(form.cmdAddNew, Qt::LeftButton);
}

// Reloads the count of bb and sc through the list; returns what it showed.
ListSeen tst_storedcounts::reload(fmTRV518 &form, const QString &bb, const QString &sc)
{
    ListSeen seen;
    // The script is queued before the click and runs inside the modal list while mouseClick is
    // still running. That is why capturing seen by reference works: the list is filled before this
    // method returns.
    m_seam->modalScripts.enqueue([&](QDialog &d) {
        auto &list = static_cast<frmPickF2 &>(d);
        seen.captions = Captions(list.fgCode).mid(0, 2);
        seen.lines = Lines(list.fgCode, 0, 1);
        const int row = ListRow(seen, bb, sc);
        // A count missing from the list fails here and shows the lines that were listed.
        QVERIFY2(row > 0, qPrintable(seen.lines.join(u',')));
        ClickCell(list.fgCode, row, 1);  // column 0 is fixed: a click there does not move the current row
    });
    form.tabPage->setCurrentIndex(fmTRV518::TabSetup);
    QTest::mouseClick(form.cmdUpdate, Qt::LeftButton);
    return seen;
}

// --- Reload -------------------------------------------------------------------

void tst_storedcounts::reloadList_data()
{
    // Each point stores one count of milk and one of tea, with opening x and count date y given in
    // days before today.
    QTest::addColumn<QList<QPoint>>("counts");  // days ago of opening (x) and count date (y)
    QTest::addColumn<QList<QPoint>>("listed");  // the lines expected, newest count date first
    // The list's window ends 365 days back. A count dated 365 days ago is listed and one dated 366
    // days ago is not, whatever its opening. Two counts on one count date are listed separately.
    QTest::newRow("365 days ago is offered") << QList<QPoint>{{400, 365}, {364, 200}}
                                            << QList<QPoint>{{364, 200}, {400, 365}};
    QTest::newRow("366 days ago is not") << QList<QPoint>{{400, 366}, {365, 200}} << QList<QPoint>{{365, 200}};
    QTest::newRow("same count date, two openings") << QList<QPoint>{{60, 30}, {45, 30}, {29, 5}}
                                                   << QList<QPoint>{{29, 5}, {45, 30}, {60, 30}};
    // A single count 400 days back leaves the year empty, so the refusal message comes up instead
    // of the list.
    QTest::newRow("none in the year") << QList<QPoint>{{800, 400}} << QList<QPoint>{};
}

void tst_storedcounts::reloadList()
{
    QFETCH(QList<QPoint>, counts);
    QFETCH(QList<QPoint>, listed);
    InsertMaterials(db());
    for (const QPoint &c : counts) {
        db().count(Day(c.x()), Day(c.y()), kMilk, 1);
        db().count(Day(c.x()), Day(c.y()), kTea, 2);
    }
    auto form = OpenCountWindow();
    const QString bbBefore = form->txtBBDate->text();
    ListSeen seen;
    ScriptReloadList(*m_seam, &seen, -1);
    QTest::mouseClick(form->cmdUpdate, Qt::LeftButton);

    if (listed.isEmpty()) {
        QCOMPARE(m_seam->messages(), QStringList{QStringLiteral("沒有盤點資料")});
        QCOMPARE(m_seam->events.last().icon, MsgIcon::Exclamation);
        // The queued script is still waiting, which proves the list dialog never opened.
        QCOMPARE(m_seam->modalScripts.size(), 1);  // the list never opened
    } else {
        QCOMPARE(seen.captions, (QStringList{QStringLiteral("期初日期"), QStringLiteral("盤點日期")}));
        QStringList expected;
        for (const QPoint &c : listed)
            expected << Day(c.x()) + u'|' + Day(c.y());
        // Count dates newest first; two openings of one count date in either order.
        QStringList countDates, expectedDates;
        // Only the order of count dates is checked. Two lines of the same count date may come in
        // either order, so the full lines are compared again after sorting.
        for (const QString &l : seen.lines)
            countDates << l.section(u'|', 1);
        for (const QString &l : expected)
            expectedDates << l.section(u'|', 1);
        QCOMPARE(countDates, expectedDates);
        QStringList shown = seen.lines;
        shown.sort();
        expected.sort();
        QCOMPARE(shown, expected);
        QVERIFY(m_seam->messages().isEmpty());
    }
    // Leaving the list changes nothing.
    QCOMPARE(form->txtBBDate->text(), bbBefore);
    // The window stays as it was at start: only the header row in the grid, the count tab disabled
    // and the delete button hidden.
    QCOMPARE(form->fgEdit->rows(), 1);
    QVERIFY(!form->tabPage->isTabEnabled(fmTRV518::TabCount));
    QVERIFY(form->cmdDelMatRPT->isHidden());
}

void tst_storedcounts::reloadCorrectCommitAgain()
{
    InsertMaterials(db());
    auto form = OpenCountWindow();
    FlexGrid *g = form->fgEdit;
    commitCount(*form, Day(kBB1), Day(kSC1));
    // What the first commit stored, cell by cell (numbers in plain form), by material number.
    QMap<QString, QStringList> committed;
    for (int r = 1; r < g->rows(); ++r) {
        QStringList cells;
        for (int c = CountCol::MatNo; c <= CountCol::SOQty; ++c) {
            const QString cell = g->textMatrix(r, c);
            const bool text = c == CountCol::MatNo || c == CountCol::MatName || c == CountCol::Remark;
            // Numeric cells are reduced to plain form with ReadNum and PlainNum. The raw grid text
            // may be formatted differently from what the reload shows.
            cells << (text ? cell : PlainNum(ReadNum(cell)));
        }
        committed.insert(cells.first(), cells);
    }
    commitCount(*form, Day(kBB2), Day(kSC2));
    // The newer commit must bring up no message except the uncounted question, and it must store
    // all three materials.
    QVERIFY(WithoutUncountedQuestion(m_seam->messages()).isEmpty());
    const QStringList newerBefore = StoredRows(db(), Day(kBB2), Day(kSC2));
    QCOMPARE(newerBefore.size(), 3);

    // Reload the older count.
    const ListSeen seen = reload(*form, Day(kBB1), Day(kSC1));
    // The list shows the newer count date first, so the older count sits in grid row 2 of the
    // list.
    QCOMPARE(seen.lines, (QStringList{Day(kBB2) + u'|' + Day(kSC2), Day(kBB1) + u'|' + Day(kSC1)}));
    QCOMPARE(form->txtBBDate->text(), DBDateDisp(Day(kBB1)));
    QCOMPARE(form->txtSCDate->text(), DBDateDisp(Day(kSC1)));
    // A reloaded count labels its period as opening day and count day, unlike the calculation's
    // period label. The delete button appears only after a reload.
    QCOMPARE(form->lblDate->text(),
             QStringLiteral("期初日:") + DBDateDisp(Day(kBB1)) + QStringLiteral("-盤點日:") + DBDateDisp(Day(kSC1)));
    QVERIFY(!form->cmdDelMatRPT->isHidden());
    QCOMPARE(form->tabPage->currentIndex(), int(fmTRV518::TabCount));
    QCOMPARE(g->editable(), FlexEditable::KbdMouse);
    // A reloaded grid has 14 columns, the last with an empty caption. Column 0 is hidden and holds
    // the opening date of each row.
    QCOMPARE(g->cols(), 14);
    QCOMPARE(g->textMatrix(0, 13), QString());
    QVERIFY(g->colHidden(0));
    // The rows come back by material number.
    QCOMPARE(g->rows(), committed.size() + 1);
    for (int r = 1; r < g->rows(); ++r) {
        QStringList cells;
        for (int c = CountCol::MatNo; c <= CountCol::SOQty; ++c)
            cells << g->textMatrix(r, c);
        QCOMPARE(cells, committed.values().at(r - 1));
        QCOMPARE(g->textMatrix(r, 0), DBDateDisp(Day(kBB1)));
        QVERIFY(IsDate(g->textMatrix(r, CountCol::FileDate)));
        // Every reloaded row carries 9 as its row data, and an insert time in the FileDate column.
        QCOMPARE(g->rowData(r).toInt(), 9);
    }
    // End shows the insert time, the last column, whole.
    g->select(1, CountCol::SCQty);
    g->setFocus();
    // End moves to the last column and scrolls it fully into view. The check is that the whole
    // cell, and the text in it, fit inside the viewport.
    QTest::keyClick(g, Qt::Key_End);
    QCOMPARE(g->col(), int(CountCol::FileDate));
    const QRect last = g->cellRect(1, CountCol::FileDate);
    QVERIFY(last.isValid());
    QVERIFY2(last.right() < g->viewport()->width(), qPrintable(QStringLiteral("%1 >= %2").arg(last.right()).arg(g->viewport()->width())));
    QVERIFY(QFontMetrics(g->font()).horizontalAdvance(g->textMatrix(1, CountCol::FileDate)) < last.width());

    // Correct one count and commit again: the older count changes, the newer stays.
    g->select(2, CountCol::SCQty);
    // Typing 7 opens the editor with that digit, and Return commits it to the tea row.
    QTest::keyClick(g, Qt::Key_7);
    QTest::keyClick(g->viewport()->findChild<QLineEdit *>(), Qt::Key_Return);
    QCOMPARE(g->textMatrix(2, CountCol::MatName), kTea);
    const QStringList tea = committed.value(QStringLiteral("A02"));
    // The book stock is the stored count minus the stored difference. Here tea was stored
    // uncounted at its book stock of 12.25 + 2 = 14.25 for period 1, so a count of 7 gives a
    // difference of -7.25. The cells list starts at column MatNo, which is why the code reads
    // index c - 1.
    const double book = ReadNum(tea.at(CountCol::SCQty - 1)) - ReadNum(tea.at(CountCol::AdjustQty - 1));
    QCOMPARE(g->textMatrix(2, CountCol::AdjustQty), PlainNum(7 - book));
    m_seam->clear();
    QTest::mouseClick(form->cmdAddNew, Qt::LeftButton);
    QVERIFY(m_seam->messages().isEmpty());
    const QStringList older = StoredRows(db(), Day(kBB1), Day(kSC1));
    QCOMPARE(older.size(), 3);
    // The older count now stores 7 with the new difference for tea. Its opening and remark stay,
    // and it still holds three rows.
    QVERIFY2(older.contains(kTea + u'|' + tea.at(CountCol::BBQty - 1) + QStringLiteral("|7|")
                            + PlainNum(7 - book) + QStringLiteral("|冷藏")),
             qPrintable(older.join(u',')));
    // The newer count's stored rows must not change at all.
    QCOMPARE(StoredRows(db(), Day(kBB2), Day(kSC2)), newerBefore);
}

void tst_storedcounts::reloadWithCategory()
{
    InsertMaterials(db());
    auto form = OpenCountWindow();
    commitCount(*form, Day(kBB2), Day(kSC2));
    // The lid's RNo is noted so that a later commit can be shown to leave that row untouched
    // rather than rewrite it.
    const int lidRNo = db().scalar(QStringLiteral("SELECT RNo FROM MATRPT WHERE MatName = ") + QuotStr(kLid)).toInt();

    // Without a category every material comes back, with one only its own.
    reload(*form, Day(kBB2), Day(kSC2));
    QCOMPARE(Lines(form->fgEdit, CountCol::MatName, CountCol::MatName), (QStringList{kMilk, kTea, kLid}));
    form->txtMatType->setText(kRaw);
    reload(*form, Day(kBB2), Day(kSC2));
    // With a category in the box, the reload shows only that category's materials, here milk and
    // tea.
    QCOMPARE(Lines(form->fgEdit, CountCol::MatName, CountCol::MatName), (QStringList{kMilk, kTea}));

    // Committing the category's rows leaves the other category's stored rows as they were.
    form->fgEdit->setTextMatrix(1, CountCol::SCQty, QStringLiteral("3"));
    QTest::mouseClick(form->cmdAddNew, Qt::LeftButton);
    // The lid is outside the category, so its single stored row keeps its RNo.
    QCOMPARE(RowsOf(db(), QStringLiteral("MatName = ") + QuotStr(kLid)), 1);
    QCOMPARE(db().scalar(QStringLiteral("SELECT RNo FROM MATRPT WHERE MatName = ") + QuotStr(kLid)).toInt(), lidRNo);
    QCOMPARE(NumOf(db().scalar(QStringLiteral("SELECT SCQty FROM MATRPT WHERE MatName = ") + QuotStr(kMilk))), 3.0);

    // A category with quotes is a plain value: no row matches, nothing fails.
    form->txtMatType->setText(QStringLiteral("原料' OR 'x'='x"));
    reload(*form, Day(kBB2), Day(kSC2));
    QCOMPARE(form->fgEdit->rows(), 1);
    QVERIFY(WithoutUncountedQuestion(m_seam->messages()).isEmpty());
}

// --- Delete -------------------------------------------------------------------

void tst_storedcounts::deleteCount_data()
{
    QTest::addColumn<QString>("matType");   // category box during the reload
    QTest::addColumn<int>("reloaded");      // 1 the older count, 2 the newer
    QTest::addColumn<bool>("olderOutsideYear");
    QTest::addColumn<QString>("newOpening"); // opening box after the reload, "-" unchanged
    QTest::addColumn<bool>("yes");
    QTest::addColumn<bool>("deleted");
    QTest::addColumn<QString>("scDate");    // the parameter afterwards: "1", "2", "" or "(none)"

    // With two counts in the year, deleting one leaves the SCDate parameter on the other's count
    // date. When the older count lies 400 days back, the parameter becomes empty.
    QTest::newRow("newest count") << "" << 2 << false << "-" << true << true << "1";
    QTest::newRow("older count") << "" << 1 << false << "-" << true << true << "2";
    QTest::newRow("only count of the year") << "" << 2 << true << "-" << true << true << "";
    QTest::newRow("reloaded with a category") << kRaw << 2 << false << "-" << true << true << "1";
    // An opening box that was changed, or that is not a date, no longer names a stored count. Even
    // a Yes answer then deletes nothing, shows the failure box, and leaves the parameter unset.
    QTest::newRow("opening date changed") << "" << 2 << false << DBDateDisp(Day(kBB2 - 1)) << true << false
                                          << "(none)";
    QTest::newRow("opening date not a date") << "" << 2 << false << "abc" << true << false << "(none)";
    // Answering No deletes nothing and shows no further message.
    QTest::newRow("answered no") << "" << 2 << false << "-" << false << false << "(none)";
}

void tst_storedcounts::deleteCount()
{
    QFETCH(QString, matType);
    QFETCH(int, reloaded);
    QFETCH(bool, olderOutsideYear);
    QFETCH(QString, newOpening);
    QFETCH(bool, yes);
    QFETCH(bool, deleted);
    QFETCH(QString, scDate);
    InsertMaterials(db());
    const QString bb1 = olderOutsideYear ? Day(420) : Day(kBB1);
    const QString sc1 = olderOutsideYear ? Day(400) : Day(kSC1);
    // Every material gets two counts: 1 in the older one and 2 in the newer one. That makes 6
    // rows, 3 per count date.
    for (const QString &name : {kMilk, kTea, kLid}) {
        db().count(bb1, sc1, name, 1);
        db().count(Day(kBB2), Day(kSC2), name, 2);
    }
    const QString bb = reloaded == 1 ? bb1 : Day(kBB2);
    const QString sc = reloaded == 1 ? sc1 : Day(kSC2);

    auto form = OpenCountWindow();
    form->txtMatType->setText(matType);
    reload(*form, bb, sc);
    // After a reload with the raw category, the grid holds two materials; without it, it holds all
    // three.
    QCOMPARE(form->fgEdit->rows(), matType.isEmpty() ? 4 : 3);
    if (newOpening != QLatin1String("-"))
        form->txtBBDate->setText(newOpening);
    m_seam->clear();
    // The seam gives the queued answer to the Yes/No question that the delete asks first.
    m_seam->answers.enqueue(yes ? MsgAnswer::Yes : MsgAnswer::No);
    QTest::mouseClick(form->cmdDelMatRPT, Qt::LeftButton);

    // The question repeats the period label and then asks for confirmation. A refused delete adds
    // the failure text with a critical icon.
    QStringList expected{form->lblDate->text() + QStringLiteral("\r\n確定要清除盤點記錄嗎?")};
    QCOMPARE(m_seam->events.first().buttons, MsgButtons::YesNo);
    if (yes && !deleted) {
        expected << QStringLiteral("清除失敗");
        QCOMPARE(m_seam->events.last().icon, MsgIcon::Critical);
    }
    QCOMPARE(m_seam->messages(), expected);
    // Every row of the count goes, whatever the category; the other count stays.
    QCOMPARE(RowsOf(db(), QStringLiteral("SCDate = ") + QuotDate(sc)), deleted ? 0 : 3);
    QCOMPARE(RowsOf(db(), QStringLiteral("1 = 1")), deleted ? 3 : 6);
    // The row's code "1" or "2" names one of the two count dates. Any other value, such as "" or
    // "(none)", is compared as it stands.
    const QString expectedParam = scDate == QLatin1String("1")   ? sc1
                                  : scDate == QLatin1String("2") ? Day(kSC2)
                                                                 : scDate;
    QCOMPARE(ParamSCDate(), expectedParam);

    // A delete writes exactly one log row, with the opening and count dates joined by a dash. A
    // delete that did not happen writes none.
    Recordset log = db().conn().execute(QStringLiteral("SELECT ProgID, ActionID, LogMsg FROM xxAPLOG"));
    if (deleted) {
        QVERIFY(!log.eof());
        QCOMPARE(log.value(0).toString(), ProgramId());
        QCOMPARE(log.value(1).toString(), QStringLiteral("庫存盤點"));
        QCOMPARE(log.value(2).toString(), QStringLiteral("清除庫存盤點表:") + bb + u'-' + sc);
        log.moveNext();
    }
    QVERIFY(log.eof());
    // After a delete the set-up tab is current and the count tab closed; the grid keeps its rows.
    QCOMPARE(form->tabPage->currentIndex(), deleted ? int(fmTRV518::TabSetup) : int(fmTRV518::TabCount));
    QCOMPARE(form->tabPage->isTabEnabled(fmTRV518::TabCount), !deleted);
    // The grid keeps its reloaded rows whether or not the delete happened.
    QCOMPARE(form->fgEdit->rows(), matType.isEmpty() ? 4 : 3);
}

void tst_storedcounts::deleteRefused_data()
{
    QTest::addColumn<QString>("countBox");
    QTest::addColumn<bool>("rows");
    QTest::addColumn<QString>("message");
    const QString noDate = QStringLiteral("本次庫存盤點日期未設定.");
    QTest::newRow("count date empty") << "" << true << noDate;
    // An impossible day, letters, or an empty box all give the unset-date message. A valid date
    // with nothing loaded gives the no-data message instead.
    QTest::newRow("count date not a date") << "2024/02/30" << true << noDate;
    QTest::newRow("count date of letters") << "last week" << true << noDate;
    QTest::newRow("no rows") << DBDateDisp(Day(kSC2)) << false << QStringLiteral("沒有資料..");
}

void tst_storedcounts::deleteRefused()
{
    QFETCH(QString, countBox);
    QFETCH(bool, rows);
    QFETCH(QString, message);
    InsertMaterials(db());
    for (const QString &name : {kMilk, kTea, kLid})
        db().count(Day(kBB2), Day(kSC2), name, 2);
    auto form = OpenCountWindow();
    if (rows)
        reload(*form, Day(kBB2), Day(kSC2));
    form->txtSCDate->setText(countBox);
    m_seam->clear();
    // The handler is called directly, since without a reload the count tab holding the button is
    // not available.
    form->cmdDelMatRPT_Click();
    QCOMPARE(form->elaMsg->text(), message);
    // A refusal goes to the panel with two beeps and no message box, and all three stored rows
    // remain.
    QCOMPARE(m_seam->beeps(), 2);
    QVERIFY(m_seam->messages().isEmpty());
    QCOMPARE(RowsOf(db(), QStringLiteral("1 = 1")), 3);
}

// --- Pickers ------------------------------------------------------------------

void tst_storedcounts::pickDates_data()
{
    QTest::addColumn<QString>("box");       // "BB" or "SC"
    QTest::addColumn<int>("openingDay");    // day of this month in the opening box, 0 empty
    QTest::addColumn<int>("pick");          // day clicked, 0 leaves the calendar
    QTest::addColumn<bool>("taken");
    QTest::addColumn<QString>("message");
    // Only a count date earlier than the opening is refused, and the refusal goes to the panel. An
    // equal date or an empty opening is accepted.
    const QString refusal = QStringLiteral("指定日期小於上次庫存檢查日.");
    QTest::newRow("opening date") << "BB" << 20 << 10 << true << "";
    QTest::newRow("opening date, calendar left") << "BB" << 20 << 0 << false << "";
    QTest::newRow("count date after opening") << "SC" << 10 << 20 << true << "";
    QTest::newRow("count date equal to opening") << "SC" << 15 << 15 << true << "";
    QTest::newRow("count date before opening") << "SC" << 15 << 14 << false << refusal;
    QTest::newRow("count date, empty opening") << "SC" << 0 << 1 << true << "";
    QTest::newRow("count date, calendar left") << "SC" << 15 << 0 << false << "";
}

void tst_storedcounts::pickDates()
{
    QFETCH(QString, box);
    QFETCH(int, openingDay);
    QFETCH(int, pick);
    QFETCH(bool, taken);
    QFETCH(QString, message);
    // The calendar opens at today's month the first time.
    const QDate today = QDate::currentDate();
    // Days 1 to 20 exist in every month, so the picks always land on the calendar of today's
    // month.
    const auto dayText = [&](int day) { return DBDateDisp(QDate(today.year(), today.month(), day)); };
    auto form = OpenCountWindow();
    QLineEdit *target = box == QLatin1String("BB") ? form->txtBBDate : form->txtSCDate;
    form->txtBBDate->setText(openingDay ? dayText(openingDay) : QString());
    const QString before = target->text();
    const QString panelBefore = form->elaMsg->text();
    m_seam->clear();
    ScriptCalendar(*m_seam, pick);
    // A double-click on the date box opens the calendar as a modal dialog. The seam records its
    // class name as the event text.
    QTest::mouseDClick(target, Qt::LeftButton);

    QCOMPARE(m_seam->events.first().kind, QStringLiteral("modal"));
    QCOMPARE(m_seam->events.first().text, QStringLiteral("trv::frmFgDate"));
    // A refused or abandoned pick leaves the box as it was, and the panel keeps its text unless a
    // refusal replaces it.
    QCOMPARE(target->text(), taken ? dayText(pick) : before);
    QCOMPARE(form->elaMsg->text(), message.isEmpty() ? panelBefore : message);
    QCOMPARE(m_seam->beeps(), message.isEmpty() ? 0 : 2);
    QVERIFY(m_seam->messages().isEmpty());
}

void tst_storedcounts::pickCategory_data()
{
    QTest::addColumn<QStringList>("types");  // categories in MATLIST
    QTest::addColumn<QString>("pick");       // the line clicked; empty leaves the list
    QTest::addColumn<bool>("shown");
    const QString quoted = QStringLiteral("O'Brien \"特\"");
    // Duplicate categories appear once in the list. A category with quotes can be picked like any
    // other.
    QTest::newRow("pick a line") << QStringList{kRaw, kPack, kRaw} << kRaw << true;
    QTest::newRow("a category with quotes") << QStringList{kRaw, quoted} << quoted << true;
    QTest::newRow("leave the list") << QStringList{kRaw, kPack} << QString() << true;
    // With no materials there is no list at all. The box and the setting still end up empty.
    QTest::newRow("no materials") << QStringList{} << QString() << false;
}

void tst_storedcounts::pickCategory()
{
    QFETCH(QStringList, types);
    QFETCH(QString, pick);
    QFETCH(bool, shown);
    int n = 0;
    for (const QString &t : types) {
        ++n;
        db().material(t, QStringLiteral("M%1").arg(n), QStringLiteral("物料%1").arg(n));
    }
    // The setting is stored under section TRV, unlike the check boxes' QM5. The earlier value must
    // be replaced by the pick, or cleared on cancel.
    SaveSetting(QStringLiteral("TRV"), ProgramId(), QStringLiteral("MatType"), QStringLiteral("earlier"));
    auto form = OpenCountWindow();
    form->txtMatType->setText(QStringLiteral("earlier"));
    QStringList listed;
    m_seam->modalScripts.enqueue([&](QDialog &d) {
        auto &list = static_cast<frmPickF1 &>(d);
        listed = Lines(list.fgCode);
        if (pick.isEmpty())
            list.cmdCancel->click();
        else
            ClickCell(list.fgCode, list.fgCode->fixedRows() + int(listed.indexOf(pick)), 0);
    });
    QTest::mouseDClick(form->txtMatType, Qt::LeftButton);

    // One line per category; the box and the setting take the picked one, or become empty.
    QCOMPARE(m_seam->modalScripts.isEmpty(), shown);
    QStringList distinct = types;
    distinct.removeDuplicates();
    distinct.sort();
    listed.sort();
    QCOMPARE(listed, distinct);
    QCOMPARE(form->txtMatType->text(), pick);
    QCOMPARE(GetSetting(QStringLiteral("TRV"), ProgramId(), QStringLiteral("MatType")), pick);
    QVERIFY(m_seam->messages().isEmpty());
}

// --- Look-ups -----------------------------------------------------------------

void tst_storedcounts::lookups_data()
{
    QTest::addColumn<QString>("button");     // "sales" or "matio"
    QTest::addColumn<QString>("shift");      // ShiftMatRpt
    QTest::addColumn<QString>("opening");    // the date boxes
    QTest::addColumn<QString>("countDate");
    QTest::addColumn<int>("row");            // current row of the grid; 0 the header
    QTest::addColumn<QStringList>("lines");  // the list's lines; empty when none is shown
    QTest::addColumn<QString>("message");

    const QString bb = QStringLiteral("2024/04/01"), sc = QStringLiteral("2024/04/30");
    const QString noSales = QStringLiteral("無配送記錄"), noIO = QStringLiteral("無進貨入庫的資料");
    // With ShiftMatRpt N, only order TRV counts, and only inside the period. The lines are ordered
    // by date and then store, although S03 was inserted first.
    QTest::newRow("three stores on one day") << "sales" << "N" << bb << sc << 1
        << QStringList{"2024/04/02|S01|1", "2024/04/10|S01|2", "2024/04/10|S02|3.5", "2024/04/10|S03|4"} << "";
    // With Y, only orders that start with TRV and go on, TRV0001 and TRV12, are listed. Plain TRV
    // and HQ are left out.
    QTest::newRow("shifted order numbers") << "sales" << "Y" << bb << sc << 1
        << QStringList{"2024/04/10|S01|5", "2024/04/30|S02|6"} << "";
    // An empty opening starts the look-up in 2000, which brings in the 2001 delivery.
    QTest::newRow("empty opening starts in 2000") << "sales" << "N" << "" << sc << 1
        << QStringList{"2001/01/02|S09|7", "2024/04/02|S01|1", "2024/04/10|S01|2", "2024/04/10|S02|3.5",
                       "2024/04/10|S03|4"} << "";
    // An empty count date shows nothing, not even a message. A count date that is not a date gives
    // the no-deliveries message.
    QTest::newRow("empty count date: nothing") << "sales" << "N" << bb << "" << 1 << QStringList{} << "";
    QTest::newRow("count date not a date") << "sales" << "N" << bb << "2024/04/31" << 1 << QStringList{} << noSales;
    QTest::newRow("no deliveries") << "sales" << "N" << bb << sc << 2 << QStringList{} << noSales;
    QTest::newRow("header row") << "sales" << "N" << bb << sc << 0 << QStringList{}
                                << QStringLiteral("請選擇一個物料");
    // Movements are summed per day: on 2024/04/01, 4 + 6 taken in and 1 transferred out. The store
    // S01 movement and the one from March are left out.
    QTest::newRow("movements per day") << "matio" << "N" << bb << sc << 1
        << QStringList{"2024/04/01|10|0|1|0", "2024/04/30|5.5|2|0|0.25"} << "";
    QTest::newRow("movements of a name with quotes") << "matio" << "N" << bb << sc << 2
        << QStringList{"2024/04/15|1|0|0|0"} << "";
    QTest::newRow("no movements") << "matio" << "N" << "2024/05/01" << "2024/05/31" << 1 << QStringList{} << noIO;
    QTest::newRow("movements, opening not a date") << "matio" << "N" << "yesterday" << sc << 1 << QStringList{}
                                                   << noIO;
}

void tst_storedcounts::lookups()
{
    QFETCH(QString, button);
    QFETCH(QString, shift);
    QFETCH(QString, opening);
    QFETCH(QString, countDate);
    QFETCH(int, row);
    QFETCH(QStringList, lines);
    QFETCH(QString, message);
    const QString quoted = QStringLiteral("O'Neil \"特級\"");
    // Deliveries of 奶茶粉: to three stores on the 10th, before and after the
    // period, under other order numbers, and one for another material.
    using Delivery = std::tuple<const char *, const char *, const char *, double>;
    // Each tuple is date, order number, store and quantity. All of them are deliveries of milk
    // powder.
    for (const auto &[date, orderNo, store, qty] : std::initializer_list<Delivery>{
             {"2024/04/10", "TRV", "S03", 4}, {"2024/04/10", "TRV", "S01", 2}, {"2024/04/10", "TRV", "S02", 3.5},
             {"2024/04/02", "TRV", "S01", 1}, {"2001/01/02", "TRV", "S09", 7}, {"2024/05/01", "TRV", "S01", 9},
             {"2024/04/10", "TRV0001", "S01", 5}, {"2024/04/30", "TRV12", "S02", 6}, {"2024/04/11", "HQ", "S01", 8}})
        db().delivery(QLatin1String(date), QLatin1String(orderNo), kMilk, qty, QLatin1String(store));
    db().delivery(QStringLiteral("2024/04/11"), QStringLiteral("TRV"), kTea, 8);
    db().movement(QStringLiteral("2024/04/01"), kMilk, 4, 0, 1);
    db().movement(QStringLiteral("2024/04/01"), kMilk, 6);
    db().movement(QStringLiteral("2024/04/30"), kMilk, 5.5, 2, 0, 0.25);
    db().movement(QStringLiteral("2024/04/20"), kMilk, 100, 0, 0, 0, QStringLiteral("S01"));  // a store's, not ours
    db().movement(QStringLiteral("2024/03/31"), kMilk, 50);
    db().movement(QStringLiteral("2024/04/15"), quoted, 1);
    db().param(QStringLiteral("ShiftMatRpt"), shift);

    auto form = OpenCountWindow();
    // The buttons sit on the count tab, which a calculation or a reload opens.
    form->tabPage->setTabEnabled(fmTRV518::TabCount, true);
    form->tabPage->setCurrentIndex(fmTRV518::TabCount);
    FlexGrid *g = form->fgEdit;
    // The grid is filled by hand, with no calculation. Row 2 holds a name that has no deliveries,
    // or the quoted name, depending on the button.
    g->setRows(3);
    g->setTextMatrix(1, CountCol::MatName, kMilk);
    g->setTextMatrix(2, CountCol::MatName, button == QLatin1String("sales") ? kTea + u'x' : quoted);
    g->select(row, CountCol::SCQty);
    form->txtBBDate->setText(opening);
    form->txtSCDate->setText(countDate);
    QStringList seen, captions;
    QString title;
    bool okHidden = false;
    m_seam->modalScripts.enqueue([&](QDialog &d) {
        auto &list = static_cast<frmSelect &>(d);
        seen = Lines(list.fgCode);
        captions = Captions(list.fgCode);
        title = list.windowTitle();
        okHidden = list.cmdOK->isHidden();
        // Cancel closes the list once its lines, captions, title and OK button state have been
        // noted.
        list.cmdCancel->click();
    });
    QTest::mouseClick(button == QLatin1String("sales") ? form->cmdQrySales : form->cmdQryMatIO, Qt::LeftButton);

    QCOMPARE(m_seam->modalScripts.isEmpty(), !lines.isEmpty());
    QCOMPARE(seen, lines);
    if (!lines.isEmpty()) {
        const QString name = g->textMatrix(row, CountCol::MatName);
        if (button == QLatin1String("sales")) {
            QCOMPARE(captions.join(u'|'), QStringLiteral("配送日|店別|數量"));
            QCOMPARE(title, name + QStringLiteral(" - 配送記錄"));
        } else {
            QCOMPARE(captions.join(u'|'), QStringLiteral("營業日|進貨|轉入|轉出|耗損"));
            QCOMPARE(title, name + QStringLiteral(" - 進貨入庫記錄"));
        }
        // These lists only show data: their OK button is hidden.
        QVERIFY(okHidden);
    }
    QCOMPARE(form->elaMsg->text(), message);
    QCOMPARE(m_seam->beeps(), message.isEmpty() ? 0 : 2);
    QVERIFY(m_seam->messages().isEmpty());
}

// The deliveries list adds up to the deliveries column and the movements
// list to the movement columns of a calculation over the same period.
void tst_storedcounts::lookupsAddUpToTheGrid_data()
{
    QTest::addColumn<QString>("shift");
    QTest::newRow("OrderNo TRV") << "N";
    QTest::newRow("OrderNo TRV and more") << "Y";
}

void tst_storedcounts::lookupsAddUpToTheGrid()
{
    QFETCH(QString, shift);
    InsertMaterials(db());
    // These extra deliveries and movements fall inside period 1. The Day 80 delivery falls before
    // it and must count in neither the grid nor the list.
    db().delivery(Day(50), QStringLiteral("TRV"), kMilk, 2, QStringLiteral("S02"));
    db().delivery(Day(50), QStringLiteral("TRV77"), kMilk, 3, QStringLiteral("S03"));
    db().delivery(Day(48), QStringLiteral("TRV9"), kTea, 1.25);
    db().delivery(Day(80), QStringLiteral("TRV9"), kTea, 100);
    db().movement(Day(50), kTea, 1, 1, 1, 1);
    db().param(QStringLiteral("ShiftMatRpt"), shift);
    auto form = OpenCountWindow();
    FlexGrid *g = form->fgEdit;
    calculate(*form, Day(kBB1), Day(kSC1));
    QCOMPARE(g->rows(), 4);
    for (int r = 1; r < g->rows(); ++r) {
        // A list opens only where there are rows; its title tells which.
        QStringList sales, io;
        // A list opens only for a row that has data. Each list's title suffix decides whether its
        // lines go to sales or to io.
        const auto take = [&](QDialog &d) {
            const QStringList lines = Lines(static_cast<frmSelect &>(d).fgCode);
            (d.windowTitle().endsWith(QStringLiteral("配送記錄")) ? sales : io) = lines;
        };
        m_seam->modalScripts.enqueue(take);
        m_seam->modalScripts.enqueue(take);
        g->select(r, CountCol::SCQty);
        form->cmdQrySales_Click();
        form->cmdQryMatIO_Click();
        // Scripts that were not used by a list with no rows are dropped, so they do not carry over
        // to the next row.
        m_seam->modalScripts.clear();
        double sold = 0;
        for (const QString &l : sales)
            sold += ReadNum(l.section(u'|', 2));
        QCOMPARE(PlainNum(sold), PlainNum(ReadNum(g->textMatrix(r, CountCol::SaleQty))));
        // The movement list's columns after the date follow InQty to ScrapQty in order, so the
        // list column is c - InQty + 1.
        for (int c = CountCol::InQty; c <= CountCol::ScrapQty; ++c) {
            double sum = 0;
            for (const QString &l : io)
                sum += ReadNum(l.section(u'|', c - CountCol::InQty + 1));
            QCOMPARE(PlainNum(sum), PlainNum(ReadNum(g->textMatrix(r, c))));
        }
    }
}

// --- Export -------------------------------------------------------------------

void tst_storedcounts::csvPath_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("path");
    const QString sep = QDir::separator();
    // A folder that already ends in a separator gets no second one. Any other folder is joined
    // with QDir::separator(). The file name takes the count date without its slashes.
    QTest::newRow("root folder") << sep << sep + QStringLiteral("庫存表_20240430.CSV");
    QTest::newRow("folder") << QStringLiteral("/data/out") << QStringLiteral("/data/out") + sep
                                                                + QStringLiteral("庫存表_20240430.CSV");
    QTest::newRow("folder with separator") << QStringLiteral("/data/out/")
                                           << QStringLiteral("/data/out/庫存表_20240430.CSV");
    // A Windows drive root is kept as given, backslash included.
    QTest::newRow("drive root") << QStringLiteral("D:\\") << QStringLiteral("D:\\庫存表_20240430.CSV");
}

void tst_storedcounts::csvPath()
{
    QFETCH(QString, folder);
    QFETCH(QString, path);
    QCOMPARE(CountCsvPath(folder, QStringLiteral("2024/04/30")), path);
}

void tst_storedcounts::exportReadBack()
{
    if (!sqliteOnly())
        QSKIP("the export does not touch the database");
    InsertMaterials(db());
    auto form = OpenCountWindow();
    FlexGrid *g = form->fgEdit;
    commitCount(*form, Day(kBB2), Day(kSC2));
    reload(*form, Day(kBB2), Day(kSC2));
    // The stock with a group separator and the remark with quotes and a comma check that cells are
    // written as text and quoted where needed.
    g->setTextMatrix(1, CountCol::SCQty, QStringLiteral("1,000.25"));
    g->setTextMatrix(1, CountCol::Remark, QStringLiteral("\"盤\",點"));
    QCOMPARE(g->textMatrix(3, CountCol::MatName), kLid);
    m_seam->clear();

    // Cancelling the folder dialog writes into DAT beside the program folder.
    QTest::mouseClick(form->cmdSaveFGEdit, Qt::LeftButton);
    // The seam answers the folder dialog with a cancel, since no file answer is queued.
    QCOMPARE(m_seam->events.first().kind, QStringLiteral("folder"));
    QCOMPARE(m_seam->events.first().text, QStringLiteral("選擇目錄"));
    QString day = Day(kSC2);
    day.remove(u'/');
    // The path shows without the program folder's "bin/..".
    const QString path = QDir::toNativeSeparators(m_root->dat() + QStringLiteral("/庫存表_") + day
                                                  + QStringLiteral(".CSV"));
    QCOMPARE(form->elaMsg->text(), QStringLiteral("存入") + path + QStringLiteral("- EXCEL資料檔"));
    QVERIFY(m_seam->messages().isEmpty());
    // After the export the grid keeps its one fixed row and three fixed columns.
    QCOMPARE(g->fixedRows(), 1);
    QCOMPARE(g->fixedCols(), 3);

    // Python's csv reader sees the grid's rows, columns 1 to 13, the quoted cells whole.
    const QList<QStringList> read = ReadCsvWithPython(m_root->dat() + QStringLiteral("/庫存表_") + day
                                                      + QStringLiteral(".CSV"));
    QCOMPARE(read, GridFromCol1(g));
    QCOMPARE(read.first().size(), 13);
    QCOMPARE(read.at(3).at(1), kLid);
    const QByteArray bytes = ReadBytes(path);
    // There are 4 CRLF and 4 LF, so every line ends in CRLF: the header plus the three material
    // rows.
    QCOMPARE(bytes.count("\r\n"), 4);
    QCOMPARE(bytes.count('\n'), 4);
    // The file is encoded in cp950 and starts with the first two captions.
    QVERIFY(bytes.startsWith(EncodeCp950(QStringLiteral("料號,物料名稱,"))));

    // A second export of the same count date replaces the file; an empty grid writes the header only.
    g->setRows(1);
    QTest::mouseClick(form->cmdSaveFGEdit, Qt::LeftButton);
    const QList<QStringList> again = ReadCsvWithPython(path);
    QCOMPARE(again.size(), 1);
    QCOMPARE(again.first(), GridFromCol1(g).first());
}

void tst_storedcounts::exportFolder_data()
{
    QTest::addColumn<QString>("picked");  // relative to the program root; "-" cancels
    QTest::addColumn<QString>("written"); // where the file lands, relative to the root
    QTest::newRow("cancelled") << "-" << "DAT";
    QTest::newRow("folder") << "out" << "out";
    QTest::newRow("folder with separator") << "out/" << "out";
    // The picked path is cut at the NUL, so the file lands in out and the junk part is ignored.
    QTest::newRow("text ends at NUL") << QStringLiteral("out") + QChar(0) + QStringLiteral("junk") << "out";
}

void tst_storedcounts::exportFolder()
{
    QFETCH(QString, picked);
    QFETCH(QString, written);
    if (!sqliteOnly())
        QSKIP("the export does not touch the database");
    QDir(m_root->root()).mkdir(QStringLiteral("out"));
    auto form = OpenCountWindow();
    form->txtSCDate->setText(QStringLiteral("2024/04/30"));
    if (picked != QLatin1String("-"))
        m_seam->fileAnswers.enqueue(m_root->root() + u'/' + picked);
    form->cmdSaveFGEdit_Click();
    const QString file = m_root->root() + u'/' + written + QStringLiteral("/庫存表_20240430.CSV");
    QVERIFY(QFile::exists(file));
    // The panel's path must not join the folder and file with a doubled slash.
    QVERIFY(!form->elaMsg->text().contains(QStringLiteral("//")));
    QCOMPARE(ReadCsvWithPython(file), GridFromCol1(form->fgEdit));
    // The folder holds only the exported file.
    QCOMPARE(QDir(m_root->root() + u'/' + written).entryList(QDir::Files).size(), 1);
}

void tst_storedcounts::exportFails_data()
{
    QTest::addColumn<QString>("countBox");
    QTest::addColumn<QString>("picked");   // relative to the program root
    QTest::addColumn<QString>("message");  // in the panel; empty: an error box
    QTest::newRow("missing folder") << "2024/04/30" << "no/such/folder" << "";
    QTest::newRow("under a file") << "2024/04/30" << "plain.txt/sub" << "";
    // A bad or empty count date is refused in the panel before any folder is written to.
    QTest::newRow("count date not a date") << "2024/13/01" << "out" << QStringLiteral("本次庫存盤點日期未設定.");
    QTest::newRow("count date empty") << "" << "out" << QStringLiteral("本次庫存盤點日期未設定.");
}

void tst_storedcounts::exportFails()
{
    QFETCH(QString, countBox);
    QFETCH(QString, picked);
    QFETCH(QString, message);
    if (!sqliteOnly())
        QSKIP("the export does not touch the database");
    QDir(m_root->root()).mkdir(QStringLiteral("out"));
    // plain.txt is a file, which makes plain.txt/sub a path that cannot be created. Its content
    // must survive the failed export.
    QFile plain(m_root->root() + QStringLiteral("/plain.txt"));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.write("kept");
    plain.close();
    InsertMaterials(db());
    auto form = OpenCountWindow();
    calculate(*form, Day(kBB1), Day(kSC1));
    form->txtSCDate->setText(countBox);
    m_seam->clear();
    m_seam->fileAnswers.enqueue(m_root->root() + u'/' + picked);
    QTest::mouseClick(form->cmdSaveFGEdit, Qt::LeftButton);

    if (message.isEmpty()) {
        // A folder that cannot be written to brings up one exclamation box naming the handler, and
        // no success text.
        QCOMPARE(ErrorBoxes(*m_seam, QStringLiteral("cmdSaveFGEdit_Click")), 1);
        QCOMPARE(m_seam->events.last().icon, MsgIcon::Exclamation);
        QVERIFY(!form->elaMsg->text().startsWith(QStringLiteral("存入")));
    } else {
        QCOMPARE(form->elaMsg->text(), message);
        QVERIFY(m_seam->messages().isEmpty());
    }
    QCOMPARE(ReadBytes(plain.fileName()), QByteArray("kept"));
    // No case leaves a file in out, and the grid's fixed rows and columns are restored.
    QVERIFY(QDir(m_root->root() + QStringLiteral("/out")).isEmpty());
    QCOMPARE(form->fgEdit->fixedRows(), 1);
    QCOMPARE(form->fgEdit->fixedCols(), 3);
}

// A write that fails half-way leaves the complete file of the earlier export.
void tst_storedcounts::exportFailureKeepsEarlierFile()
{
    if (!sqliteOnly())
        QSKIP("the export does not touch the database");
    InsertMaterials(db());
    auto form = OpenCountWindow();
    FlexGrid *g = form->fgEdit;
    calculate(*form, Day(kBB1), Day(kSC1));
    const QString out = m_root->root() + QStringLiteral("/out");
    QDir(m_root->root()).mkdir(QStringLiteral("out"));
    m_seam->fileAnswers.enqueue(out);
    form->cmdSaveFGEdit_Click();
    QString day = Day(kSC1);
    day.remove(u'/');
    const QString path = out + QStringLiteral("/庫存表_") + day + QStringLiteral(".CSV");
    // The first export, with no limit, gives the complete file that the failed export must leave
    // in place.
    const QByteArray earlier = ReadBytes(path);
    QVERIFY(!earlier.isEmpty());

    // Many more rows than the file size limit lets through.
    const int first = g->rows();
    // 400 extra named rows make the file far larger than 4096 bytes.
    g->setRows(first + 400);
    for (int r = first; r < g->rows(); ++r)
        g->setTextMatrix(r, CountCol::MatName, QStringLiteral("物料%1").arg(r));
    m_seam->clear();
    m_seam->fileAnswers.enqueue(out);
    {
        // The limit lasts only for this block, so the comparisons below can read files normally.
        const FileSizeLimit limit(4096);
        form->cmdSaveFGEdit_Click();
    }
    QCOMPARE(ErrorBoxes(*m_seam, QStringLiteral("cmdSaveFGEdit_Click")), 1);
    QCOMPARE(ReadBytes(path), earlier);
    // Hidden files are listed too, so no half-written file may remain beside the earlier one.
    QCOMPARE(QDir(out).entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(path).fileName()});
    QCOMPARE(g->fixedRows(), 1);
    QCOMPARE(g->fixedCols(), 3);
}

QTEST_MAIN(tst_storedcounts)
#include "tst_storedcounts.moc"
