#pragma once

#include <QDialog>

class QPushButton;

namespace trv {

class ElasticPanel;
class FlexGrid;
class RecordSource;

// Loads an open result into a grid: a header row of field names, then one row
// per result row with its values as text and the row tag 9. False, with the
// grid as it was, when the result is closed or already at its end. `count`
// receives the number of rows loaded.
bool FGLoadRST(FlexGrid &grid, RecordSource &rst, int *count = nullptr);

// A one-column list of values (the first field of each row); one click picks.
class frmPickF1 final : public QDialog {
    Q_OBJECT
public:
    explicit frmPickF1(QWidget *parent = nullptr);
    // False at once when the result has no rows; true when a line was
    // clicked, with its text in pvItem (untouched otherwise).
    bool PickItem(RecordSource &pRST, QString &pvItem);

    FlexGrid *fgCode = nullptr;
    QPushButton *cmdCancel = nullptr;
    bool picked() const { return m_picked; }

private:
    void fgCode_Click();
    bool m_picked = false;
};

// A code and description list; a click, Enter or Space picks a row.
class frmPickF2 final : public QDialog {
    Q_OBJECT
public:
    explicit frmPickF2(QWidget *parent = nullptr);
    // True when a row was picked: PickCode and PickDscp hold its first two
    // cells. The captions are "代碼" and "說明" unless given.
    bool PickRST(RecordSource &pRST, const QString &pvColHead1 = QString(), const QString &pvColHead2 = QString());

    QString PickCode;
    QString PickDscp;
    FlexGrid *fgCode = nullptr;
    QPushButton *cmdCancel = nullptr;

private:
    void fgCode_Click();
    void fgCode_KeyDown(int &keyCode, int shift);
    bool m_cancelled = true;
};

// A large multi-column list with the caller's captions and title; in this
// program a read-only viewer with a single "取消" button.
class frmSelect final : public QDialog {
    Q_OBJECT
public:
    explicit frmSelect(QWidget *parent = nullptr);
    // False without showing anything when the result is closed or empty;
    // otherwise true when the window was closed by a pick.
    bool PickRST(RecordSource &pRST, const QString &pvHead = QString(), const QString &pvTitle = QString(),
                 bool pbSingleButton = false);

    QString PickCode;
    QString PickDscp;
    ElasticPanel *vsElastic1 = nullptr;
    FlexGrid *fgCode = nullptr;
    QPushButton *cmdOK = nullptr;
    QPushButton *cmdCancel = nullptr;

private:
    void cmdOK_Click();
    void cmdCancel_Click();
    void fgCode_KeyDown(int &keyCode, int shift);
    bool m_cancelled = true;
};

} // namespace trv
