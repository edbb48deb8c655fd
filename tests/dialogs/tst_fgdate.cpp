/*
 * Tests the month calendar dialog frmFgDate and the helpers it draws with (LayoutMonth, CellOfDay,
 * MoveMonth, DayCellText, MonthCaption). PickDate opens the window modally, so each test first
 * queues a lambda on test::ScriptedSeam's modalScripts; the seam runs it with the window open, the
 * clicks and keys sent by Act happen while PickDate waits, and the checks after PickDate look at
 * its result and at what the window kept. Scripts are consumed in order, one per opening, so they
 * must be queued in the same order as the PickDate calls. DateForm sets gCalendar and gDateSep for
 * one test and clears them when the test ends.
 */
#include "config/Globals.h"
#include "dialogs/CalendarMonth.h"
#include "dialogs/FlexGrid.h"
#include "dialogs/Twips.h"
#include "dialogs/frmFgDate.h"
#include "support/ScriptedSeam.h"

#include <QLabel>
#include <QPushButton>
#include <QtTest>

using namespace trv;

namespace {

// The middle of a cell in the calendar grid's viewport.
QPoint CellCenter(const FlexGrid *g, int row, int col)
{
    // Sums the pixel widths of every column before col and the heights of every row before row,
    // then adds half the target cell's size. The sums start at row 0 and column 0, so the point is
    // right only while the grid shows its first row and column at the top left.
    int x = 0;
    for (int c = 0; c < col; ++c)
        x += Px(g->colWidth(c));
    int y = 0;
    for (int r = 0; r < row; ++r)
        y += Px(g->rowHeight(r));
    return {x + Px(g->colWidth(col)) / 2, y + Px(g->rowHeight(row)) / 2};
}

// The cell that shows a day, found by its text.
QPoint CellOf(const FlexGrid *g, int day)
{
    // Starts at row 1 because row 0 holds the weekday captions. The result is (column, row) in x
    // and y, the reverse of CellCenter's argument order, and (-1, -1) when no cell shows that day.
    for (int r = 1; r < g->rows(); ++r)
        for (int c = 0; c < g->cols(); ++c)
            if (g->textMatrix(r, c) == DayCellText(day))
                return {c, r};
    return {-1, -1};
}

// One step on the open calendar: "day:N" clicks that day, "header:C" the
// weekday caption of column C, "empty" the first cell before the 1st,
// "next"/"prev" the month pictures, "enter" and "esc" keys in the grid,
// "exit" the leave button, "close" the close box.
void Act(frmFgDate &cal, const QString &step)
{
    FlexGrid *g = cal.fgCal;
    // The text after the first colon; empty for steps without one, which only the day and header
    // branches read.
    const QString arg = step.section(u':', 1);
    if (step.startsWith(QLatin1String("day:"))) {
        const QPoint cell = CellOf(g, arg.toInt());
        // A failed check here marks the test failed and returns from Act; the caller's script
        // carries on with its next step.
        QVERIFY2(cell.x() >= 0, qPrintable(step));
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, CellCenter(g, cell.y(), cell.x()));
    } else if (step.startsWith(QLatin1String("header:"))) {
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, CellCenter(g, 0, arg.toInt()));
    } else if (step == QLatin1String("empty")) {
        // The "empty" step needs a month whose 1st is not on Sunday, so that row 1, column 0 is a
        // blank cell; checked before clicking so the click cannot land on a day.
        QVERIFY(g->textMatrix(1, 0).isEmpty());
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, CellCenter(g, 1, 0));
    } else if (step == QLatin1String("next")) {
        QTest::mouseClick(cal.imgNext, Qt::LeftButton);
    } else if (step == QLatin1String("prev")) {
        QTest::mouseClick(cal.imgPrev, Qt::LeftButton);
    } else if (step == QLatin1String("enter")) {
        QTest::keyClick(g, Qt::Key_Return);
    } else if (step == QLatin1String("esc")) {
        QTest::keyClick(g, Qt::Key_Escape);
    } else if (step == QLatin1String("exit")) {
        QTest::mouseClick(cal.cmdExit, Qt::LeftButton);
    } else if (step == QLatin1String("close")) {
        // Closing the window directly, unlike cmdExit, also drops the window's remembered month;
        // keepsStateBetweenOpenings depends on that difference.
        cal.close();
    } else {
        QFAIL(qPrintable(step));
    }
}

// Runs the steps on the next opening; every step but the last leaves the
// window open.
void Script(test::ScriptedSeam &seam, frmFgDate &cal, const QStringList &steps)
{
    // The window is captured by reference and the steps by copy, since the lambda runs later
    // inside PickDate. Every step before the last must find the window still open and the last
    // must leave it shut, so a step list has to end with exit, esc, close, enter or a day click.
    seam.modalScripts.enqueue([&cal, steps](QDialog &) {
        for (const QString &step : steps) {
            QVERIFY2(cal.isVisible(), qPrintable(step));
            Act(cal, step);
        }
        QVERIFY(!cal.isVisible());
    });
}

// Sets the date form for one test.
struct DateForm {
    // Sets the calendar form and separator for the lifetime of this object; the destructor clears
    // both so the next test does not inherit them.
    DateForm(const QString &calendar, const QString &sep)
    {
        gCalendar = calendar;
        gDateSep = sep;
    }
    ~DateForm()
    {
        gCalendar.clear();
        gDateSep.clear();
    }
};

} // namespace

class tst_fgdate : public QObject {
    Q_OBJECT
private slots:
    void monthLayout_data();
    void monthLayout();
    void moveMonth_data();
    void moveMonth();
    void drawMonth_data();
    void drawMonth();
    void navigate_data();
    void navigate();
    void pick_data();
    void pick();
    void caption_data();
    void caption();
    void keepsStateBetweenOpenings();
};

// lead is the column of the 1st, counting Sunday as column 0. The expected cell of a day follows
// index = lead + day - 1, column = index % 7, row = index / 7 + 1; for January 2022, lead 6 and
// day 31 give index 36, so column 1, row 6.
void tst_fgdate::monthLayout_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<int>("lead");
    QTest::addColumn<int>("days");
    QTest::addColumn<int>("weekRows");
    QTest::addColumn<QPoint>("lastCell"); // column, row of the last day

    QTest::newRow("Feb 2015 fills four rows") << QDate(2015, 2, 10) << 0 << 28 << 5 << QPoint(6, 4);
    QTest::newRow("Jan 2022 reaches row 6") << QDate(2022, 1, 31) << 6 << 31 << 6 << QPoint(1, 6);
    QTest::newRow("Feb 2024 leap") << QDate(2024, 2, 1) << 4 << 29 << 5 << QPoint(4, 5);
    QTest::newRow("30 days from Saturday") << QDate(2018, 9, 30) << 6 << 30 << 6 << QPoint(0, 6);
}

void tst_fgdate::monthLayout()
{
    QFETCH(QDate, date);
    QFETCH(int, lead);
    QFETCH(int, days);
    QFETCH(int, weekRows);
    QFETCH(QPoint, lastCell);

    // Any day of the month may be passed; first is always the 1st of that month.
    const MonthLayout m = LayoutMonth(date);
    QCOMPARE(m.first, QDate(date.year(), date.month(), 1));
    QCOMPARE(m.lead, lead);
    QCOMPARE(m.days, days);
    QCOMPARE(m.weekRows, weekRows);
    const CalendarCell first = CellOfDay(m, 1);
    QCOMPARE(QPoint(first.col, first.row), QPoint(lead, 1));
    const CalendarCell last = CellOfDay(m, days);
    QCOMPARE(QPoint(last.col, last.row), lastCell);
}

// MoveMonth keeps the day of the month but cuts it to the length of the target month, and crosses
// year ends: 31 March 2023 back one month gives 28 February 2023.
void tst_fgdate::moveMonth_data()
{
    QTest::addColumn<QDate>("from");
    QTest::addColumn<int>("months");
    QTest::addColumn<QDate>("to");

    QTest::newRow("31 Jan to leap Feb") << QDate(2024, 1, 31) << 1 << QDate(2024, 2, 29);
    QTest::newRow("31 Jan to Feb") << QDate(2023, 1, 31) << 1 << QDate(2023, 2, 28);
    QTest::newRow("29 Feb back") << QDate(2024, 2, 29) << -1 << QDate(2024, 1, 29);
    QTest::newRow("31 Mar back") << QDate(2023, 3, 31) << -1 << QDate(2023, 2, 28);
    QTest::newRow("31 May to Jun") << QDate(2024, 5, 31) << 1 << QDate(2024, 6, 30);
    QTest::newRow("Dec to next year") << QDate(2024, 12, 15) << 1 << QDate(2025, 1, 15);
    QTest::newRow("Jan to last year") << QDate(2025, 1, 31) << -1 << QDate(2024, 12, 31);
}

void tst_fgdate::moveMonth()
{
    QFETCH(QDate, from);
    QFETCH(int, months);
    QFETCH(QDate, to);
    QCOMPARE(MoveMonth(from, months), to);
}

// marked is the (column, row) of the date passed in: for 10 February 2015 lead is 0, index 9, so
// column 2, row 2. caption is the year, 年, a space, the unpadded month and 月.
void tst_fgdate::drawMonth_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QPoint>("firstCell"); // column, row of the 1st
    QTest::addColumn<QPoint>("lastCell");
    QTest::addColumn<QPoint>("marked");
    QTest::addColumn<int>("weekRows");
    QTest::addColumn<QString>("caption");

    QTest::newRow("Feb 2015") << QDate(2015, 2, 10) << QPoint(0, 1) << QPoint(6, 4) << QPoint(2, 2) << 5
                              << QStringLiteral("2015年 2月");
    QTest::newRow("Jan 2022") << QDate(2022, 1, 31) << QPoint(6, 1) << QPoint(1, 6) << QPoint(1, 6) << 6
                              << QStringLiteral("2022年 1月");
    QTest::newRow("Jan 2024") << QDate(2024, 1, 15) << QPoint(1, 1) << QPoint(3, 5) << QPoint(1, 3) << 5
                              << QStringLiteral("2024年 1月");
}

void tst_fgdate::drawMonth()
{
    QFETCH(QDate, date);
    QFETCH(QPoint, firstCell);
    QFETCH(QPoint, lastCell);
    QFETCH(QPoint, marked);
    QFETCH(int, weekRows);
    QFETCH(QString, caption);

    test::ScriptedSeam seam;
    DateForm form(QStringLiteral("YYYY/MM/DD"), QStringLiteral("/"));
    frmFgDate cal;
    FlexGrid *g = cal.fgCal;
    // Runs while the window is open: the format string sets seven centred weekday captions, and
    // the grid always has one caption row plus six week rows, whatever the month needs.
    seam.modalScripts.enqueue([&](QDialog &) {
        QCOMPARE(g->formatString(), QStringLiteral("^週日|^週一|^週二|^週三|^週四|^週五|^週六"));
        QCOMPARE(g->rows(), 7);
        QCOMPARE(g->cols(), 7);
        QCOMPARE(g->textMatrix(0, 0), QStringLiteral("週日"));
        QCOMPARE(g->textMatrix(0, 6), QStringLiteral("週六"));

        // The days run from the 1st's cell to the last day's, every other cell empty.
        const int from = (firstCell.y() - 1) * 7 + firstCell.x();
        const int to = (lastCell.y() - 1) * 7 + lastCell.x();
        for (int i = 0; i < 6 * 7; ++i) {
            const QString cell = g->textMatrix(1 + i / 7, i % 7);
            const QString want = i >= from && i <= to ? DayCellText(i - from + 1) : QString();
            QCOMPARE(cell, want);
        }
        QCOMPARE(g->textMatrix(lastCell.y(), lastCell.x()), DayCellText(date.daysInMonth()));

        // The used week rows share the grid's height below the header.
        const int week = g->rowHeight(1);
        for (int r = 2; r <= 6; ++r)
            QCOMPARE(g->rowHeight(r), week);
        const int filled = g->rowHeight(0) + weekRows * week;
        QVERIFY2(filled <= 4455 && filled > 4455 - weekRows, qPrintable(QString::number(filled)));
        for (int c = 0; c < 7; ++c)
            QCOMPARE(g->colWidth(c), 6975 / 7);

        // The current cell is the day passed in; for 31 January 2022 that is (1, 6), the same as
        // the last day's cell.
        QCOMPARE(QPoint(g->col(), g->row()), marked);
        QCOMPARE(g->text(), DayCellText(date.day()));
        QCOMPARE(cal.Label1->text(), caption);
        QCOMPARE(cal.lblDate->text(), date.toString(QStringLiteral("yyyy/MM/dd")));
        QCOMPARE(cal.calTag(), date.toString(QStringLiteral("yyyy/MM")));
        // Leaving by the exit button makes PickDate return false without picking.
        Act(cal, QStringLiteral("exit"));
    });
    QVERIFY(!cal.PickDate(date));
    // No message box may be raised while drawing or leaving.
    QVERIFY(seam.messages().isEmpty());
}

void tst_fgdate::navigate_data()
{
    QTest::addColumn<QDate>("start");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QDate>("shown");

    // The cut day sticks: 31 January 2024 goes to 29 February, and coming back gives 29 January,
    // not the 31st; in 2023 it comes back as the 28th.
    QTest::newRow("31 Jan to leap Feb") << QDate(2024, 1, 31) << QStringList{"next"} << QDate(2024, 2, 29);
    QTest::newRow("and back keeps the 29th") << QDate(2024, 1, 31) << QStringList{"next", "prev"}
                                             << QDate(2024, 1, 29);
    QTest::newRow("31 Jan to Feb and back") << QDate(2023, 1, 31) << QStringList{"next", "prev"}
                                            << QDate(2023, 1, 28);
    QTest::newRow("over the year end") << QDate(2024, 12, 15) << QStringList{"next", "next"} << QDate(2025, 2, 15);
    QTest::newRow("back over the year end") << QDate(2025, 1, 31) << QStringList{"prev"} << QDate(2024, 12, 31);
}

void tst_fgdate::navigate()
{
    QFETCH(QDate, start);
    QFETCH(QStringList, steps);
    QFETCH(QDate, shown);

    test::ScriptedSeam seam;
    DateForm form(QStringLiteral("YYYY/MM/DD"), QStringLiteral("/"));
    frmFgDate cal;
    Script(seam, cal, steps + QStringList{QStringLiteral("exit")});
    // After exit the window keeps where navigation stopped: date label, tag, caption and current
    // cell all show that date, and row 1 at the new month's lead column holds the 1st, so the grid
    // was redrawn for that month.
    QVERIFY(!cal.PickDate(start));
    QCOMPARE(cal.lblDate->text(), shown.toString(QStringLiteral("yyyy/MM/dd")));
    QCOMPARE(cal.calTag(), shown.toString(QStringLiteral("yyyy/MM")));
    QCOMPARE(cal.Label1->text(), MonthCaption(shown, gCalendar));
    QCOMPARE(cal.fgCal->text(), DayCellText(shown.day()));
    QCOMPARE(cal.fgCal->textMatrix(1, LayoutMonth(shown).lead), DayCellText(1));
}

void tst_fgdate::pick_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QString>("picked");

    // The calendar opens at 10 January 2024 (the 1st a Monday).
    QTest::newRow("click a day") << QStringList{"day:5"} << true << QStringLiteral("2024/01/05");
    QTest::newRow("click the last row") << QStringList{"day:31"} << true << QStringLiteral("2024/01/31");
    QTest::newRow("Enter picks the marked day") << QStringList{"enter"} << true << QStringLiteral("2024/01/10");
    QTest::newRow("next month, then a day") << QStringList{"next", "day:29"} << true << QStringLiteral("2024/02/29");
    // Clicking a caption or a blank cell picks nothing and keeps the window open, and even Enter
    // after a blank-cell click does not pick, so each of these rows must end with exit.
    QTest::newRow("header does nothing") << QStringList{"header:3", "exit"} << false << QString();
    QTest::newRow("empty cell does nothing") << QStringList{"empty", "enter", "exit"} << false << QString();
    QTest::newRow("leave") << QStringList{"next", "exit"} << false << QString();
    QTest::newRow("Esc") << QStringList{"esc"} << false << QString();
    QTest::newRow("close box") << QStringList{"close"} << false << QString();
}

void tst_fgdate::pick()
{
    QFETCH(QStringList, steps);
    QFETCH(bool, result);
    QFETCH(QString, picked);

    test::ScriptedSeam seam;
    DateForm form(QStringLiteral("YYYY/MM/DD"), QStringLiteral("/"));
    frmFgDate cal;
    Script(seam, cal, steps);
    // PickDate also takes the date as text. DATEPICKED and tag() both hold the picked date in the
    // current form, or stay empty when nothing is picked; lblDate is only compared after a pick.
    QCOMPARE(cal.PickDate(QStringLiteral("2024/01/10")), result);
    QCOMPARE(cal.DATEPICKED, picked);
    QCOMPARE(cal.tag(), picked);
    if (result)
        QCOMPARE(cal.lblDate->text(), picked);
    QVERIFY(seam.messages().isEmpty());
}

void tst_fgdate::caption_data()
{
    QTest::addColumn<QString>("calendar");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("picked");

    // With a CC form the caption shows the year as 113 for 2024. The compact CCMMDD form also
    // picks the date as 1130105, with no separators.
    QTest::newRow("ROC") << QStringLiteral("CC/MM/DD") << QStringLiteral("113年 1月") << QStringLiteral("113/01/05");
    // The lower-case form gives the same caption; an empty picked value skips the DATEPICKED check
    // for this row.
    QTest::newRow("ROC lower case") << QStringLiteral("cc/mm/dd") << QStringLiteral("113年 1月") << QString();
    QTest::newRow("ROC compact") << QStringLiteral("CCMMDD") << QStringLiteral("113年 1月") << QStringLiteral("1130105");
    QTest::newRow("western") << QStringLiteral("YYYY/MM/DD") << QStringLiteral("2024年 1月")
                             << QStringLiteral("2024/01/05");
}

void tst_fgdate::caption()
{
    QFETCH(QString, calendar);
    QFETCH(QString, caption);
    QFETCH(QString, picked);

    test::ScriptedSeam seam;
    DateForm form(calendar, QStringLiteral("/"));
    frmFgDate cal;
    QString shown;
    // The caption is read while the window is open; Enter then picks the marked day, the 5th, so
    // PickDate returns true.
    seam.modalScripts.enqueue([&](QDialog &) {
        shown = cal.Label1->text();
        Act(cal, QStringLiteral("enter"));
    });
    QVERIFY(cal.PickDate(QDate(2024, 1, 5)));
    QCOMPARE(shown, caption);
    if (!picked.isEmpty())
        QCOMPARE(cal.DATEPICKED, picked);
}

// One window is opened six times; each queued script serves the next PickDate call, so moving a
// block changes which opening it checks.
void tst_fgdate::keepsStateBetweenOpenings()
{
    test::ScriptedSeam seam;
    DateForm form(QStringLiteral("YYYY/MM/DD"), QStringLiteral("/"));
    frmFgDate cal;
    const QDate today = QDate::currentDate();
    auto expectShown = [&cal](const QDate &d) {
        QCOMPARE(cal.calTag(), d.toString(QStringLiteral("yyyy/MM")));
        QCOMPARE(cal.lblDate->text(), d.toString(QStringLiteral("yyyy/MM/dd")));
        QCOMPARE(cal.fgCal->text(), DayCellText(d.day()));
    };

    // The first opening without a date shows today.
    seam.modalScripts.enqueue([&](QDialog &) { expectShown(today); });
    // With no date given and no earlier opening, the window starts at today.
    QVERIFY(!cal.PickDate());

    // Navigate, then leave: the next opening shows where navigation stopped.
    Script(seam, cal, {QStringLiteral("next"), QStringLiteral("exit")});
    // next from 31 January 2024 leaves the window at 29 February; the next opening without a date
    // starts there, and clicking the 12th picks 2024/02/12.
    QVERIFY(!cal.PickDate(QDate(2024, 1, 31)));
    seam.modalScripts.enqueue([&](QDialog &) {
        expectShown(QDate(2024, 2, 29));
        Act(cal, QStringLiteral("day:12"));
    });
    QVERIFY(cal.PickDate());
    QCOMPARE(cal.DATEPICKED, QStringLiteral("2024/02/12"));

    // After a pick the next opening shows the picked day.
    seam.modalScripts.enqueue([&](QDialog &) {
        expectShown(QDate(2024, 2, 12));
        Act(cal, QStringLiteral("close"));
    });
    // The close box returns false and leaves DATEPICKED at the earlier pick.
    QVERIFY(!cal.PickDate());
    QCOMPARE(cal.DATEPICKED, QStringLiteral("2024/02/12"));

    // The close box unloads the window: the next opening starts at today.
    seam.modalScripts.enqueue([&](QDialog &) {
        expectShown(today);
        Act(cal, QStringLiteral("next"));
        Act(cal, QStringLiteral("exit"));
    });
    // After the close box, an opening without a date starts at today again; the next and exit here
    // move it off today before the last opening.
    QVERIFY(!cal.PickDate());

    // A date that is not a valid date opens at today as well.
    seam.modalScripts.enqueue([&](QDialog &) { expectShown(today); });
    // A text that is not a real day, such as 30 February, opens at today as well, and none of the
    // six openings raised a message box.
    QVERIFY(!cal.PickDate(QStringLiteral("2024/02/30")));
    QVERIFY(seam.messages().isEmpty());
}

QTEST_MAIN(tst_fgdate)
#include "tst_fgdate.moc"
