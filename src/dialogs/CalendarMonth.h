#pragma once

#include <QDate>
#include <QString>

namespace trv {

// Where the days of one month stand on a calendar page of seven columns,
// Sunday first, with the weeks in rows 1 to 6 below a header row.
struct MonthLayout {
    QDate first;      // the 1st of the month
    int days = 0;     // days in the month
    int lead = 0;     // column of the 1st: Sunday 0 to Saturday 6
    int weekRows = 5; // rows the page is sized for: 6 when the month reaches row 6, else 5
};

struct CalendarCell {
    int row = -1;
    int col = -1;
};

// The page of the month that holds date; throws AppError for an invalid date.
MonthLayout LayoutMonth(const QDate &date);

// The cell of a day of the month (1 to days).
CalendarCell CellOfDay(const MonthLayout &layout, int day);

// The same day months later (earlier when negative); a day past the end of
// the target month becomes that month's last day.
QDate MoveMonth(const QDate &date, int months);

// "2024年 1月", or with the Republic-of-China years when the date form
// begins with "C" in either case: "113年 1月".
QString MonthCaption(const QDate &date, const QString &calendarForm);

// A day cell's text: the day number after one blank (" 1" to " 31").
QString DayCellText(int day);

} // namespace trv
