/*
 * Modal pick dialogs, built in code, that list records from a RecordSource in a read-only grid
 * which highlights whole rows, and return the line chosen. FGLoadRST fills a grid with a heading
 * row of field names and one row per record; frmPickF2 and frmSelect use it, while frmPickF1 fills
 * one unheaded column itself. Each pick method resets its result flag, fills the grid, runs the
 * dialog through WinSeam().runModal and then reads the current row. A click on a line, Enter,
 * Space or OK sets the flag; the cancel button leaves it answering no. Errors are reported through
 * ErrMsg, not thrown.
 */
#include "dialogs/PickLists.h"

#include "dialogs/CaptionButton.h"
#include "dialogs/ElasticPanel.h"
#include "dialogs/FlexGrid.h"
#include "gridmodel/RecordSource.h"
#include "dialogs/Twips.h"
#include "base/UserSeam.h"
#include "dialogs/WindowSeam.h"
#include "log/ErrorLog.h"
#include "dialogs/Twips.h"

#include <QCoreApplication>
#include <QPushButton>

namespace trv {
namespace {

const QString kLoadName = QStringLiteral("載入代碼輸入輔助視窗");
// These match VbKey::Return and VbKey::Space, the codes that the grid's keyDown signal reports.
constexpr int kKeyReturn = 13;
constexpr int kKeySpace = 32;

QFont Font(const QString &family, double points)
{
    QFont f(family);
    f.setPointSizeF(points);
    return f;
}

// The button is not auto-default, so having the focus does not make it the dialog's default
// button. Its place and size are in twips.
QPushButton *GreyButton(QWidget *parent, const char *name, const QString &caption, int l, int t, int w, int h)
{
    auto *b = new CaptionButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    b->setFont(Font(QStringLiteral("細明體"), 12));
    QPalette p = b->palette();
    p.setColor(QPalette::Button, QColor(192, 192, 192));
    b->setPalette(p);
    b->setAutoDefault(false);
    PlaceTwips(b, l, t, w, h);
    return b;
}

// The grid highlights whole rows and cannot be edited, so keys and clicks only move the current
// row.
FlexGrid *ListGrid(QWidget *parent, int l, int t, int w, int h)
{
    auto *g = new FlexGrid(parent);
    g->setObjectName(QStringLiteral("fgCode"));
    g->setSelectionMode(FlexSelection::ByRow);
    g->setEditable(FlexEditable::None);
    PlaceTwips(g, l, t, w, h);
    return g;
}

// A fixed-size modal dialog with only a title and a close button; w and h are twips, converted by
// TwipSize.
void FixedDialog(QDialog *d, const char *name, int w, int h, const QFont &font)
{
    d->setObjectName(QLatin1String(name));
    d->setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    d->setModal(true);
    d->setFixedSize(TwipSize(w, h));
    d->setFont(font);
}

} // namespace

// A closed or exhausted source returns false and leaves the grid's cells as they were. Otherwise
// row 0 gets the field names and each remaining record adds one row, so 3 records of 2 fields give
// 4 rows and 2 columns. On an exception *count is not written and the result is false. Every exit
// turns redraw back on.
bool FGLoadRST(FlexGrid &grid, RecordSource &rst, int *count)
{
    try {
        if (!rst.isOpen() || rst.atEnd()) {
            grid.setRedraw(true);
            return false;
        }
        // Redraw stays off for the whole load, so adding rows one at a time does not repaint the
        // grid after each one.
        grid.setRedraw(false);
        const int fields = rst.fieldCount();
        // One row drops earlier records but keeps row 0, which the field names then overwrite.
        grid.setRows(1);
        grid.setCols(fields);
        for (int f = 0; f < fields; ++f) {
            grid.setColDataType(f, rst.fieldType(f));
            grid.setColFormat(f, QString());
            grid.setTextMatrix(0, f, rst.fieldName(f));
        }
        int added = 0;
        while (!rst.atEnd()) {
            const int row = grid.rows();
            grid.setRows(row + 1);
            for (int f = 0; f < fields; ++f)
                grid.setTextMatrix(row, f, FieldText(rst.value(f)));
            grid.setRowData(row, 9);
            ++added;
            rst.moveNext();
        }
        // The count is written only after a complete load.
        if (count)
            *count = added;
        grid.setRedraw(true);
        return true;
    } catch (...) {
        grid.setRedraw(true);
        ErrMsg(QStringLiteral("FGLoadRST"));
    }
    return false;
}

// ---------------------------------------------------------------- frmPickF1

frmPickF1::frmPickF1(QWidget *parent) : QDialog(parent)
{
    try {
        FixedDialog(this, "frmPickF1", 4140, 7185, Font(QStringLiteral("Times New Roman"), 12));
        setWindowTitle(QStringLiteral("選取項目輔助視窗"));
        fgCode = ListGrid(this, 30, 0, 4110, 6435);
        cmdCancel = GreyButton(this, "cmdCancel", QStringLiteral("離開"), 3090, 6450, 1020, 720);
        // Cancel only hides the dialog, and m_picked stays false, so PickItem answers no.
        connect(cmdCancel, &QPushButton::clicked, this, [this] { hide(); });
        connect(fgCode, &FlexGrid::click, this, &frmPickF1::fgCode_Click);
        CornerForm(this);
    } catch (...) {
        ErrMsg(kLoadName);
    }
}

void frmPickF1::fgCode_Click()
{
    try {
        // Only a line picks, not the empty area below the lines.
        if (fgCode->rows() > 0 && fgCode->row() >= 0 && fgCode->mouseRow() >= 0) {
            // The flag is set before hiding, so PickItem can tell a pick from a cancel once the
            // modal run is over.
            m_picked = true;
            hide();
        }
    } catch (...) {
        ErrMsg(QStringLiteral("fgCode_Click"));
    }
}

// The grid is reset to one column with no fixed rows or columns, 3810 twips wide. Only field 0 of
// each record is loaded, from the source's current position on. pvItem changes only when a line is
// picked.
bool frmPickF1::PickItem(RecordSource &pRST, QString &pvItem)
{
    try {
        m_picked = false;
        fgCode->setRows(0);
        fgCode->setFixedRows(0);
        fgCode->setFixedCols(0);
        fgCode->setCols(1);
        fgCode->setColWidth(0, 4110 - 300);
        while (!pRST.atEnd()) {
            const int row = fgCode->rows();
            fgCode->setRows(row + 1);
            fgCode->setTextMatrix(row, 0, FieldText(pRST.value(0)));
            pRST.moveNext();
        }
        // With no records the dialog is never shown.
        if (fgCode->rows() == 0)
            return false;
        // Makes the first line current, so a click that lands on a line picks whatever row it
        // makes current.
        fgCode->select(0, 0);
        WinSeam().runModal(*this);
        if (!m_picked)
            return false;
        pvItem = fgCode->textMatrix(fgCode->row(), 0);
        return true;
    } catch (...) {
        ErrMsg(QStringLiteral("DispCode"));
    }
    return false;
}

// ---------------------------------------------------------------- frmPickF2

frmPickF2::frmPickF2(QWidget *parent) : QDialog(parent)
{
    try {
        FixedDialog(this, "frmPickF2", 4725, 6450, Font(QStringLiteral("新細明體"), 12));
        setWindowTitle(QStringLiteral("代碼輸入輔助視窗"));
        fgCode = ListGrid(this, 0, 30, 4695, 5775);
        cmdCancel = GreyButton(this, "cmdCancel", QStringLiteral("取消"), 3630, 5820, 1020, 600);
        connect(cmdCancel, &QPushButton::clicked, this, [this] { hide(); });
        connect(fgCode, &FlexGrid::click, this, &frmPickF2::fgCode_Click);
        connect(fgCode, &FlexGrid::keyDown, this, &frmPickF2::fgCode_KeyDown);
    } catch (...) {
        ErrMsg(kLoadName);
    }
}

void frmPickF2::fgCode_Click()
{
    try {
        // Both the current row and the row under the mouse must be data rows. A click on the
        // heading row or on the empty area below the lines therefore does not pick.
        if (fgCode->row() >= fgCode->fixedRows() && fgCode->mouseRow() >= fgCode->fixedRows()) {
            m_cancelled = false;
            hide();
        }
    } catch (...) {
        ErrMsg(QStringLiteral("fgCode_Click"));
    }
}

void frmPickF2::fgCode_KeyDown(int &keyCode, int)
{
    try {
        // Setting the code to 0 drops the key, so the grid does not also act on Enter or Space.
        if (keyCode == kKeyReturn || keyCode == kKeySpace) {
            keyCode = 0;
            m_cancelled = false;
            hide();
        }
    } catch (...) {
        ErrMsg(QStringLiteral("fgCode_KeyDown"));
    }
}

bool frmPickF2::PickRST(RecordSource &pRST, const QString &pvColHead1, const QString &pvColHead2)
{
    try {
        PickCode.clear();
        CornerForm(this);
        // Set before loading, so any end of the dialog other than a pick answers no.
        m_cancelled = true;
        FGLoadRST(*fgCode, pRST);
        // At least two columns, so both headings can be set even when the source has one field.
        if (fgCode->cols() < 2)
            fgCode->setCols(2);
        fgCode->setTextMatrix(0, 0, pvColHead1.isEmpty() ? QStringLiteral("代碼") : pvColHead1);
        fgCode->setTextMatrix(0, 1, pvColHead2.isEmpty() ? QStringLiteral("說明") : pvColHead2);
        // Runs after the headings are set, so the widths fit them as well as the cells.
        fgCode->autoSize(0, 1);
        QCoreApplication::processEvents();
        WinSeam().runModal(*this);
        if (m_cancelled)
            return false;
        // The code and the description come from columns 0 and 1 of the row that was current when
        // the dialog ended.
        PickCode = fgCode->textMatrix(fgCode->row(), 0);
        PickDscp = fgCode->textMatrix(fgCode->row(), 1);
        return true;
    } catch (...) {
        ErrMsg(QStringLiteral("fmCode_PickCode"));
    }
    return false;
}

// ---------------------------------------------------------------- frmSelect

frmSelect::frmSelect(QWidget *parent) : QDialog(parent)
{
    try {
        FixedDialog(this, "frmSelect", 10140, 7740, Font(QStringLiteral("新細明體"), 12));
        setWindowTitle(QStringLiteral("代碼輸入輔助視窗"));
        // The panel covers the whole dialog and holds the grid and both buttons.
        vsElastic1 = new ElasticPanel(this);
        vsElastic1->setObjectName(QStringLiteral("vsElastic1"));
        vsElastic1->setFrameShape(QFrame::NoFrame);
        PlaceTwips(vsElastic1, 0, 0, 10140, 7740);
        fgCode = ListGrid(vsElastic1, 150, 210, 9660, 6540);
        cmdOK = GreyButton(vsElastic1, "cmdOK", QStringLiteral("確定"), 2340, 6915, 2040, 720);
        cmdCancel = GreyButton(vsElastic1, "cmdCancel", QStringLiteral("取消"), 5805, 6915, 2040, 720);
        connect(cmdOK, &QPushButton::clicked, this, &frmSelect::cmdOK_Click);
        connect(cmdCancel, &QPushButton::clicked, this, &frmSelect::cmdCancel_Click);
        // No click handler is connected, so a click only moves the current row. Only OK, Enter or
        // Space pick.
        connect(fgCode, &FlexGrid::keyDown, this, &frmSelect::fgCode_KeyDown);
    } catch (...) {
        ErrMsg(kLoadName);
    }
}

void frmSelect::cmdOK_Click()
{
    try {
        // A current row inside the fixed heading rows is refused with a message, and the dialog
        // stays open.
        if (fgCode->row() < fgCode->fixedRows()) {
            MsgBox(QStringLiteral("請選擇一筆資料"), MsgButtons::OK);
            return;
        }
        // The pick is made only here, so a "取消" after a refused "確定"
        // still answers no.
        m_cancelled = false;
        PickCode = fgCode->textMatrix(fgCode->row(), 0);
        // With a single column the description is empty.
        PickDscp = fgCode->cols() > 1 ? fgCode->textMatrix(fgCode->row(), 1) : QString();
        hide();
    } catch (...) {
        ErrMsg(QStringLiteral("frmSelect_cmdOK_Click"));
    }
}

void frmSelect::cmdCancel_Click()
{
    // m_cancelled is left as PickRST set it, so PickRST answers false.
    PickCode.clear();
    PickDscp.clear();
    hide();
}

void frmSelect::fgCode_KeyDown(int &keyCode, int)
{
    try {
        if (keyCode == kKeyReturn || keyCode == kKeySpace) {
            keyCode = 0;
            m_cancelled = false;
            hide();
        }
    } catch (...) {
        ErrMsg(QStringLiteral("fgCode_KeyDown"));
    }
}

bool frmSelect::PickRST(RecordSource &pRST, const QString &pvHead, const QString &pvTitle, bool pbSingleButton)
{
    try {
        PickCode.clear();
        CenterForm(this);
        m_cancelled = true;
        // Unlike frmPickF2, an empty or closed source returns false without showing the dialog.
        if (!FGLoadRST(*fgCode, pRST))
            return false;
        // A format string replaces the field-name captions and may add columns and set their
        // alignment.
        if (!pvHead.isEmpty())
            fgCode->setFormatString(pvHead);
        setWindowTitle(pvTitle.isEmpty() ? QStringLiteral("輔助輸入視窗") : pvTitle);
        fgCode->autoSize(0, fgCode->cols() - 1);
        // With a single button only Cancel shows, and a pick is made with Enter or Space.
        cmdOK->setVisible(!pbSingleButton);
        QCoreApplication::processEvents();
        WinSeam().runModal(*this);
        return !m_cancelled;
    } catch (...) {
        ErrMsg(QStringLiteral("fmCode_PickCode"));
    }
    return false;
}

} // namespace trv
