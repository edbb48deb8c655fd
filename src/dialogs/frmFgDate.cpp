/*
 * Lets the user pick one day from a month calendar drawn in a FlexGrid, laid out in twips.
 * DoCalendar fills the grid from LayoutMonth and CellOfDay, captions the month, and keeps the date
 * in lblDate. The arrow pictures step a month by reading lblDate back. A click or Enter on a day
 * cell writes the date into lblDate and m_tag and hides the window. PickDate runs the window
 * modally through WinSeam and turns m_tag into DATEPICKED. An event filter on the window and its
 * children handles Escape and the arrow clicks. The close box sets m_unloaded, so the next
 * PickDate reloads at today.
 */
#include "dialogs/frmFgDate.h"

#include "config/Globals.h"
#include "db/Literals.h"
#include "dialogs/ArrowPicture.h"
#include "dialogs/CalendarMonth.h"
#include "dialogs/FlexGrid.h"
#include "dialogs/Twips.h"
#include "base/UserSeam.h"
#include "dialogs/WindowSeam.h"
#include "base/AppError.h"
#include "log/ErrorLog.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

namespace trv {
namespace {

// Grid size in twips; DoCalendar splits the height over the week rows and the width over seven
// columns.
constexpr int kGridWidth = 6975;
constexpr int kGridHeight = 4455;
constexpr int kWeekRows = 6;

// Header captions for the seven columns, Sunday first, joined by '|' for setFormatString.
const QString kWeekdays = QStringLiteral("^週日|^週一|^週二|^週三|^週四|^週五|^週六");

QFont Tahoma(double points, bool bold)
{
    QFont f(QStringLiteral("Tahoma"));
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

void Paint(QWidget *w, QPalette::ColorRole role, const QColor &color)
{
    QPalette p = w->palette();
    p.setColor(role, color);
    w->setPalette(p);
}

QLabel *Picture(QWidget *parent, const char *name, Qt::ArrowType direction)
{
    auto *img = new QLabel(parent);
    img->setObjectName(QLatin1String(name));
    img->setScaledContents(true);
    // The picture is drawn at the same 600x570 twips that PlaceTwips gives both arrows.
    img->setPixmap(ArrowPicture(direction, TwipSize(600, 570), QColor(255, 255, 0), QColor(255, 255, 255)));
    return img;
}

} // namespace

frmFgDate::frmFgDate(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmFgDate"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                   | Qt::MSWindowsFixedSizeDialogHint);
    setWindowTitle(QStringLiteral("選取日期"));
    setModal(true);
    setFixedSize(Px(7050), Px(5145));
    setAutoFillBackground(true);
    Paint(this, QPalette::Window, QColor(0, 0, 255));

    imgPrev = Picture(this, "imgPrev", Qt::LeftArrow);
    PlaceTwips(imgPrev, 60, 0, 600, 570);
    imgNext = Picture(this, "imgNext", Qt::RightArrow);
    PlaceTwips(imgNext, 3420, 0, 600, 570);

    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setFont(Tahoma(18, true));
    Label1->setAutoFillBackground(true);
    Paint(Label1, QPalette::WindowText, QColor(255, 255, 0));
    Paint(Label1, QPalette::Window, QColor(0, 0, 255));
    PlaceTwips(Label1, 690, 30, 2730, 465);

    lblDate = new QLabel(this);
    lblDate->setObjectName(QStringLiteral("lblDate"));
    lblDate->setAlignment(Qt::AlignCenter);
    lblDate->setFont(Tahoma(12, false));
    lblDate->setAutoFillBackground(true);
    Paint(lblDate, QPalette::WindowText, QColor(255, 0, 255));
    Paint(lblDate, QPalette::Window, QColor(128, 255, 255));
    PlaceTwips(lblDate, 4050, 210, 2100, 345);

    cmdExit = new QPushButton(QStringLiteral("離開"), this);
    cmdExit->setObjectName(QStringLiteral("cmdExit"));
    // Kept from becoming the default button, so Enter in the grid is not turned into a press of
    // "離開".
    cmdExit->setAutoDefault(false);
    PlaceTwips(cmdExit, 6150, 60, 885, 525);

    fgCal = new FlexGrid(this);
    fgCal->setObjectName(QStringLiteral("fgCal"));
    // The weeks fill the grid exactly; it neither scrolls nor needs a border.
    fgCal->setFrameShape(QFrame::NoFrame);
    fgCal->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    fgCal->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    fgCal->setCols(7);
    fgCal->setFixedCols(0);
    // One header row plus six week rows, the most weeks a month can touch.
    fgCal->setRows(1 + kWeekRows);
    fgCal->setFixedRows(1);
    PlaceTwips(fgCal, 30, 570, kGridWidth, kGridHeight);

    connect(cmdExit, &QPushButton::clicked, this, &frmFgDate::cmdExit_Click);
    connect(fgCal, &FlexGrid::click, this, &frmFgDate::fgCal_Click);
    connect(fgCal, &FlexGrid::keyPress, this, &frmFgDate::fgCal_KeyPress);

    // The constructor already draws today's month, so PickDate without a date shows it.
    Form_Load();
}

void frmFgDate::Form_Load()
{
    // Keyboard preview: the window sees every key before its controls.
    installEventFilter(this);
    // Only children that exist now are filtered, which is why Form_Load runs after every control
    // is built.
    for (QWidget *w : findChildren<QWidget *>())
        w->installEventFilter(this);
    DoCalendar(QDate::currentDate());
}

void frmFgDate::DoCalendar(const QDate &date)
{
    try {
        // lblDate holds the date in stored form; showMonthAway parses it back, so it must stay
        // readable by ToDate.
        lblDate->setText(StoredDate(date));
        const MonthLayout month = LayoutMonth(date);

        // Redraw stays off while the grid is cleared and refilled, and is turned on again at the
        // end or in the catch.
        fgCal->setRedraw(false);
        fgCal->clear();
        fgCal->setFormatString(kWeekdays);
        fgCal->setRow(1);
        // The month tag that pickCurrentDay joins with a cell's day number.
        m_calTag = date.toString(QStringLiteral("yyyy/MM"));

        // Cells with no day stay empty after clear(), and pickCurrentDay ignores empty cells.
        for (int day = 1; day <= month.days; ++day) {
            const CalendarCell cell = CellOfDay(month, day);
            fgCal->setTextMatrix(cell.row, cell.col, DayCellText(day));
        }
        const CalendarCell marked = CellOfDay(month, date.day());

        Label1->setText(MonthCaption(date, gCalendar));

        // The height left under the header is shared by the month's actual week count. With five
        // weeks each row gets a fifth, so rows 1 to 5 fill the grid and row 6 falls below it.
        const int rowHeight = (kGridHeight - fgCal->rowHeight(0)) / month.weekRows;
        for (int r = 1; r <= kWeekRows; ++r)
            fgCal->setRowHeight(r, rowHeight);
        // 6975 / 7 gives 996 per column in integer division.
        fgCal->setColWidth(-1, kGridWidth / 7);

        fgCal->setTopRow(1);
        fgCal->select(marked.row, marked.col);
        fgCal->setRedraw(true);
    } catch (...) {
        // Redraw is turned back on first, so an error does not leave the grid frozen.
        fgCal->setRedraw(true);
        ErrMsg(QStringLiteral("DoCalendar"));
    }
}

bool frmFgDate::PickDate(std::optional<QVariant> pvDate)
{
    bool result = false;
    try {
        // After the close box, the filters are installed again and today's month is redrawn before
        // pvDate is applied.
        if (m_unloaded) {
            m_unloaded = false;
            Form_Load();
        }
        // Cleared so that a pick from an earlier opening does not count if this one is cancelled.
        m_tag.clear();
        if (pvDate) {
            // A value that ToDate cannot read shows today; a missing pvDate keeps the month shown
            // last.
            const auto when = ToDate(*pvDate);
            DoCalendar(when ? when->date() : QDate::currentDate());
        }
        WinSeam().runModal(*this);
        // Only pickCurrentDay sets m_tag, so empty text here means "離開", Escape or the close box
        // ended the opening.
        if (m_tag.isEmpty())
            return false;
        DATEPICKED = DBDateDisp(m_tag);
        result = true;
    } catch (...) {
        ErrMsg(QStringLiteral("frmFgDate_PickDate"));
    }
    // On an exception the answer is false and DATEPICKED keeps its earlier value.
    return result;
}

void frmFgDate::showMonthAway(int months)
{
    // The month is taken from lblDate, not m_calTag. Text that cannot be read throws, and the
    // arrow handlers report it through ErrMsg.
    const auto shown = ToDate(lblDate->text());
    if (!shown)
        throw AppError(ErrNo::TypeMismatch, QStringLiteral("Type mismatch"));
    DoCalendar(MoveMonth(shown->date(), months));
}

void frmFgDate::imgPrev_Click()
{
    try {
        showMonthAway(-1);
    } catch (...) {
        ErrMsg(QStringLiteral("imgPrev_Click"));
    }
}

void frmFgDate::imgNext_Click()
{
    try {
        showMonthAway(1);
    } catch (...) {
        ErrMsg(QStringLiteral("imgNext_Click"));
    }
}

void frmFgDate::pickCurrentDay()
{
    const int row = fgCal->row();
    if (row < fgCal->fixedRows())
        return; // the weekday header, or no current cell
    const QString cell = fgCal->text().trimmed();
    // Cells outside the month are empty and cannot be picked.
    if (cell.isEmpty())
        return;
    // The day is padded to two digits, so a cell reading 7 becomes 07 after the month tag.
    lblDate->setText(m_calTag + u'/' + cell.rightJustified(2, u'0'));
    m_tag = lblDate->text();
    // hide(), not close(), leaves m_unloaded false, so the month and day stay for the next
    // opening.
    hide();
}

void frmFgDate::fgCal_Click()
{
    try {
        // A click on the header (or beside the cells) leaves the current cell
        // where it was, so it must not pick that cell.
        if (fgCal->mouseRow() < fgCal->fixedRows() || fgCal->mouseCol() < 0)
            return;
        pickCurrentDay();
    } catch (...) {
        ErrMsg(QStringLiteral("fgCal_Click"));
    }
}

void frmFgDate::fgCal_KeyPress(int &keyAscii)
{
    if (keyAscii != VbKey::Return)
        return;
    // Zeroed before picking so the grid does not act on the Enter key as well. Any error from the
    // pick is ignored.
    keyAscii = 0;
    try {
        pickCurrentDay();
    } catch (...) {
    }
}

void frmFgDate::cmdExit_Click()
{
    // Hides without setting m_tag, so PickDate returns false.
    hide();
}

bool frmFgDate::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        // "離開" is the cancel button: Esc presses it wherever the focus is.
        if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
            cmdExit_Click();
            // Consumed so QDialog's own Escape handling does not also run.
            return true;
        }
        break;
    // QLabel has no click signal, so a left-button release on an arrow picture serves as its
    // click.
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            if (watched == imgPrev) {
                imgPrev_Click();
                return true;
            }
            if (watched == imgNext) {
                imgNext_Click();
                return true;
            }
        }
        break;
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}

void frmFgDate::closeEvent(QCloseEvent *event)
{
    // Hiding does not pass through here; only a real close marks the window for a fresh load.
    m_unloaded = true;
    QDialog::closeEvent(event);
}

} // namespace trv
