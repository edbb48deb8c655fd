/*
 * Previews an import of count-file bytes into the count grid before anything changes. The
 * constructor keeps the bytes, the grid and the file name and builds four tabs, each showing an
 * ImportGroupModel. refresh runs PreviewCountsImport again under the current duplicate rule and
 * refills every model, tab caption and the summary, and decides whether "匯入" is enabled. The radio
 * buttons and setDuplicateRule keep the rule and the buttons in step. PickPreview runs the window
 * modally through WinSeam and returns the last preview only when "匯入" closed it; ShowImportPreview
 * wraps construction and PickPreview.
 */
#include "dialogs/frmImportPreview.h"

#include "base/UserSeam.h"
#include "dialogs/WindowSeam.h"
#include "gridmodel/FlexGridModel.h"

#include <QAbstractTableModel>
#include <QButtonGroup>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <utility>

namespace trv {

// One list of the preview as a table: captions and rows of texts.
class ImportGroupModel final : public QAbstractTableModel {
public:
    // The captions are fixed for the model's life; only the rows are replaced.
    ImportGroupModel(QStringList captions, QObject *parent)
        : QAbstractTableModel(parent), m_captions(std::move(captions))
    {
    }

    void setRows(QList<QStringList> rows)
    {
        // A full reset, so the attached view drops the old row count and sizes before showing the
        // new rows.
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
    }
    const QList<QStringList> &rows() const { return m_rows; }

    // A flat table: any valid parent has no children.
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    int columnCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : int(m_captions.size());
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        // The tooltip repeats the display text, so a clipped cell can be read in full on hover.
        if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
            return {};
        // value() gives empty text for a column past the end of a row's list, so short rows show
        // blank cells.
        return m_rows.at(index.row()).value(index.column());
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (role != Qt::DisplayRole)
            return {};
        if (orientation == Qt::Horizontal)
            return m_captions.value(section);
        // Row headers count from 1.
        return section + 1;
    }

private:
    QStringList m_captions;
    QList<QStringList> m_rows;
};

namespace {

const QString kArrow = QStringLiteral(" → ");

// A cell of the changes list: the old text alone when it stays, else old → new.
QString Change(const QString &from, const QString &to)
{
    // For example, "3" and "5" give "3 → 5", while "3" and "3" give just "3".
    return from == to ? from : from + kArrow + to;
}

QString LineNumbers(const QList<int> &lines)
{
    QStringList parts;
    for (int l : lines)
        parts << QString::number(l);
    return parts.join(QStringLiteral(", "));
}

// Any separator other than tab or semicolon, comma included, gets the comma caption.
QString SeparatorName(QChar sep)
{
    if (sep == u'\t')
        return QStringLiteral("定位字元 (Tab)");
    if (sep == u';')
        return QStringLiteral("分號 (;)");
    return QStringLiteral("逗號 (,)");
}

// The index g selects the caption, the model, the view and Group(g) together, so this order must
// follow the Group enumerators.
const char *const kTabCaptions[] = {"將變更", "不明物料", "拒絕的行", "重複物料"};

} // namespace

const QString frmImportPreview::kTitle = QStringLiteral("匯入盤點");

frmImportPreview::frmImportPreview(const QByteArray &bytes, const FlexGridModel &grid, const QString &fileName,
                                   QWidget *parent)
    : QDialog(parent), m_bytes(bytes), m_grid(grid), m_fileName(fileName)
{
    setObjectName(QStringLiteral("frmImportPreview"));
    setWindowTitle(kTitle);
    setModal(true);
    resize(900, 560);

    auto *layout = new QVBoxLayout(this);
    lblSummary = new QLabel(this);
    lblSummary->setObjectName(QStringLiteral("lblSummary"));
    lblSummary->setWordWrap(true);
    layout->addWidget(lblSummary);

    // Each caption list has as many entries as groupRows puts in that group's rows; for example,
    // the changes list has seven.
    const QList<QStringList> captions = {
        {QStringLiteral("列"), QStringLiteral("料號"), QStringLiteral("物料名稱"), QStringLiteral("檔案行號"),
         QStringLiteral("盤點數量"), QStringLiteral("訂貨"), QStringLiteral("備註")},
        {QStringLiteral("行號"), QStringLiteral("物料")},
        {QStringLiteral("行號"), QStringLiteral("原因")},
        {QStringLiteral("物料名稱"), QStringLiteral("檔案行號")},
    };
    tabGroups = new QTabWidget(this);
    tabGroups->setObjectName(QStringLiteral("tabGroups"));
    for (int g = 0; g < 4; ++g) {
        m_models[g] = new ImportGroupModel(captions.at(g), this);
        lvGroup[g] = new QTableView(tabGroups);
        lvGroup[g]->setObjectName(QStringLiteral("lvGroup%1").arg(g));
        lvGroup[g]->setModel(m_models[g]);
        lvGroup[g]->setSelectionBehavior(QAbstractItemView::SelectRows);
        lvGroup[g]->setEditTriggers(QAbstractItemView::NoEditTriggers);
        lvGroup[g]->horizontalHeader()->setStretchLastSection(true);
        lvGroup[g]->verticalHeader()->setDefaultSectionSize(22);
        tabGroups->addTab(lvGroup[g], QString::fromUtf8(kTabCaptions[g]));
    }
    layout->addWidget(tabGroups, 1);

    auto *bottom = new QHBoxLayout;
    auto *box = new QGroupBox(QStringLiteral("重複的物料"), this);
    auto *boxLayout = new QHBoxLayout(box);
    optSum = new QRadioButton(QStringLiteral("加總"), box);
    optSum->setObjectName(QStringLiteral("optSum"));
    optRefuse = new QRadioButton(QStringLiteral("拒絕"), box);
    optRefuse->setObjectName(QStringLiteral("optRefuse"));
    // Checked before the toggled connections exist, so this does not trigger a refresh.
    optRefuse->setChecked(true);
    auto *choice = new QButtonGroup(this);
    choice->addButton(optSum);
    choice->addButton(optRefuse);
    boxLayout->addWidget(optSum);
    boxLayout->addWidget(optRefuse);
    bottom->addWidget(box);
    bottom->addStretch(1);
    cmdApply = new QPushButton(QStringLiteral("匯入"), this);
    cmdApply->setObjectName(QStringLiteral("cmdApply"));
    // The default button, so Enter presses it; the cancel button is kept from taking that role.
    cmdApply->setDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("取消"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setAutoDefault(false);
    bottom->addWidget(cmdApply);
    bottom->addWidget(cmdCancel);
    layout->addLayout(bottom);

    // Switching buttons also emits toggled(false) on the other one. Only the button turning on
    // acts, so each switch causes one refresh.
    connect(optSum, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            setDuplicateRule(DuplicateRule::Sum);
    });
    connect(optRefuse, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            setDuplicateRule(DuplicateRule::Refuse);
    });
    connect(cmdApply, &QPushButton::clicked, this, &frmImportPreview::apply);
    // reject() leaves m_applied false, so PickPreview returns no preview.
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);

    // The first preview uses the starting rule.
    refresh();
}

frmImportPreview::~frmImportPreview() = default;

void frmImportPreview::setDuplicateRule(DuplicateRule rule)
{
    // The early return also ends the round trip: setChecked below emits toggled, which calls back
    // here with the same rule.
    if (rule == m_rule)
        return;
    m_rule = rule;
    // The buttons follow a rule set from outside.
    (rule == DuplicateRule::Sum ? optSum : optRefuse)->setChecked(true);
    refresh();
}

void frmImportPreview::refresh()
{
    CountsImportOptions options;
    options.duplicates = m_rule;
    // The whole file is previewed again under the new rule, and the old result is replaced.
    m_preview = PreviewCountsImport(m_bytes, m_grid, options);
    for (int g = 0; g < 4; ++g) {
        m_models[g]->setRows(groupRows(Group(g)));
        const int n = m_models[g]->rowCount();
        tabGroups->setTabText(g, QStringLiteral("%1 (%2)").arg(QString::fromUtf8(kTabCaptions[g])).arg(n));
        // resizeColumnsToContents measures every row, so lists of more than 2000 rows keep their
        // current widths.
        if (n <= 2000)
            lvGroup[g]->resizeColumnsToContents();
    }
    lblSummary->setText(summaryText());
    // apply() repeats this check, so "匯入" can only close the window on a successful preview with
    // at least one change.
    cmdApply->setEnabled(m_preview.ok() && !m_preview.changes.isEmpty());
    // The first list with something in it.
    for (int g = 0; g < 4; ++g) {
        // If every list is empty, the current tab stays as it was.
        if (m_models[g]->rowCount() > 0) {
            tabGroups->setCurrentIndex(g);
            break;
        }
    }
}

QList<QStringList> frmImportPreview::groupRows(Group group) const
{
    QList<QStringList> rows;
    const CountsImportPreview &p = m_preview;
    switch (group) {
    case Changes:
        rows.reserve(p.changes.size());
        for (const ImportChange &c : p.changes)
            rows << QStringList{QString::number(c.row), c.matNo, c.matName, LineNumbers(c.lines),
                                Change(c.oldCount, c.newCount), Change(c.oldOrder, c.newOrder),
                                Change(c.oldRemark, c.newRemark)};
        break;
    case Unknown:
        for (const ImportUnknown &u : p.unknown)
            rows << QStringList{QString::number(u.line), u.text};
        break;
    case Refused:
        for (const CountsProblem &r : p.refused)
            rows << QStringList{QString::number(r.line), r.reason};
        break;
    case Duplicates:
        for (const ImportDuplicate &d : p.duplicateLines)
            rows << QStringList{d.matName, LineNumbers(d.lines)};
        break;
    }
    return rows;
}

QString frmImportPreview::summaryText() const
{
    const CountsImportPreview &p = m_preview;
    QString text;
    // Only the file name is shown, without its folder.
    if (!m_fileName.isEmpty())
        text += QStringLiteral("檔案: ") + QFileInfo(m_fileName).fileName() + QStringLiteral("    ");
    // A failed preview shows only the file name and the fault text, with no counts.
    if (!p.ok())
        return text + p.fault;
    text += QStringLiteral("編碼: ") + p.encoding + QStringLiteral("    分隔: ") + SeparatorName(p.separator) + u'\n';
    text += QStringLiteral("物料 %1 行: 將變更 %2 項, 與盤點表相同 %3 項, 不明物料 %4 行, 拒絕 %5 行, 重複物料 %6 項 (%7)")
                .arg(p.materialLines)
                .arg(p.changes.size())
                .arg(p.unchanged)
                .arg(p.unknown.size())
                .arg(p.refused.size())
                .arg(p.duplicateLines.size())
                .arg(p.duplicates == DuplicateRule::Sum ? QStringLiteral("加總") : QStringLiteral("拒絕"));
    return text;
}

void frmImportPreview::apply()
{
    if (!m_preview.ok() || m_preview.changes.isEmpty())
        return;
    // Set before accept() so PickPreview sees it once runModal returns.
    m_applied = true;
    accept();
}

std::optional<CountsImportPreview> frmImportPreview::PickPreview()
{
    // Reset so that an earlier opening's apply does not count.
    m_applied = false;
    // A preview that failed is reported in a message box, and the window is never shown.
    if (!m_preview.ok()) {
        MsgBox(m_preview.fault, MsgButtons::OK, MsgIcon::Exclamation, kTitle);
        return std::nullopt;
    }
    WinSeam().runModal(*this);
    if (!m_applied)
        return std::nullopt;
    // The preview computed last, so it reflects the duplicate rule chosen when the window closed.
    return m_preview;
}

std::optional<CountsImportPreview> ShowImportPreview(const QByteArray &bytes, const FlexGridModel &grid,
                                                     const QString &fileName, QWidget *parent)
{
    // The window lives on the stack and is destroyed once PickPreview has returned its result.
    frmImportPreview window(bytes, grid, fileName, parent);
    return window.PickPreview();
}

} // namespace trv
