#pragma once

#include <QDialog>

class QPushButton;

namespace trv {

class ElasticPanel;
class FlexGrid;
class RecordSource;

// The program's confirmation window: a message, an optional list of data
// under it, and one or two buttons whose captions the caller chooses. It
// answers yes for the first button and no for the second or the close box.
// The list keeps its rows between showings; a caller that wants a fresh list
// uses a new window.
class frmSure final : public QDialog {
    Q_OBJECT
public:
    explicit frmSure(QWidget *parent = nullptr);

    // Shows the window modally. pvReturn "N" (either case) shows the first
    // button only; pRST, when given, fills the list first (see PickRST);
    // pbShortSize gives the short window when the list is empty.
    bool SHOWMSG(const QString &pvMsg, const QString &pvTitle = QString(),
                 const QString &pvReturn = QString(), RecordSource *pRST = nullptr,
                 const QString &pvButtonOKTitle = QStringLiteral("確定"),
                 const QString &pvButtonCancelTitle = QStringLiteral("取消"), bool pbShortSize = false);

    // Appends a row of tab-separated cells; the list takes as many columns
    // as the line has cells, all fitted to their contents.
    void AddLine(const QString &pvLine);

    // Fills the list transposed: one row per field, the field names in a
    // fixed first column, then one column per record read to the end.
    bool PickRST(RecordSource &pRST);

    // The answer of the last showing.
    bool answer() const { return m_answer; }
    // The window's height in twips at the last showing (4200 or 5910), title
    // bar included.
    int formHeight() const { return m_formHeight; }

    ElasticPanel *vsElastic2 = nullptr;
    ElasticPanel *ela1 = nullptr;
    ElasticPanel *elaMsg = nullptr;
    ElasticPanel *elaList = nullptr;
    FlexGrid *fgList = nullptr;
    ElasticPanel *elaSure = nullptr;
    QPushButton *cmdOK = nullptr;
    QPushButton *cmdCancel = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void setFormHeight(int twips);

    bool m_answer = false;
    int m_formHeight = 5910;
};

} // namespace trv
