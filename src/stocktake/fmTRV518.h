#pragma once

#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace trv {

class ElasticPanel;
class FlexGrid;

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
    FlexGrid *fgEdit = nullptr;

    // Tab indexes.
    enum Tab { TabSetup = 0, TabModify = 1, TabCount = 2, TabOrder = 3 };

public slots:
    void cmdExit_Click();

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

    bool m_loaded = false;
    int m_currentTab = 0;
};

} // namespace trv
