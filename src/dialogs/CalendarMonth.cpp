/*
 * Works out the layout of a month page, Sunday first, along with month moves and the captions for
 * the calendar dialog. LayoutMonth reports the first day's column and the row count, and CellOfDay
 * maps a day onto the grid from that column.
 */
#include "dialogs/CalendarMonth.h"

#include "base/AppError.h"

#include <algorithm>

namespace trv {

MonthLayout LayoutMonth(const QDate &date)
{
    if (!date.isValid())
        throw AppError(ErrNo::InvalidCall, QStringLiteral("Invalid procedure call or argument"));
    MonthLayout m;
    m.first = QDate(date.year(), date.month(), 1);
    m.days = static_cast<int>(m.first.daysTo(m.first.addMonths(1)));
    // Sunday's 7 becomes column 0, and Monday through Saturday keep 1 to 6.
    m.lead = m.first.dayOfWeek() % 7; // Qt counts Monday 1 to Sunday 7
    // The last day decides the rows. A 31-day month starting on Saturday has lead 6 and index 36,
    // so it reaches row 6.
    m.weekRows = CellOfDay(m, m.days).row == 6 ? 6 : 5;
    return m;
}

CalendarCell CellOfDay(const MonthLayout &layout, int day)
{
    const int index = layout.lead + day - 1;
    // Rows start at 1 because row 0 is the weekday header.
    return {1 + index / 7, index % 7};
}

QDate MoveMonth(const QDate &date, int months)
{
    const QDate first = QDate(date.year(), date.month(), 1).addMonths(months);
    // The day is clamped: January 31 moved one month gives February 28, or February 29 in a leap
    // year.
    return QDate(first.year(), first.month(), std::min(date.day(), first.daysInMonth()));
}

QString MonthCaption(const QDate &date, const QString &calendarForm)
{
    const bool roc = calendarForm.startsWith(u'C', Qt::CaseInsensitive);
    // Republic-of-China years count from 1911, so 2024 becomes 113.
    const int year = roc ? date.year() - 1911 : date.year();
    return QString::number(year) + QStringLiteral("年 ") + QString::number(date.month()) + QStringLiteral("月");
}

QString DayCellText(int day)
{
    return u' ' + QString::number(day);
}

} // namespace trv
