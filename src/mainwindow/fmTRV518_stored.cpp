// The main window's work on stored counts: reloading and deleting a count,
// the date and category pickers of the set-up tab, the delivery and receipt
// look-ups of a count row, and the text export of the count grid.
#include "base/WholeFile.h"
#include "mainwindow/fmTRV518.h"

#include "config/Globals.h"
#include "suite/Params.h"
#include "config/SettingsStore.h"
#include "db/Connection.h"
#include "db/Literals.h"
#include "db/SharedRoutines.h"
#include "db/ActivityLog.h"
#include "dialogs/ElasticPanel.h"
#include "dialogs/FlexGrid.h"
#include "gridmodel/GridCsv.h"
#include "dialogs/PickLists.h"
#include "gridmodel/RecordSource.h"
#include "base/UserSeam.h"
#include "dialogs/WindowSeam.h"
#include "dialogs/frmFgDate.h"
#include "base/AppError.h"
#include "log/ErrorLog.h"
#include "count/CountChain.h"
#include "count/StoredCounts.h"
#include "count/StockCount.h"
#include "count/basADOFG.h"

#include <QDate>
#include <QDir>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

namespace trv {
namespace {

QString QS(const QString &text)
{
    return QuotStr(text);
}

QString QD(const QString &date)
{
    return QuotDate(date);
}

Connection &Conn()
{
    // Every database step below goes through this, so a missing connection turns into an AppError
    // that each caller's catch reports.
    if (!gConn)
        throw AppError(ErrNo::ObjectRequired, QStringLiteral("Object required"));
    return *gConn;
}

// The window's dialogs are made at their first use and kept hidden between uses.
template <class Dialog>
Dialog &OwnDialog(fmTRV518 *form)
{
    // Reuses the first direct child of this type, so each dialog type is built once per window; a
    // new one is parented to the window and is destroyed with it.
    if (auto *d = form->findChild<Dialog *>(QString(), Qt::FindDirectChildrenOnly))
        return *d;
    return *new Dialog(form);
}

// A double-click on a box of the set-up tab opens its picker.
class PickerFilter final : public QObject {
public:
    explicit PickerFilter(fmTRV518 *form) : QObject(form), m_form(form) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Only double clicks on the three set-up boxes are eaten, by returning true so the box
        // does not handle them as well; every other event passes on.
        if (event->type() != QEvent::MouseButtonDblClick)
            return QObject::eventFilter(watched, event);
        if (watched == m_form->txtBBDate)
            m_form->txtBBDate_DblClick();
        else if (watched == m_form->txtSCDate)
            m_form->txtSCDate_DblClick();
        else if (watched == m_form->txtMatType)
            m_form->txtMatType_DblClick();
        else
            return QObject::eventFilter(watched, event);
        return true;
    }

private:
    fmTRV518 *m_form;
};

// Takes the grid's header row and its columns from 1 on into the text
// export while it lives, and gives the grid its fixed rows and columns back
// however the write ends.
class ExportShape {
public:
    // Redraw stays off while the shape is changed, and the fixed rows and columns are restored in
    // the destructor.
    explicit ExportShape(FlexGrid &grid) : m_grid(grid), m_rows(grid.fixedRows()), m_cols(grid.fixedCols())
    {
        m_grid.setRedraw(false);
        m_grid.setFixedRows(0);
        m_grid.setFixedCols(1);
    }
    ~ExportShape()
    {
        // A throw from a destructor that runs during unwinding would end the program, so restore
        // failures are dropped.
        try {
            m_grid.setFixedRows(m_rows);
            m_grid.setFixedCols(m_cols);
            m_grid.setRedraw(true);
        } catch (...) {
        }
    }
    // A copy would restore the grid's shape a second time, from the same saved counts.
    ExportShape(const ExportShape &) = delete;
    ExportShape &operator=(const ExportShape &) = delete;

private:
    FlexGrid &m_grid;
    int m_rows;
    int m_cols;
};

} // namespace

QString CountCsvPath(const QString &folder, const QString &countDate)
{
    // Only the slashes leave the date, so a yyyy/mm/dd text becomes yyyymmdd in the file name.
    QString day = countDate;
    day.remove(u'/');
    return AddPathSep(folder) + QStringLiteral("庫存表_") + day + QStringLiteral(".CSV");
}

void fmTRV518::connectStoredCounts()
{
    // One filter, owned by the window, serves all three boxes; it tells them apart by the watched
    // object.
    auto *pickers = new PickerFilter(this);
    for (QLineEdit *box : {txtBBDate, txtSCDate, txtMatType})
        box->installEventFilter(pickers);
    connect(cmdUpdate, &QPushButton::clicked, this, &fmTRV518::cmdUpdate_Click);
    connect(cmdDelMatRPT, &QPushButton::clicked, this, &fmTRV518::cmdDelMatRPT_Click);
    connect(cmdQrySales, &QPushButton::clicked, this, &fmTRV518::cmdQrySales_Click);
    connect(cmdQryMatIO, &QPushButton::clicked, this, &fmTRV518::cmdQryMatIO_Click);
    connect(cmdSaveFGEdit, &QPushButton::clicked, this, &fmTRV518::cmdSaveFGEdit_Click);
}

// --- Reload and delete ----------------------------------------------------

void fmTRV518::cmdUpdate_Click()
{
    // The recordset feeds the pick list and is closed after the pick, whichever way it ends; the
    // picked code and description are the begin and count dates, turned back into stored form
    // before loading.
    try {
        Recordset rs = Conn().execute(RecentCountsSQL(QStringLiteral("  ")));
        if (rs.eof()) {
            rs.close();
            MsgBox(QStringLiteral("沒有盤點資料"), MsgButtons::OK, MsgIcon::Exclamation);
            return;
        }
        frmPickF2 &list = OwnDialog<frmPickF2>(this);
        RecordsetSource source(rs);
        const bool picked = list.PickRST(source, QStringLiteral("期初日期"), QStringLiteral("盤點日期"));
        rs.close();
        if (!picked)
            return;

        ShowStoredCount(StoredOf(list.PickCode), StoredOf(list.PickDscp));
    } catch (...) {
        ErrMsg(QStringLiteral("fmQM4471_cmdUpdate_Click"));
    }
}

void fmTRV518::ShowStoredCount(const QString &bbStored, const QString &scStored)
{
    // The boxes get the display forms while the query below and the draft key keep the stored
    // forms.
    const QString BB = DBDateDisp(bbStored);
    const QString SC = DBDateDisp(scStored);
    txtBBDate->setText(BB);
    txtSCDate->setText(SC);
    // The query takes the stored forms: a display form with
    // Republic-of-China years is no date literal.
    LoadMATRPT(*fgEdit, bbStored, scStored);
    fgEdit->setEditable(FlexEditable::KbdMouse);
    ResetEntry();
    OpenCountTab();
    lblDate->setText(QStringLiteral("期初日:") + BB + u'-' + QStringLiteral("盤點日:") + SC);
    cmdDelMatRPT->show();
    // Runs after the load so the first figures cover the loaded rows; true because every row of a
    // stored count is already counted.
    StartReview(true);
    // The draft key holds both stored dates, the category box and fvShiftMatRpt, so a change to
    // any of them opens a different draft.
    OpenDraft(CountDraftKeyOf(CountPeriod{bbStored, scStored, txtMatType->text(), fvShiftMatRpt}), m_restoreNext);
}

bool fmTRV518::LoadMATRPT(FlexGrid &grid, const QString &BB, const QString &SC)
{
    try {
        // Drops to the header row first, so a failed or empty load leaves no old rows behind.
        grid.setRows(1);
        QString sql = QStringLiteral("SELECT BBDate,matlist.matno, matrpt.MatName, BBQty ")
            + QStringLiteral("  , InQty, SInQty, SOutQty, ScrapQty, SaleQty, SCQty")
            + QStringLiteral("  , matrpt.Remark, AdjustQty, SOQty, matrpt.FileDate ")
            + QStringLiteral(" From MATRPT join matlist on matrpt.matname = matlist.matname ")
            + QStringLiteral(" WHERE SCDate = ") + QD(SC) + QStringLiteral("   AND BBDate = ") + QD(BB);
        // A blank category box means every category.
        if (!txtMatType->text().trimmed().isEmpty())
            sql += QStringLiteral(" AND matlist.MATTYPE = ") + QS(txtMatType->text());
        sql += QStringLiteral("   AND matrpt.StoreID = ") + QS(kStoreCode) + QStringLiteral("   AND SCFlag = 'D' ")
            + QStringLiteral(" ORDER BY matlist.matno , matrpt.RNo ");

        Recordset rs = Conn().execute(sql);
        // The query first runs only to see whether any row exists; LoadFG then fills the grid from
        // the same SQL.
        const bool found = !rs.eof();
        rs.close();
        if (found) {
            grid.changeModel([&](FlexGridModel &cells) { LoadFG(cells, sql); });
            // Puts the cursor on the first data row.
            if (grid.rows() > grid.fixedRows())
                grid.setRow(grid.fixedRows());
            grid.setColHidden(CountCol::BBDate, true);
            // The insert time shows whole when scrolled to.
            if (grid.cols() > CountCol::FileDate)
                grid.autoSize(CountCol::FileDate);
            // Column fitting belongs to the window's own count grid; any other grid passed in
            // keeps its widths.
            if (&grid == fgEdit)
                FitCountColumns();
        }
        // True with no matching rows as well; false only when something threw.
        return true;
    } catch (...) {
        ErrMsg(QStringLiteral("fmQM4471_LoadMATRPT"));
        return false;
    }
}

void fmTRV518::cmdDelMatRPT_Click()
{
    try {
        const QString SC = DBDateSave(txtSCDate->text());
        const QString BB = DBDateSave(txtBBDate->text());
        if (SC.isEmpty()) {
            DispElaMsg(elaMsg, QStringLiteral("本次庫存盤點日期未設定."));
            return;
        }
        if (fgEdit->rows() <= fgEdit->fixedRows()) {
            DispElaMsg(elaMsg, QStringLiteral("沒有資料.."));
            return;
        }
        if (MsgBox(lblDate->text() + QStringLiteral("\r\n") + QStringLiteral("確定要清除盤點記錄嗎?"),
                   MsgButtons::YesNo)
            != MsgAnswer::Yes)
            return;

        // Both dates name the count, whatever category the grid shows; the
        // rows, the last count date and the activity row go together.
        if (DeleteStoredCount(Conn(), BB, SC, ProgramId()) == 0) {
            MsgBox(QStringLiteral("清除失敗"), MsgButtons::OK, MsgIcon::Critical);
            return;
        }
        ResetEntry();
        DiscardDraft();
        tabPage->setCurrentIndex(TabSetup);
    } catch (...) {
        ErrMsg(QStringLiteral("fmQM4471_cmdDelMatRPT_Click"));
    }
}

// --- Pickers of the set-up tab --------------------------------------------

void fmTRV518::txtBBDate_DblClick()
{
    try {
        frmFgDate &calendar = OwnDialog<frmFgDate>(this);
        // A cancelled pick leaves the box as it was.
        if (calendar.PickDate())
            txtBBDate->setText(calendar.DATEPICKED);
    } catch (...) {
    }
}

void fmTRV518::txtSCDate_DblClick()
{
    try {
        frmFgDate &calendar = OwnDialog<frmFgDate>(this);
        if (!calendar.PickDate())
            return;
        // A comparison of the texts, which orders dates only while both use the same fixed-width
        // form; with the begin box empty any picked date passes.
        if (calendar.DATEPICKED < txtBBDate->text()) {
            DispElaMsg(elaMsg, QStringLiteral("指定日期小於上次庫存檢查日."));
            return;
        }
        txtSCDate->setText(calendar.DATEPICKED);
    } catch (...) {
        ErrMsg(QStringLiteral("fmQM4471_txtSCDate_DblClick"));
    }
}

void fmTRV518::txtMatType_DblClick()
{
    try {
        Recordset rs = Conn().execute(QStringLiteral("Select Distinct MatType From MatList")
                                      + QStringLiteral(" Order By MatType"));
        RecordsetSource source(rs);
        QString item;
        const bool picked = OwnDialog<frmPickF1>(this).PickItem(source, item);
        rs.close();
        // A cancelled pick empties the box, and the empty value is saved as well.
        txtMatType->setText(picked ? item : QString());
        try {
            // The choice is stored per program so the box can start with it next time; a failed
            // save is dropped.
            SaveSetting(QStringLiteral("TRV"), ProgramId(), QStringLiteral("MatType"), txtMatType->text());
        } catch (...) {
        }
    } catch (...) {
        ErrMsg(QStringLiteral("fmTRV518_txtMatType_DblClick"));
    }
}

// --- Look-ups behind a count row ------------------------------------------

namespace {

// What both look-ups start from: the material of the grid's current row and
// the period in the date boxes. False when there is nothing to look up.
struct LookupPeriod {
    // The material name of the current row, and the period's begin and count dates in stored form.
    QString name;
    QString BB;
    QString SC;
};

bool LookupOf(fmTRV518 &form, LookupPeriod &out)
{
    FlexGrid *g = form.fgEdit;
    // No data rows means nothing to look up and no message.
    if (g->rows() <= g->fixedRows())
        return false;
    const int row = g->row();
    if (row < g->fixedRows() || row > g->rows() - 1) {
        form.DispElaMsg(form.elaMsg, QStringLiteral("請選擇一個物料"));
        return false;
    }
    out.name = g->textMatrix(row, CountCol::MatName);
    // An empty begin box falls back to a fixed early date, so the look-up runs from well before
    // any count; an empty count box stops the look-up without a message.
    out.BB = form.txtBBDate->text().isEmpty() ? QStringLiteral("2000/01/01") : DBDateSave(form.txtBBDate->text());
    if (form.txtSCDate->text().isEmpty())
        return false;
    out.SC = DBDateSave(form.txtSCDate->text());
    return true;
}

} // namespace

void fmTRV518::cmdQrySales_Click()
{
    try {
        LookupPeriod p;
        if (!LookupOf(*this, p))
            return;
        // The same OrderNo rule as the deliveries column of the calculation.
        Recordset rs = Conn().execute(
            QStringLiteral("Select OrderDate , StoreID , Qty from matorder ") + QStringLiteral(" Where OrderDate >= ")
            + QD(p.BB) + QStringLiteral("   And OrderDate <= ") + QD(p.SC) + QStringLiteral("   And MatName = ")
            + QS(p.name) + QStringLiteral("   And ") + DeliveryOrderNoCondition(fvShiftMatRpt)
            + QStringLiteral(" order by orderdate , storeid "));
        if (rs.eof()) {
            rs.close();
            DispElaMsg(elaMsg, QStringLiteral("無配送記錄"));
            return;
        }
        RecordsetSource source(rs);
        OwnDialog<frmSelect>(this).PickRST(source, QStringLiteral("配送日|店別|數量"),
                                           p.name + QStringLiteral(" - 配送記錄"), true);
        rs.close();
    } catch (...) {
        ErrMsg(QStringLiteral("fmQM4471_cmdQrySales_Click"));
    }
}

void fmTRV518::cmdQryMatIO_Click()
{
    try {
        LookupPeriod p;
        if (!LookupOf(*this, p))
            return;
        // The quantities are summed per operation day for this store only, giving one row for each
        // day.
        Recordset rs = Conn().execute(
            QStringLiteral("SELECT OPDate , Sum(InQty) as InQty") + QStringLiteral("   , Sum(SInQty) as SInQty")
            + QStringLiteral("   , Sum(SOutQty) as SOutQty") + QStringLiteral("   , Sum(ScrapQty) as ScrapQty")
            + QStringLiteral(" From MATIO") + QStringLiteral(" Where OPDate >= ") + QD(p.BB)
            + QStringLiteral("   and OPDate <=  ") + QD(p.SC) + QStringLiteral("   and MatName = ") + QS(p.name)
            + QStringLiteral("   and storeid = ") + QS(kStoreCode) + QStringLiteral(" Group by OPDate ")
            + QStringLiteral(" Order by OPDate "));
        if (rs.eof()) {
            rs.close();
            DispElaMsg(elaMsg, QStringLiteral("無進貨入庫的資料"));
            return;
        }
        RecordsetSource source(rs);
        OwnDialog<frmSelect>(this).PickRST(source, QStringLiteral("營業日|進貨|轉入|轉出|耗損"),
                                           p.name + QStringLiteral(" - 進貨入庫記錄"), true);
        rs.close();
    } catch (...) {
        ErrMsg(QStringLiteral("fmQM4471_cmdQryMatIO_Click"));
    }
}

// --- Text export -------------------------------------------------------------

void fmTRV518::cmdSaveFGEdit_Click()
{
    try {
        // The file is named after the count date; without one there is no name.
        const QString SC = DBDateSave(txtSCDate->text());
        if (SC.isEmpty()) {
            DispElaMsg(elaMsg, QStringLiteral("本次庫存盤點日期未設定."));
            return;
        }
        const QString datFolder =
            QDir::toNativeSeparators(QDir::cleanPath(ProgramFolder() + QStringLiteral("/../DAT")) + u'/');
        QString folder = WinSeam().pickFolder(QStringLiteral("選擇目錄"), datFolder);
        // indexOf gives -1 when there is no NUL, and left(-1) keeps the whole string, so only a
        // NUL-terminated result is cut; an empty result falls back to the data folder.
        folder = folder.left(folder.indexOf(QChar(0)));
        if (folder.isEmpty())
            folder = datFolder;
        const QString path = QDir::toNativeSeparators(QDir::cleanPath(CountCsvPath(folder, SC)));
        {
            // The shape lives only for the write, so the grid has its fixed rows and columns back
            // before the message, and also when the write throws.
            const ExportShape shape(*fgEdit);
            WriteWholeFile(path, GridCsvBytes(fgEdit->model()));
        }
        DispElaMsg(elaMsg, QStringLiteral("存入") + path + QStringLiteral("- EXCEL資料檔"));
    } catch (...) {
        ErrMsg(QStringLiteral("cmdSaveFGEdit_Click"));
    }
}

} // namespace trv
