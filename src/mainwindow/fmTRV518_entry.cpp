// Count entry beyond the grid's own editing: where Enter moves, the search
// box, pasting a column of counted quantities, undo, and the count tab's
// layout that follows the window's size.
#include "mainwindow/fmTRV518.h"

#include "base/UserSeam.h"
#include "config/Globals.h"
#include "config/SettingsStore.h"
#include "count/StockCount.h"
#include "dialogs/ElasticPanel.h"
#include "dialogs/FlexGrid.h"
#include "dialogs/Twips.h"
#include "count/StoredCounts.h"
#include "db/Connection.h"
#include "db/Literals.h"
#include "log/ErrorLog.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QTimer>
#include <QClipboard>
#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QTabWidget>

namespace trv {
namespace {

// How many change groups Ctrl+Z can take back.
constexpr int kUndoDepth = 200;

// The rows a group of changes touched.
QList<int> RowsOf(const CellChanges &changes)
{
    // Only repeats of the previous row are dropped, so changes on rows 5, 5, 7, 5 give 5, 7, 5; a
    // row listed twice is only read twice by WidenNumberColumns.
    QList<int> rows;
    for (const CellChange &c : changes)
        if (rows.isEmpty() || rows.last() != c.row)
            rows << c.row;
    return rows;
}

// Where the set-up tab's controls stand in its design, to centre them as a
// group when the page is larger.
const char *const kDesignRect = "trvDesignRect";

} // namespace

// Builds the search bar and the Enter-direction box on the count tab, wires the find shortcuts and
// the grid's key handler, then builds the review bar and records where the set-up controls were
// designed to stand.
void fmTRV518::buildCountEntry()
{
    QWidget *p2 = elapage[TabCount];
    m_countBar = new QWidget(p2);
    m_countBar->setObjectName(QStringLiteral("countBar"));
    auto *bar = new QHBoxLayout(m_countBar);
    bar->setContentsMargins(0, 0, 0, 0);
    lblFind = new QLabel(QStringLiteral("尋找(Ctrl+F):"), m_countBar);
    txtFind = new QLineEdit(m_countBar);
    txtFind->setObjectName(QStringLiteral("txtFind"));
    txtFind->setToolTip(QStringLiteral("料號或物料名稱的一部分；Enter 或 F3 找下一個，Shift+F3 找上一個"));
    txtFind->setMinimumWidth(Px(2400));
    txtFind->setMaximumWidth(Px(3600));
    lblFind->setBuddy(txtFind);
    chkEnterRight = new QCheckBox(QStringLiteral("Enter 向右移"), m_countBar);
    chkEnterRight->setToolTip(QStringLiteral("勾選: Enter 移到右邊一格；不勾選: Enter 往下移到下一列的同一欄"));
    chkEnterRight->setObjectName(QStringLiteral("chkEnterRight"));
    bar->addWidget(lblFind);
    bar->addWidget(txtFind);
    bar->addSpacing(Px(300));
    bar->addWidget(chkEnterRight);
    bar->addStretch(1);

    connect(chkEnterRight, &QCheckBox::clicked, this, &fmTRV518::chkEnterRight_Click);
    connect(txtFind, &QLineEdit::returnPressed, this, [this] { FindMaterial(true); });
    connect(fgEdit, &FlexGrid::keyDown, this, &fmTRV518::fgEdit_KeyDown);
    // With WidgetWithChildrenShortcut on the count page, Ctrl+F, F3 and Shift+F3 act only while
    // focus is inside that page, not on the other tabs.
    auto *find = new QShortcut(QKeySequence::Find, p2);
    find->setContext(Qt::WidgetWithChildrenShortcut);
    connect(find, &QShortcut::activated, this, [this] {
        txtFind->setFocus(Qt::ShortcutFocusReason);
        txtFind->selectAll();
    });
    auto *next = new QShortcut(QKeySequence(Qt::Key_F3), p2);
    next->setContext(Qt::WidgetWithChildrenShortcut);
    connect(next, &QShortcut::activated, this, [this] { FindMaterial(true); });
    auto *previous = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3), p2);
    previous->setContext(Qt::WidgetWithChildrenShortcut);
    connect(previous, &QShortcut::activated, this, [this] { FindMaterial(false); });

    // The review bar is made before the resize filters are installed, because layoutCountTab reads
    // m_reviewBar's size hint on the first resize it sees.
    buildReview();
    // Each direct child of the set-up page keeps its geometry at this moment as its design place;
    // layoutSetupTab moves only children that carry this property, so controls added later are
    // left where they are.
    for (QWidget *child : elapage[TabSetup]->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        child->setProperty(kDesignRect, child->geometry());
    elapage[TabSetup]->installEventFilter(this);
    p2->installEventFilter(this);
}

bool fmTRV518::eventFilter(QObject *watched, QEvent *event)
{
    // Only resize events of the two pages are handled, and the event is always passed on to the
    // base filter, so the pages still get their own resize handling.
    if (event->type() == QEvent::Resize) {
        if (watched == elapage[TabCount])
            layoutCountTab();
        else if (watched == elapage[TabSetup])
            layoutSetupTab();
    }
    return QWidget::eventFilter(watched, event);
}

// The set-up tab's controls stay together as one group, centred.
void fmTRV518::layoutSetupTab()
{
    QWidget *page = elapage[TabSetup];
    QRect group;
    const auto children = page->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    for (QWidget *child : children)
        if (child->property(kDesignRect).isValid() && !child->isHidden())
            group |= child->property(kDesignRect).toRect();
    // No visible control with a design place means there is nothing to centre.
    if (group.isEmpty())
        return;
    // Example: page width 1000, group left 100 and width 400 gives (1000 − 400) / 2 − 100 = 200,
    // so every control moves 200 right; a page narrower than the group gives a negative value,
    // clamped to 0, so controls never move left or up of their design place.
    const int dx = std::max(0, (page->width() - group.width()) / 2 - group.left());
    const int dy = std::max(0, (page->height() - group.height()) / 2 - group.top());
    // Hidden controls are left out of the group's bounds but still move by the same offset, so
    // they stay aligned when they are shown.
    for (QWidget *child : children) {
        const QVariant design = child->property(kDesignRect);
        if (design.isValid())
            child->setGeometry(design.toRect().translated(dx, dy));
    }
}

// The count tab: the button row stays on top, the grid takes the rest of
// the page beside the two scroll buttons, the search bar sits below it.
void fmTRV518::layoutCountTab()
{
    QWidget *page = elapage[TabCount];
    const int w = page->width();
    const int h = page->height();
    const int gap = Px(60);
    const int side = Px(780);
    const int top = Px(930);
    const int barHeight = std::max(m_countBar->sizeHint().height(), Px(360));
    // Right of the button row when the page is wide enough, else under the grid.
    const int buttonsRight = cmdQryMatIO->geometry().right() + 2 * gap;
    // The search bar sits right of the button row only when the room from buttonsRight to one gap
    // before the page edge holds its preferred width; otherwise it goes under the review bar and
    // the grid gives up that bar's height plus a gap.
    const bool barOnTop = w - buttonsRight - gap >= m_countBar->sizeHint().width();
    // The grid takes the page width less the left gap, the scroll-button column and two gaps, but
    // never less than Px(3000), and never less than Px(1500) in height.
    const int gridWidth = std::max(Px(3000), w - 2 * gap - side - gap);
    const int reviewHeight = std::max(m_reviewBar->sizeHint().height(), Px(360));
    const int gridHeight =
        std::max(Px(1500), h - top - gap - reviewHeight - gap - (barOnTop ? 0 : barHeight + gap));
    fgEdit->setGeometry(gap, top, gridWidth, gridHeight);
    const int sideLeft = gap + gridWidth + gap;
    cmdUP->setGeometry(sideLeft, top, side, Px(645));
    // The down button's bottom edge lines up with the grid's bottom edge.
    cmdDown->setGeometry(sideLeft, top + gridHeight - Px(645), side, Px(645));
    m_reviewBar->setGeometry(gap, top + gridHeight + gap, w - 2 * gap, reviewHeight);
    if (barOnTop)
        m_countBar->setGeometry(buttonsRight, cmdQryMatIO->geometry().center().y() - barHeight / 2,
                                w - buttonsRight - gap, barHeight);
    else
        m_countBar->setGeometry(gap, top + gridHeight + gap + reviewHeight + gap, w - 2 * gap, barHeight);
    // The name column is fitted last because it takes whatever width the grid has just been given.
    FitCountColumns();
}

// A number column is never narrower than its longest number, so that no
// sign or digit is cut off at its left: every row after a load, the rows a
// change touched after an edit.
void fmTRV518::WidenNumberColumns(const QList<int> &rows)
{
    const FlexGridModel &grid = fgEdit->model();
    const QFontMetrics fm(fgEdit->font());
    bool widened = false;
    // Columns BBQty through SOQty in CountCol order, except Remark, and only those the grid
    // actually has.
    for (int c = CountCol::BBQty; c <= CountCol::SOQty && c < grid.cols(); ++c) {
        if (c == CountCol::Remark)
            continue;
        QString longest;
        const auto consider = [&](int r) {
            const QString t = grid.textMatrix(r, c);
            if (t.size() > longest.size())
                longest = t;
        };
        if (rows.isEmpty())
            for (int r = grid.fixedRows(); r < grid.rows(); ++r)
                consider(r);
        else
            for (int r : rows)
                consider(r);
        // The longest text is chosen by character count; one extra '0' and 8 pixels of padding are
        // added, so "-1234.5" is measured as "-1234.50". Columns are only ever widened here, never
        // narrowed.
        const int need = fm.horizontalAdvance(longest + u'0') + 8;
        if (Px(fgEdit->colWidth(c)) < need) {
            fgEdit->setColWidth(c, Twips(need));
            widened = true;
        }
    }
    // Other columns grew, so the name column must give up the same width.
    if (widened)
        FitCountColumns();
}

void fmTRV518::FitCountColumns()
{
    if (!fgEdit || fgEdit->cols() <= CountCol::MatName)
        return;
    // Room is kept for the vertical scroll bar, shown or not, so that the
    // columns fit the same way whatever the number of rows.
    const int frame = 2 * fgEdit->frameWidth() + fgEdit->verticalScrollBar()->sizeHint().width();
    int others = 0;
    for (int c = 0; c < fgEdit->cols(); ++c)
        if (c != CountCol::MatName && !fgEdit->colHidden(c))
            others += Px(fgEdit->colWidth(c));
    // Example: grid width 900, frame 20, other columns 600 gives room 900 − 20 − 600 − 2 = 278;
    // when that is below Px(1800) the name column takes Px(1800) and the grid scrolls sideways.
    const int room = fgEdit->width() - frame - others - 2;
    const int least = Px(1800);
    const int want = std::max(least, room);
    // The width is written only when it differs, so repeated resizes do not reset the column again
    // and again.
    if (Px(fgEdit->colWidth(CountCol::MatName)) != want)
        fgEdit->setColWidth(CountCol::MatName, Twips(want));
}

void fmTRV518::chkEnterRight_Click()
{
    // Any failure to store the setting is swallowed, so ticking the box never raises an error
    // message.
    try {
        SaveSetting(QStringLiteral("QM5"), ProgramId(), QStringLiteral("chkEnterRight"),
                    chkEnterRight->isChecked() ? QStringLiteral("Y") : QStringLiteral("N"));
    } catch (...) {
    }
}

void fmTRV518::FindMaterial(bool forward)
{
    try {
        // m_findText keeps the last non-empty search, so F3 with the box cleared repeats the
        // previous search.
        if (!txtFind->text().trimmed().isEmpty())
            m_findText = txtFind->text().trimmed();
        if (m_findText.isEmpty()) {
            txtFind->setFocus(Qt::OtherFocusReason);
            return;
        }
        // On a fixed row the search starts from the row just above the first data row; when the
        // view has its own row order, the shown rows are passed so the search follows the filtered
        // or sorted view.
        const int from = fgEdit->row() >= fgEdit->fixedRows() ? fgEdit->row() : fgEdit->fixedRows() - 1;
        const int row = FindCountRow(fgEdit->model(), m_findText, from, forward,
                                     fgEdit->hasRowOrder() ? fgEdit->shownRows() : QList<int>());
        if (row < 0) {
            DispElaMsg(elaMsg, QStringLiteral("找不到: ") + m_findText, 1);
            return;
        }
        // The current column is kept when it is a data column, else the cursor lands on the
        // counted-quantity column.
        const int col = fgEdit->col() >= fgEdit->fixedCols() ? fgEdit->col() : CountCol::SCQty;
        fgEdit->moveTo(row, col);
        elaMsg->setText(QStringLiteral("第 %1 列: ").arg(row) + fgEdit->textMatrix(row, CountCol::MatNo) + u' '
                        + fgEdit->textMatrix(row, CountCol::MatName));
    } catch (...) {
        ErrMsg(QStringLiteral("fmQM4471_FindMaterial"));
    }
}

void fmTRV518::fgEdit_KeyDown(int &keyCode, int shift)
{
    // Shift state 2 is Ctrl and 1 is Shift, compared for equality, so Ctrl+Shift+V matches neither
    // case.
    const bool paste = (keyCode == 'V' && shift == 2) || (keyCode == VbKey::Insert && shift == 1);
    const bool undo = keyCode == 'Z' && shift == 2;
    if (!paste && !undo)
        return;
    // The key code is cleared so the grid does not act on the key as well.
    keyCode = 0;
    if (paste)
        PasteCounts();
    else
        UndoLastChange();
}

void fmTRV518::PasteCounts()
{
    try {
        if (fgEdit->editable() == FlexEditable::None) {
            DispElaMsg(elaMsg, QStringLiteral("無法修改本欄位"));
            return;
        }
        const QClipboard *clip = QGuiApplication::clipboard();
        // From the current row down as the rows are shown (a filter or sort
        // of the view included).
        const PastePlan plan =
            PlanCountPaste(fgEdit->model(), fgEdit->shownRowsFrom(fgEdit->row()), clip ? clip->text() : QString());
        if (!plan.ok()) {
            QString text = plan.message;
            if (!plan.problems.isEmpty())
                text += QStringLiteral("\r\n\r\n") + plan.problems.join(QStringLiteral("\r\n"));
            MsgBox(text, MsgButtons::OK, MsgIcon::Exclamation);
            return;
        }
        // All pasted cells go in one model change and one undo group, so a single Ctrl+Z takes
        // back the whole paste.
        fgEdit->changeModel([&plan](FlexGridModel &grid) { ApplyCellChanges(grid, plan.changes); });
        RecordChanges(plan.changes);
        elaMsg->setText(QStringLiteral("已貼上 %1 個庫存數量 (Ctrl+Z 復原)").arg(plan.changes.size()));
    } catch (...) {
        ErrMsg(QStringLiteral("fmQM4471_PasteCounts"));
    }
}

void fmTRV518::UndoLastChange()
{
    try {
        if (m_undo.isEmpty()) {
            DispElaMsg(elaMsg, QStringLiteral("沒有可以復原的修改"), 1);
            return;
        }
        // The group is undone by applying it in reverse, its counted tallies are taken back, and
        // the journal gets the reversed changes so the draft matches the grid; the undo itself is
        // not recorded, so it cannot be redone.
        const CellChanges last = m_undo.takeLast();
        fgEdit->changeModel([&last](FlexGridModel &grid) { ApplyCellChanges(grid, last, true); });
        NoteCounted(last, -1);
        WidenNumberColumns(RowsOf(last));
        ReviewLater();
        JournalChanges(Reversed(last));
        if (!last.isEmpty())
            fgEdit->moveTo(last.first().row, last.first().col);
        elaMsg->setText(QStringLiteral("已復原 %1 格").arg(last.size()));
    } catch (...) {
        ErrMsg(QStringLiteral("fmQM4471_UndoLastChange"));
    }
}

// Every user change passes through here: it is kept for Ctrl+Z with at most kUndoDepth groups (the
// oldest dropped first), tallied as counted, widens its columns, schedules a review and is written
// to the draft. An empty group does nothing.
void fmTRV518::RecordChanges(const CellChanges &changes)
{
    if (changes.isEmpty())
        return;
    m_undo.append(changes);
    while (m_undo.size() > kUndoDepth)
        m_undo.removeFirst();
    NoteCounted(changes, 1);
    WidenNumberColumns(RowsOf(changes));
    ReviewLater();
    JournalChanges(changes);
}

void fmTRV518::JournalChanges(const CellChanges &changes)
{
    // Without an open draft nothing is written; a failed write is shown only when it carries a
    // message.
    if (!m_draft.isOpen())
        return;
    const DraftWrite w = m_draft.append(DraftChangesOf(fgEdit->model(), changes));
    if (!w.ok && !w.message.isEmpty())
        MsgBox(w.message, MsgButtons::OK, MsgIcon::Exclamation);
}

void fmTRV518::ResetEntry()
{
    // Clearing the undo list keeps Ctrl+Z from reaching into the previous count's changes.
    m_undo.clear();
    WidenNumberColumns({});
    FitCountColumns();
}

} // namespace trv

// --- The count's draft ------------------------------------------------------

namespace trv {
namespace {

QString DraftFolder()
{
    // The draft folder is DAT beside the program folder, with the path cleaned of "..".
    return QDir::cleanPath(ProgramFolder() + QStringLiteral("/../DAT"));
}

} // namespace

void fmTRV518::OpenDraft(const CountDraftKey &key, bool restoreWithoutAsking)
{
    try {
        // The previous count's journal is closed first, so changes of this count never reach its
        // draft.
        m_draft.close();
        const QString path = CountDraftPath(DraftFolder(), key);
        const CountDraft draft = ReadCountDraft(path, key);
        // Only a readable draft that holds changes is offered; declining deletes the draft file.
        if (draft.status == DraftStatus::Ok && draft.hasChanges()) {
            if (restoreWithoutAsking
                || MsgBox(CountDraftQuestion(draft), MsgButtons::YesNo, MsgIcon::Question) == MsgAnswer::Yes) {
                RestoreDraft(draft);
            } else {
                QString error;
                if (!RemoveCountDraft(path, &error))
                    MsgBox(error, MsgButtons::OK, MsgIcon::Exclamation);
            }
        }
        // One message at most: a draft that cannot be read usually cannot
        // be written either.
        const DraftWrite opened = m_draft.open(DraftFolder(), key);
        if (!opened.ok && !opened.message.isEmpty())
            MsgBox(opened.message, MsgButtons::OK, MsgIcon::Exclamation);
        else if (draft.status != DraftStatus::Missing && draft.status != DraftStatus::Ok)
            MsgBox(draft.message, MsgButtons::OK, MsgIcon::Exclamation);
        // The sync timer is created once and restarted on each open; every three seconds it writes
        // out pending journal entries.
        if (!m_draftSync) {
            m_draftSync = new QTimer(this);
            m_draftSync->setInterval(3000);
            connect(m_draftSync, &QTimer::timeout, this, [this] {
                if (m_draft.syncPending())
                    m_draft.sync();
            });
        }
        m_draftSync->start();
    } catch (...) {
        ErrMsg(QStringLiteral("fmQM4471_OpenDraft"));
    }
}

void fmTRV518::RestoreDraft(const CountDraft &draft)
{
    DraftRestore restored;
    // The restored cells go onto m_undo directly instead of through RecordChanges, so they are not
    // written to the journal a second time.
    fgEdit->changeModel([&](FlexGridModel &grid) { restored = RestoreCountDraft(grid, draft); });
    // The restore can be taken back as one step; the journal holds it already.
    if (!restored.cells.isEmpty())
        m_undo.append(restored.cells);
    NoteCounted(restored.cells, 1);
    WidenNumberColumns(RowsOf(restored.cells));
    ReviewLater();
    elaMsg->setText(QStringLiteral("已還原盤點草稿 %1 列").arg(restored.changedRows));
    if (!restored.goneMessage().isEmpty())
        MsgBox(restored.goneMessage(), MsgButtons::OK, MsgIcon::Exclamation);
}

void fmTRV518::DiscardDraft()
{
    QString error;
    if (!m_draft.isOpen()) {
        return;
    }
    if (!m_draft.discard(&error) && !error.isEmpty())
        MsgBox(error, MsgButtons::OK, MsgIcon::Exclamation);
}

void fmTRV518::OfferDraftAtStart()
{
    try {
        CountDraft newest;
        // The readable draft with changes and the latest last change is chosen; on equal times the
        // one found first stays, and the other drafts are left untouched.
        for (const QString &path : FindCountDrafts(DraftFolder())) {
            const CountDraft d = ReadCountDraft(path);
            if (d.status == DraftStatus::Ok && d.hasChanges()
                && (!newest.hasChanges() || d.lastChange > newest.lastChange))
                newest = d;
        }
        if (!newest.hasChanges())
            return;
        if (MsgBox(CountDraftQuestion(newest), MsgButtons::YesNo, MsgIcon::Question) != MsgAnswer::Yes) {
            QString error;
            if (!RemoveCountDraft(newest.path, &error))
                MsgBox(error, MsgButtons::OK, MsgIcon::Exclamation);
            return;
        }
        // The draft's dates are turned into stored form for the look-up and shown in display form
        // in the date boxes.
        const QString BB = StoredDate(newest.key.openingDate);
        const QString SC = StoredDate(newest.key.countDate);
        txtBBDate->setText(DBDateDisp(BB));
        txtSCDate->setText(DBDateDisp(SC));
        txtMatType->setText(newest.key.category);
        // A stored count was being corrected: reload it; else calculate.
        m_restoreNext = true;
        if (gConn && StoredCountExists(*gConn, BB, SC))
            ShowStoredCount(BB, SC);
        else
            RunCount(BB, SC);
        m_restoreNext = false;
    } catch (...) {
        m_restoreNext = false;
        ErrMsg(QStringLiteral("fmQM4471_OfferDraftAtStart"));
    }
}

} // namespace trv
