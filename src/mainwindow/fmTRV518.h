#pragma once

#include "count/CountDraft.h"
#include "count/CountEdits.h"
#include "count/Variance.h"

#include <QHash>
#include <QSet>

#include <QList>
#include <QWidget>
#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTimer;

namespace trv {

class ElasticPanel;
class FlexGrid;
class frmNumKey;
struct StockReportRequest;
class fmTRV518;

// The last steps of a commit, after the activity log: the count sheet as
// cmdPrint prints it, and the rewrite of the day's data file for a count
// date before the business date. Tests may replace or clear them.
extern std::function<void(fmTRV518 &)> gCommitPrintCountSheet;
extern std::function<void(fmTRV518 &, const QString &countDate)> gCommitRewriteDailyFile;

// The file that the count grid's text export writes: the folder with a
// separator + "庫存表_" + count date as YYYYMMDD + ".CSV".
QString CountCsvPath(const QString &folder, const QString &countDate);

// The main window: header band, the four tab pages and the status bar.
class fmTRV518 final : public QWidget {
    Q_OBJECT
public:
    explicit fmTRV518(QWidget *parent = nullptr);

    // Runs the window's load steps once, when the window is first touched.
    void ensureLoaded();

    // Shows a message in a panel with the progress fill and beeps.
    void DispElaMsg(ElasticPanel *panel, const QString &message, int beeps = 2);

    // Controls the other routines reach (rights, tests).
    QLabel *lblHead[3] = {};
    QLabel *lblMode = nullptr;
    QLabel *lblStatus = nullptr;
    QLabel *lblDate = nullptr;
    ElasticPanel *elaMsg = nullptr;
    QWidget *elaHead = nullptr;
    QWidget *elaSBar = nullptr;
    QTabWidget *tabPage = nullptr;
    QWidget *elapage[4] = {};
    QLabel *Labels[4] = {};
    QLabel *Label2 = nullptr;
    QLineEdit *txtBBDate = nullptr;
    QLineEdit *txtSCDate = nullptr;
    QLineEdit *txtMatType = nullptr;
    QPushButton *cmdExit = nullptr;
    QPushButton *cmdEXEC = nullptr;
    QPushButton *cmdPrintRptA = nullptr;
    QPushButton *cmdUpdate = nullptr;
    QPushButton *cmdAddNew = nullptr;
    QPushButton *cmdPrint = nullptr;
    QPushButton *cmdDelMatRPT = nullptr;
    QPushButton *cmdPrintOrder = nullptr;
    QPushButton *cmdSaveFGEdit = nullptr;
    QPushButton *cmdQrySales = nullptr;
    QPushButton *cmdQryMatIO = nullptr;
    QPushButton *cmdUP = nullptr;
    QPushButton *cmdDown = nullptr;
    QCheckBox *chkSkipIdleMat = nullptr;
    QCheckBox *chkTM88 = nullptr;
    // Count entry: Enter moves right (ticked) or down; the search box.
    QCheckBox *chkEnterRight = nullptr;
    QLabel *lblFind = nullptr;
    QLineEdit *txtFind = nullptr;
    // The review under the grid: figures, filters, import; the blind sheet.
    QLabel *lblVariance = nullptr;
    QCheckBox *chkDiffOnly = nullptr;
    QCheckBox *chkUncounted = nullptr;
    QPushButton *cmdImport = nullptr;
    QPushButton *cmdBlindSheet = nullptr;
    FlexGrid *fgEdit = nullptr;
    FlexGrid *fgCheckDate = nullptr;  // hidden: the counts behind a period summary

    // The system parameter ShiftMatRpt in upper case ("N" when unset): which
    // MatOrder rows count as head-office deliveries.
    QString fvShiftMatRpt = QStringLiteral("N");

    // Tab indexes.
    enum Tab { TabSetup = 0, TabModify = 1, TabCount = 2, TabOrder = 3 };

    // The keypad, made at its first use and kept hidden between uses.
    frmNumKey &numKey();

public slots:
    void cmdExit_Click();
    void cmdEXEC_Click();
    void cmdAddNew_Click();
    void cmdPrint_Click();
    void cmdPrintRptA_Click();
    void cmdPrintOrder_Click();
    void cmdUP_Click();
    void cmdDown_Click();
    void chkSkipIdleMat_Click();
    void chkTM88_Click();
    void fgEdit_Click();
    void fgEdit_KeyPress(int &keyAscii);
    void fgEdit_BeforeEdit(int row, int col, bool &cancel);
    void fgEdit_ValidateEdit(int row, int col, bool &cancel);
    void fgEdit_AfterEdit(int row, int col);
    // Ctrl+V (Shift+Insert) pastes a column of counted quantities, Ctrl+Z
    // undoes the last change to the grid.
    void fgEdit_KeyDown(int &keyCode, int shift);
    void chkEnterRight_Click();
    // Ctrl+F goes to the search box; Enter there and F3 find the next
    // material holding its text, Shift+F3 the previous.
    void FindMaterial(bool forward);
    void PasteCounts();
    void UndoLastChange();
    void cmdImport_Click();
    void cmdBlindSheet_Click();
    void UpdateVariance();
    void ApplyReviewView();
    // Stored counts: reload, delete, the pickers of the set-up tab, the
    // look-ups behind a count row and the text export.
    void cmdUpdate_Click();
    void cmdDelMatRPT_Click();
    void txtBBDate_DblClick();
    void txtSCDate_DblClick();
    void txtMatType_DblClick();
    void cmdQrySales_Click();
    void cmdQryMatIO_Click();
    void cmdSaveFGEdit_Click();

public:
    // At start: a draft left by an earlier run (the program stopped before
    // the count was committed) is offered for restoring; yes reloads or
    // recalculates its count and puts the draft's cells back.
    void OfferDraftAtStart();

    // Fills the grid with the stored rows of one count (dates in any form
    // QuotDate reads), limited to the category box's category when it is set.
    bool LoadMATRPT(FlexGrid &grid, const QString &BB, const QString &SC);

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildHeader();
    void buildStatusBar();
    void buildTabs();
    void Form_Load();
    void InitForm();
    void tabPage_Switch(int newTab);
    void ProposeDates();
    void OpenCountTab();
    void RunCount(const QString &BB, const QString &SC);
    StockReportRequest ReportRequest();
    void connectStoredCounts();
    void buildCountEntry();
    void layoutCountTab();
    void layoutSetupTab();
    // The name column takes the width the other columns leave.
    void FitCountColumns();
    // Number columns as wide as their longest number, over these rows
    // (every row when empty).
    void WidenNumberColumns(const QList<int> &rows);
    // A group of changes the user made, for Ctrl+Z.
    void RecordChanges(const CellChanges &changes);
    // Writes accepted changes to the count's draft.
    void JournalChanges(const CellChanges &changes);
    // A new calculation, reload, commit or delete starts the entry afresh.
    void ResetEntry();
    // After a calculation or reload: offers the count's draft (unless the
    // start-up question was already answered yes) and opens its journal.
    void OpenDraft(const CountDraftKey &key, bool restoreWithoutAsking = false);
    void DiscardDraft();
    void RestoreDraft(const CountDraft &draft);
    // Shows a stored count (stored date forms) on the count tab.
    void ShowStoredCount(const QString &bbStored, const QString &scStored);
    bool eventFilter(QObject *watched, QEvent *event) override;
    void buildReview();
    // A new count on the grid: prices and threshold read, filters off;
    // every row of a stored count counts as counted.
    void StartReview(bool allCounted);
    void ReviewLater();
    QSet<int> CountedRows() const;
    void NoteCounted(const CellChanges &changes, int step);
    void ToggleSortByDifference();
    // Before a commit with rows not counted: "尚有 N 項未盤點，確定寫入?".
    bool ConfirmUncounted();

    frmNumKey *m_numKey = nullptr;
    QList<CellChanges> m_undo;
    QString m_editBefore;  // the cell's text when its edit was accepted
    QString m_findText;
    QWidget *m_countBar = nullptr;
    CountDraftJournal m_draft;
    QTimer *m_draftSync = nullptr;
    bool m_restoreNext = false; // the start-up question was answered yes
    QWidget *m_reviewBar = nullptr;
    QTimer *m_reviewTimer = nullptr;
    QHash<QString, int> m_counted;   // counted-quantity changes per material
    bool m_allCounted = false;       // a stored count: every row was counted
    bool m_sortByDiff = false;
    QSet<int> m_highlighted;
    QHash<QString, double> m_prices;
    VarianceThreshold m_threshold;
    bool m_loaded = false;
    int m_currentTab = 0;
};

} // namespace trv
