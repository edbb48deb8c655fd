#pragma once

#include "count/CountsImport.h"

#include <QByteArray>
#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class QLabel;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTableView;

namespace trv {

class FlexGridModel;
class ImportGroupModel;

// The preview of 匯入盤點: what a counts file would change in the count
// grid, before anything changes. Four lists (rows that will change with
// old and new texts, unknown materials, refused lines with their reasons,
// materials named on more than one line), the choice for those duplicates
// (加總 adds them up, 拒絕 takes none of their lines; either runs the
// preview again), and the buttons to apply or cancel. The window keeps
// the file's bytes and reads the grid it was given; it never writes to it.
class frmImportPreview final : public QDialog {
    Q_OBJECT
public:
    // The four lists, in the order of the window's tabs.
    enum Group { Changes = 0, Unknown = 1, Refused = 2, Duplicates = 3 };

    frmImportPreview(const QByteArray &bytes, const FlexGridModel &grid, const QString &fileName = QString(),
                     QWidget *parent = nullptr);
    ~frmImportPreview() override;

    // Shows the window modally (through the window seam) and returns the
    // preview to apply, or nothing when the user cancels. A file that is
    // no counts file is not shown: its message box comes instead, and
    // nothing is returned.
    std::optional<CountsImportPreview> PickPreview();

    // The window's logic, for its callers and tests.
    const CountsImportPreview &preview() const { return m_preview; }
    DuplicateRule duplicateRule() const { return m_rule; }
    // Reads the file again under the rule and refills the lists.
    void setDuplicateRule(DuplicateRule rule);
    // The cells of one list, a row per line, as the window shows them.
    QList<QStringList> groupRows(Group group) const;
    // The line over the lists: file, encoding, separator and the counts.
    QString summaryText() const;
    // True after the user chose to apply (until the next showing).
    bool applied() const { return m_applied; }

    QLabel *lblSummary = nullptr;
    QTabWidget *tabGroups = nullptr;
    QTableView *lvGroup[4] = {};
    QRadioButton *optSum = nullptr;
    QRadioButton *optRefuse = nullptr;
    QPushButton *cmdApply = nullptr;
    QPushButton *cmdCancel = nullptr;

    // The message box's caption for a refused file, and the window's title.
    static const QString kTitle;

private:
    void refresh();
    void apply();

    QByteArray m_bytes;
    const FlexGridModel &m_grid;
    QString m_fileName;
    DuplicateRule m_rule = DuplicateRule::Refuse;
    CountsImportPreview m_preview;
    ImportGroupModel *m_models[4] = {};
    bool m_applied = false;
};

// Shows the preview of a counts file's bytes against a count grid and
// returns what to apply (ApplyCountsImport), or nothing when the file is
// refused (after its message) or the user cancels.
std::optional<CountsImportPreview> ShowImportPreview(const QByteArray &bytes, const FlexGridModel &grid,
                                                     const QString &fileName = QString(), QWidget *parent = nullptr);

} // namespace trv
