#pragma once

#include <QDate>
#include <QDialog>
#include <QVariant>
#include <optional>

class QLabel;
class QPushButton;

namespace trv {

class FlexGrid;

// A month calendar for picking one day with the mouse: a header row of
// weekday names from Sunday to Saturday, then one grid row per week. The
// shown month and day stay between openings while the window is only
// hidden (after a pick or "離開"); after its close box the next opening
// starts again at today.
class frmFgDate final : public QDialog {
    Q_OBJECT
public:
    explicit frmFgDate(QWidget *parent = nullptr);

    // Shows the calendar modally at pvDate (today when it is not a valid
    // date; the month shown last when left out). True when a day was
    // picked; DATEPICKED then holds it in the display form.
    bool PickDate(std::optional<QVariant> pvDate = std::nullopt);

    // Draws the month of date and makes the date's day the current cell.
    void DoCalendar(const QDate &date);

    // The last picked day in the display form.
    QString DATEPICKED;

    // The shown month as "YYYY/MM".
    QString calTag() const { return m_calTag; }
    // The day picked in this opening as "YYYY/MM/DD", empty when none.
    QString tag() const { return m_tag; }

    QLabel *imgPrev = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *imgNext = nullptr;
    QLabel *lblDate = nullptr;
    QPushButton *cmdExit = nullptr;
    FlexGrid *fgCal = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void Form_Load();
    void imgPrev_Click();
    void imgNext_Click();
    void fgCal_Click();
    void fgCal_KeyPress(int &keyAscii);
    void cmdExit_Click();
    void showMonthAway(int months);
    void pickCurrentDay();

    QString m_calTag;
    QString m_tag;
    // Set by the close box: the next opening loads the window afresh.
    bool m_unloaded = false;
};

} // namespace trv
