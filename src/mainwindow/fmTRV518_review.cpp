// The count tab's review of a count before it is committed: importing
// counted quantities from a scanner or spreadsheet file, the figures of
// surplus and shortage under the grid with their filters and the sort by
// difference, the highlighting of large differences, and the blind count
// sheet for the people counting.
#include "mainwindow/fmTRV518.h"

#include "base/NumberForm.h"
#include "base/UserSeam.h"
#include "config/Globals.h"
#include "count/CountsImport.h"
#include "count/StockCount.h"
#include "count/Variance.h"
#include "db/Connection.h"
#include "dialogs/ElasticPanel.h"
#include "dialogs/FlexGrid.h"
#include "dialogs/Twips.h"
#include "dialogs/WindowSeam.h"
#include "dialogs/frmImportPreview.h"
#include "log/ErrorLog.h"
#include "previews/BlindSheetPrint.h"
#include "reports/StockReportRows.h"

#include <QCheckBox>
#include <cmath>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace trv {
namespace {

// A counts file larger than this is no scanner's or spreadsheet's list.
constexpr qint64 kImportFileLimit = 64 * 1024 * 1024;

// The red given to rows whose difference passes the threshold; painting QColor() instead takes a
// cell back to its default colour.
const QColor kOverThreshold(200, 0, 0);

// Grouped, at most three decimals.
QString Qty(double v)
{
    // A value equal to its floor, such as 1200.0, goes through GroupedInt so no decimal part
    // shows; a value such as 2.5 goes through CalcNum.
    return v == std::floor(v) ? GroupedInt(v) : CalcNum(v);
}

} // namespace

// Builds the review bar on the count tab page and wires its two filter boxes, the import button
// and the blind-sheet button; cmdPrint must already exist and be placed, because the blind-sheet
// button copies it.
void fmTRV518::buildReview()
{
    QWidget *p2 = elapage[TabCount];
    m_reviewBar = new QWidget(p2);
    m_reviewBar->setObjectName(QStringLiteral("reviewBar"));
    auto *bar = new QHBoxLayout(m_reviewBar);
    bar->setContentsMargins(0, 0, 0, 0);
    lblVariance = new QLabel(m_reviewBar);
    lblVariance->setObjectName(QStringLiteral("lblVariance"));
    chkDiffOnly = new QCheckBox(QStringLiteral("只顯示有差異"), m_reviewBar);
    chkDiffOnly->setObjectName(QStringLiteral("chkDiffOnly"));
    chkUncounted = new QCheckBox(QStringLiteral("未盤點"), m_reviewBar);
    chkUncounted->setObjectName(QStringLiteral("chkUncounted"));
    cmdImport = new QPushButton(QStringLiteral("匯入盤點"), m_reviewBar);
    cmdImport->setObjectName(QStringLiteral("cmdImport"));
    bar->addWidget(lblVariance, 1);
    bar->addWidget(chkDiffOnly);
    bar->addWidget(chkUncounted);
    bar->addWidget(cmdImport);

    // The blind sheet prints beside the count sheet.
    cmdBlindSheet = new QPushButton(QStringLiteral("盲盤表"), p2);
    cmdBlindSheet->setObjectName(QStringLiteral("cmdBlindSheet"));
    cmdBlindSheet->setFont(cmdPrint->font());
    // Same font, size and height as cmdPrint, shifted right by cmdPrint's width plus Px(30), so it
    // sits one gap beyond it.
    cmdBlindSheet->setGeometry(cmdPrint->geometry().translated(cmdPrint->width() + Px(30), 0));

    // A single-shot zero-interval timer: each ReviewLater restarts the pending shot, so a burst of
    // edits in one pass of the event loop leads to one UpdateVariance once control returns.
    m_reviewTimer = new QTimer(this);
    m_reviewTimer->setSingleShot(true);
    m_reviewTimer->setInterval(0);
    connect(m_reviewTimer, &QTimer::timeout, this, &fmTRV518::UpdateVariance);
    // Toggled, not clicked: the boxes also change through the keyboard and
    // assistive tools, which do not click.
    connect(chkDiffOnly, &QCheckBox::toggled, this, &fmTRV518::ApplyReviewView);
    connect(chkUncounted, &QCheckBox::toggled, this, &fmTRV518::ApplyReviewView);
    connect(cmdImport, &QPushButton::clicked, this, &fmTRV518::cmdImport_Click);
    connect(cmdBlindSheet, &QPushButton::clicked, this, &fmTRV518::cmdBlindSheet_Click);
}

// Every data row counts when m_allCounted is set; otherwise a row counts only while its material
// name has a positive tally in m_counted, so rows sharing a name are counted or uncounted
// together.
QSet<int> fmTRV518::CountedRows() const
{
    QSet<int> rows;
    const FlexGridModel &grid = fgEdit->model();
    for (int r = grid.fixedRows(); r < grid.rows(); ++r)
        if (m_allCounted || m_counted.value(grid.textMatrix(r, CountCol::MatName)) > 0)
            rows.insert(r);
    return rows;
}

// Only changes to the counted-quantity column move the tally, by step per change, and changes to
// rows past the grid's end are skipped; a step of 1 followed by a step of -1 on the same material
// leaves 0, and its rows read as uncounted again.
void fmTRV518::NoteCounted(const CellChanges &changes, int step)
{
    for (const CellChange &c : changes)
        if (c.col == CountCol::SCQty && c.row < fgEdit->rows())
            m_counted[fgEdit->textMatrix(c.row, CountCol::MatName)] += step;
}

// m_sortByDiff is cleared before the boxes are unticked, because unticking fires ApplyReviewView,
// which must then see no sort and take back the natural order.
void fmTRV518::StartReview(bool allCounted)
{
    m_counted.clear();
    m_allCounted = allCounted;
    m_sortByDiff = false;
    chkDiffOnly->setChecked(false);
    chkUncounted->setChecked(false);
    m_highlighted.clear();
    try {
        // With no connection, or when the read throws, the prices are empty and the review goes
        // on; the failure is only logged.
        m_prices = gConn ? ReadMatPrices(*gConn) : QHash<QString, double>();
    } catch (...) {
        m_prices.clear();
        ErrLog(QStringLiteral("fmQM4471_ReadMatPrices"));
    }
    m_threshold = ReadVarianceThreshold();
    // Runs at once rather than through the timer, so the figures match the new count before the
    // next event.
    UpdateVariance();
}

void fmTRV518::ReviewLater()
{
    // The timer exists only after buildReview, so calls made earlier do nothing.
    if (m_reviewTimer)
        m_reviewTimer->start();
}

void fmTRV518::UpdateVariance()
{
    try {
        const VarianceFigures f = ComputeVariance(fgEdit->model(), CountedRows(), m_prices, m_threshold);
        lblVariance->setText(QStringLiteral("已盤點 %1 / %2 列　盤盈 %3 (金額 %4)　盤虧 %5 (金額 %6)")
                                 .arg(f.counted)
                                 .arg(f.rows)
                                 .arg(Qty(f.surplusQty), Qty(f.surplusValue), Qty(f.shortageQty),
                                      Qty(f.shortageValue)));
        // Large differences in red: the difference and the material's name.
        const QSet<int> now(f.highlighted.cbegin(), f.highlighted.cend());
        fgEdit->changeModel([&](FlexGridModel &grid) {
            for (int r : std::as_const(m_highlighted))
                if (!now.contains(r) && r < grid.rows())
                    for (int c : {int(CountCol::MatName), int(CountCol::AdjustQty)})
                        grid.setCellForeColor(r, c, QColor());
            for (int r : now)
                for (int c : {int(CountCol::MatName), int(CountCol::AdjustQty)})
                    grid.setCellForeColor(r, c, kOverThreshold);
        });
        // Kept for the next pass, which clears only what this pass painted.
        m_highlighted = now;
    } catch (...) {
        ErrMsg(QStringLiteral("fmQM4471_UpdateVariance"));
    }
}

// The filters and the sort by difference change the view only: every row
// is still committed.
void fmTRV518::ApplyReviewView()
{
    try {
        const FlexGridModel &grid = fgEdit->model();
        const bool diffOnly = chkDiffOnly->isChecked();
        const bool uncounted = chkUncounted->isChecked();
        // With no filter and no sort, the grid goes back to its own order instead of an explicit
        // list of every row.
        if (!diffOnly && !uncounted && !m_sortByDiff) {
            fgEdit->clearRowOrder();
            return;
        }
        QList<int> rows;
        if (m_sortByDiff) {
            rows = RowsByDifference(grid);
        } else {
            for (int r = grid.fixedRows(); r < grid.rows(); ++r)
                rows << r;
        }
        // Filters intersect: with data rows 1 to 5, rows with a difference {2,4,5} and uncounted
        // rows {4,5} the kept set is {4,5}; the loop below keeps the base order, sorted or
        // natural.
        QSet<int> keep(rows.cbegin(), rows.cend());
        if (diffOnly) {
            const QList<int> d = RowsWithDifference(grid);
            keep &= QSet<int>(d.cbegin(), d.cend());
        }
        if (uncounted) {
            const QList<int> u = UncountedRows(grid, CountedRows());
            keep &= QSet<int>(u.cbegin(), u.cend());
        }
        QList<int> shown;
        for (int r : std::as_const(rows))
            if (keep.contains(r))
                shown << r;
        fgEdit->setRowOrder(shown);
        // Reports how many rows the filters left, not how many the grid has.
        elaMsg->setText(QStringLiteral("顯示 %1 列").arg(shown.size()));
    } catch (...) {
        ErrMsg(QStringLiteral("fmQM4471_ApplyReviewView"));
    }
}

void fmTRV518::ToggleSortByDifference()
{
    m_sortByDiff = !m_sortByDiff;
    ApplyReviewView();
}

bool fmTRV518::ConfirmUncounted()
{
    const int n = static_cast<int>(UncountedRows(fgEdit->model(), CountedRows()).size());
    // True with no uncounted rows; otherwise only a Yes answer lets the caller go on.
    return n == 0 || MsgBox(UncountedCommitQuestion(n), MsgButtons::YesNo, MsgIcon::Question) == MsgAnswer::Yes;
}

void fmTRV518::cmdImport_Click()
{
    try {
        // Needs data rows, since the import fills quantities into rows already loaded.
        if (fgEdit->rows() <= fgEdit->fixedRows()) {
            DispElaMsg(elaMsg, QStringLiteral("沒有資料.."));
            return;
        }
        const QString folder = QDir::cleanPath(ProgramFolder() + QStringLiteral("/../DAT"));
        const QString path = WinSeam().openFileName(QStringLiteral("匯入盤點"), folder,
                                                    QStringLiteral("盤點檔 (*.csv *.txt);;所有檔案 (*)"));
        if (path.isEmpty())
            return;
        QFile file(path);
        // Checked before opening: a file that does not exist reads as size 0 here and is reported
        // by the failed open below.
        if (file.size() > kImportFileLimit) {
            MsgBox(QStringLiteral("無法匯入 %1: 檔案太大，不是盤點檔").arg(QDir::toNativeSeparators(path)),
                   MsgButtons::OK, MsgIcon::Exclamation);
            return;
        }
        if (!file.open(QIODevice::ReadOnly)) {
            MsgBox(QStringLiteral("無法讀取 %1: %2").arg(QDir::toNativeSeparators(path), file.errorString()),
                   MsgButtons::OK, MsgIcon::Exclamation);
            return;
        }
        const QByteArray bytes = file.readAll();
        file.close();
        const std::optional<CountsImportPreview> preview =
            ShowImportPreview(bytes, fgEdit->model(), QDir::toNativeSeparators(path), this);
        // An empty result means the preview was cancelled, and nothing in the grid has changed.
        if (!preview)
            return;
        CountsImportApplied applied;
        // Applied inside changeModel, so the grid learns of the change in one step; when
        // applied.ok is false the reason is shown and the changed cells are not recorded.
        fgEdit->changeModel([&](FlexGridModel &grid) { applied = ApplyCountsImport(grid, *preview); });
        if (!applied.ok) {
            MsgBox(applied.reason, MsgButtons::OK, MsgIcon::Exclamation);
            return;
        }
        // Records the changed cells together, which is what lets the message below offer Ctrl+Z to
        // undo the import.
        RecordChanges(applied.cells);
        elaMsg->setText(QStringLiteral("已匯入 %1 列 (Ctrl+Z 復原)").arg(preview->changes.size()));
    } catch (...) {
        ErrMsg(QStringLiteral("fmQM4471_cmdImport_Click"));
    }
}

void fmTRV518::cmdBlindSheet_Click()
{
    if (fgEdit->rows() <= fgEdit->fixedRows()) {
        DispElaMsg(elaMsg, QStringLiteral("沒有資料.."));
        return;
    }
    // Prints from the grid's model together with both date boxes' texts, without checking that the
    // dates are set.
    PrintBlindSheet(fgEdit->model(), ReportRequest(), txtSCDate->text(), txtBBDate->text(), this);
}

} // namespace trv
