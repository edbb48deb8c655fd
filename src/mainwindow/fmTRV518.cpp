/*
 * Main window of the stock-count program: a header band, a four-page tab and a status bar, all
 * placed in twips and stretched by resizeEvent. ensureLoaded runs Form_Load once, which fills the
 * header and status and then calls InitForm to load settings, propose the count period and lay out
 * the count grid. cmdEXEC_Click checks the dates and RunCount fills fgEdit from the database and
 * opens the count tab; edits go through the BeforeEdit, ValidateEdit and AfterEdit handlers, which
 * refuse calculated columns, recalculate and record changes. cmdAddNew_Click saves the count with
 * SaveMATRPT and then calls the two assignable commit hooks. Most handlers catch every exception
 * and report it with ErrMsg under a fixed name.
 */
#include "mainwindow/fmTRV518.h"

#include "config/Globals.h"
#include "dailyfile/RewriteDailyFile.h"
#include "previews/StockPrints.h"
#include "previews/SummaryPrint.h"
#include "reports/StockReportRows.h"
#include "suite/Params.h"
#include "suite/Rights.h"
#include "config/SettingsStore.h"
#include "db/Connection.h"
#include "db/Literals.h"
#include "db/SharedRoutines.h"
#include "db/ActivityLog.h"
#include "dialogs/CaptionButton.h"
#include "dialogs/ElasticPanel.h"
#include "dialogs/FlexGrid.h"
#include "dialogs/Twips.h"
#include "base/UserSeam.h"
#include "dialogs/frmNumKey.h"
#include "base/AppError.h"
#include "log/ErrorLog.h"
#include "base/NumberForm.h"
#include "count/StockCommit.h"
#include "count/StockCount.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDate>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>

namespace trv {

// Called after a successful commit; cmdAddNew_Click checks it before calling, so an empty function
// skips printing.
std::function<void(fmTRV518 &)> gCommitPrintCountSheet = [](fmTRV518 &form) { form.cmdPrint_Click(); };
std::function<void(fmTRV518 &, const QString &)> gCommitRewriteDailyFile = [](fmTRV518 &form, const QString &countDate) {
    // Reports progress in the status panel and pumps events between steps; when the rewrite fails
    // the user is asked to press 確認寫入 again for that day.
    const bool written = RewriteDailyFile(
        countDate, [&form](const QString &text) { form.DispElaMsg(form.elaMsg, text); },
        [](qint64) { QApplication::processEvents(); });
    if (!written)
        MsgBox(DailyFileNotRewritten(countDate) + QStringLiteral("\r\n")
                   + QStringLiteral("排除原因後，請再按一次「確認寫入」重寫這一天的盤點與DD檔。"),
               MsgButtons::OK, MsgIcon::Exclamation);
};

namespace {

const QColor kHeadText(64, 0, 64);
const QColor kGreyButton(192, 192, 192);
const QColor kGreyBox(224, 224, 224);
const QColor kLightYellow(255, 255, 128);

QFont Font(const QString &family, double points, bool bold = false)
{
    QFont f(family);
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

void SetBackground(QWidget *w, const QColor &c)
{
    // Window, Base and Button are all set so the colour shows on labels, edit boxes and buttons
    // alike.
    QPalette p = w->palette();
    p.setColor(QPalette::Window, c);
    p.setColor(QPalette::Base, c);
    p.setColor(QPalette::Button, c);
    w->setPalette(p);
    // Without auto-fill a plain widget would not paint its Window colour.
    w->setAutoFillBackground(true);
}

void SetTextColor(QWidget *w, const QColor &c)
{
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, c);
    p.setColor(QPalette::Text, c);
    w->setPalette(p);
}

QLabel *MakeLabel(QWidget *parent, const QString &text, int l, int t, int w, int h,
                  const QFont &font, Qt::Alignment align, bool border = false)
{
    auto *label = new QLabel(text, parent);
    PlaceTwips(label, l, t, w, h);
    label->setFont(font);
    // Vertical centring is always added to the given horizontal alignment.
    label->setAlignment(align | Qt::AlignVCenter);
    if (border)
        label->setFrameShape(QFrame::Box);
    return label;
}

QPushButton *MakeButton(QWidget *parent, const QString &name, const QString &text, int l, int t, int w, int h,
                        const QFont &font)
{
    auto *b = new CaptionButton(text, parent);
    b->setObjectName(name);
    PlaceTwips(b, l, t, w, h);
    b->setFont(font);
    return b;
}

QLineEdit *MakeDateBox(QWidget *parent, const QString &name, int l, int t, int w, int h, const QColor &bg)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(name);
    PlaceTwips(e, l, t, w, h);
    e->setFont(Font(QStringLiteral("新細明體"), 14.25));
    e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    SetBackground(e, bg);
    return e;
}

// The captions only: the header row is centred by its fixed alignment, and
// the cells keep the general alignment (texts left, numbers right).
const QString kCountCaptions = QStringLiteral(
    "期初日期|料號|物料名稱|期初庫存|購入|轉入|轉出|損耗|銷售量|庫存量|檢查 備註|盤盈虧|訂貨");
// Twip widths in caption order, one per caption, applied by InitForm.
const int kCountWidths[kCountCols] = {1100, 1100, 1800, 1100, 900, 900, 900, 850, 950, 1000, 1200, 900, 900};

QString VersionText()
{
    return QString::number(VersionMajor()) + u'.' + QString::number(VersionMinor()) + u'.'
        + QString::number(VersionRevision());
}

} // namespace

// Only widgets are built here; texts from settings and the database wait for ensureLoaded.
fmTRV518::fmTRV518(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("fmTRV518"));
    setWindowTitle(QStringLiteral("fmTRV518"));
    setFont(Font(QStringLiteral("細明體"), 11.25));
    // The design size in twips; resizeEvent stretches the bands from here.
    resize(TwipSize(11775, 8040));
    buildHeader();
    buildTabs();
    buildStatusBar();
}

void fmTRV518::buildHeader()
{
    elaHead = new QWidget(this);
    elaHead->setObjectName(QStringLiteral("elaHead"));
    PlaceTwips(elaHead, 0, 0, 11775, 495);
    const QFont roman = Font(QStringLiteral("Times New Roman"), 15.75);
    lblHead[0] = MakeLabel(elaHead, QStringLiteral("TRV518"), 90, 120, 1980, 330, roman, Qt::AlignHCenter);
    lblHead[1] = MakeLabel(elaHead, kAppTitle, 2715, 90, 6120, 405, Font(QStringLiteral("細明體"), 18),
                           Qt::AlignHCenter);
    lblHead[2] = MakeLabel(elaHead, QString(), 8715, 120, 2970, 330, roman, Qt::AlignHCenter);
    SetTextColor(lblHead[0], kHeadText);
    SetTextColor(lblHead[1], kHeadText);
}

void fmTRV518::buildStatusBar()
{
    elaSBar = new QWidget(this);
    elaSBar->setObjectName(QStringLiteral("elaSBar"));
    PlaceTwips(elaSBar, 0, 7485, 11775, 555);
    lblMode = MakeLabel(elaSBar, QString(), 135, 105, 1425, 360, Font(QStringLiteral("細明體"), 12),
                        Qt::AlignHCenter, true);
    elaMsg = new ElasticPanel(elaSBar);
    elaMsg->setObjectName(QStringLiteral("elaMsg"));
    PlaceTwips(elaMsg, 1650, 105, 7050, 360);
    connect(elaMsg, &ElasticPanel::clicked, this, [this] {
        try {
            elaMsg->setText(QString());
        } catch (...) {
        }
    });
    lblStatus = MakeLabel(elaSBar, QString(), 8775, 195, 1590, 330, font(), Qt::AlignLeft);
    QFont underlined = lblStatus->font();
    underlined.setUnderline(true);
    lblStatus->setFont(underlined);
    cmdExit = MakeButton(elaSBar, QStringLiteral("cmdExit"), QStringLiteral("&Z結束"), 10455, 60, 1185, 450,
                         Font(QStringLiteral("細明體"), 12));
    SetBackground(cmdExit, kGreyButton);
    connect(cmdExit, &QPushButton::clicked, this, &fmTRV518::cmdExit_Click);
}

void fmTRV518::buildTabs()
{
    tabPage = new QTabWidget(this);
    tabPage->setObjectName(QStringLiteral("tabPage"));
    // A starting size only; resizeEvent replaces it on the first resize.
    PlaceTwips(tabPage, 30, 570, 11685, 7065 - 570 - 60);
    const QStringList captions = {QStringLiteral("設定"), QStringLiteral("盤點記錄修改"),
                                  QStringLiteral("庫存盤點表"), QStringLiteral("訂貨")};
    for (int i = 0; i < 4; ++i) {
        // Pages are created without a parent; addTab reparents them to the tab widget.
        elapage[i] = new QWidget;
        elapage[i]->setObjectName(QStringLiteral("elapage%1").arg(i));
        tabPage->addTab(elapage[i], captions[i]);
    }

    // Page 0 "設定".
    QWidget *p0 = elapage[TabSetup];
    const QFont ming14 = Font(QStringLiteral("新細明體"), 14.25);
    const QColor lilac(190, 192, 254);
    Labels[0] = MakeLabel(p0, QStringLiteral("期初日期(起):"), 1470, 465, 2280, 375, ming14, Qt::AlignRight, true);
    SetBackground(Labels[0], lilac);
    txtBBDate = MakeDateBox(p0, QStringLiteral("txtBBDate"), 3750, 465, 1740, 375, QColor(192, 255, 255));
    Labels[1] = MakeLabel(p0, QStringLiteral("盤點日期(迄):"), 1470, 1065, 2325, 375, ming14, Qt::AlignRight, true);
    SetBackground(Labels[1], lilac);
    txtSCDate = MakeDateBox(p0, QStringLiteral("txtSCDate"), 3750, 1065, 1740, 375, QColor(128, 255, 255));
    Label2 = MakeLabel(p0, QStringLiteral(" (期末日期)"), 5580, 1095, 1515, 315, Font(QStringLiteral("細明體"), 12),
                       Qt::AlignLeft);
    SetBackground(Label2, lilac);
    Labels[3] = MakeLabel(p0, QStringLiteral("指定類別:"), 2130, 1650, 1485, 405, ming14, Qt::AlignRight, true);
    txtMatType = MakeDateBox(p0, QStringLiteral("txtMatType"), 3750, 1650, 1740, 405, QColor(128, 255, 255));
    txtMatType->setFont(ming14);
    const QFont ming12 = Font(QStringLiteral("細明體"), 12);
    cmdEXEC = MakeButton(p0, QStringLiteral("cmdEXEC"), QStringLiteral("執行庫存盤點  (進銷存計算)"), 6555, 2670,
                         2040, 1065, ming12);
    cmdPrintRptA = MakeButton(p0, QStringLiteral("cmdPrintRptA"), QStringLiteral("期間進銷存彙總表(A)"), 540, 4410,
                              2025, 720, font());
    cmdUpdate = MakeButton(p0, QStringLiteral("cmdUpdate"), QStringLiteral("盤點記錄查詢"), 540, 5340, 2010, 765,
                           ming12);
    // A hidden two-column grid that cmdPrintRptA_Click hands to PrintPeriodSummary.
    fgCheckDate = new FlexGrid(p0);
    fgCheckDate->setObjectName(QStringLiteral("fgCheckDate"));
    fgCheckDate->setFixedRows(0);
    fgCheckDate->setFixedCols(0);
    fgCheckDate->setCols(2);
    fgCheckDate->setVisible(false);
    for (QPushButton *b : {cmdEXEC, cmdPrintRptA, cmdUpdate})
        SetBackground(b, kGreyButton);

    // Page 2 "庫存盤點表".
    QWidget *p2 = elapage[TabCount];
    chkSkipIdleMat = new QCheckBox(QStringLiteral("不列印銷售/庫存都是0的項目"), p2);
    chkSkipIdleMat->setObjectName(QStringLiteral("chkSkipIdleMat"));
    PlaceTwips(chkSkipIdleMat, 285, 150, 3945, 315);
    lblDate = MakeLabel(p2, QString(), 330, 600, 4710, 285, font(), Qt::AlignLeft);
    SetTextColor(lblDate, QColor(0, 0, 255));
    cmdAddNew = MakeButton(p2, QStringLiteral("cmdAddNew"), QStringLiteral("確認寫入"), 4830, 180, 1110, 645, ming12);
    cmdPrint = MakeButton(p2, QStringLiteral("cmdPrint"), QStringLiteral("列印"), 5970, 180, 780, 645, ming12);
    chkTM88 = new QCheckBox(QStringLiteral("TM88列印"), p2);
    chkTM88->setObjectName(QStringLiteral("chkTM88"));
    PlaceTwips(chkTM88, 6810, 270, 885, 585);
    // Hidden at start; its state is still loaded and saved through the settings.
    chkTM88->setVisible(false);
    cmdDelMatRPT = MakeButton(p2, QStringLiteral("cmdDelMatRPT"), QStringLiteral("清除"), 7650, 180, 780, 645, ming12);
    cmdDelMatRPT->setVisible(false);
    cmdPrintOrder = MakeButton(p2, QStringLiteral("cmdPrintOrder"), QStringLiteral("訂貨單"), 8430, 180, 780, 645, ming12);
    cmdSaveFGEdit = MakeButton(p2, QStringLiteral("cmdSaveFGEdit"), QStringLiteral("存文字檔"), 9210, 180, 780, 645, ming12);
    cmdQrySales = MakeButton(p2, QStringLiteral("cmdQrySales"), QStringLiteral("查詢配送"), 9990, 180, 780, 645, ming12);
    cmdQryMatIO = MakeButton(p2, QStringLiteral("cmdQryMatIO"), QStringLiteral("查詢入庫"), 10770, 180, 780, 645, ming12);
    cmdUP = MakeButton(p2, QStringLiteral("cmdUP"), QStringLiteral("上移"), 10740, 930, 780, 645, ming12);
    cmdDown = MakeButton(p2, QStringLiteral("cmdDown"), QStringLiteral("下移"), 10740, 5880, 780, 645, ming12);
    fgEdit = new FlexGrid(p2);
    fgEdit->setObjectName(QStringLiteral("fgEdit"));
    PlaceTwips(fgEdit, 60, 930, 10620, 5490);

    // currentChanged passes only the new index; tabPage_Switch keeps the old one in m_currentTab.
    connect(tabPage, &QTabWidget::currentChanged, this, &fmTRV518::tabPage_Switch);
    connect(cmdEXEC, &QPushButton::clicked, this, &fmTRV518::cmdEXEC_Click);
    connect(cmdAddNew, &QPushButton::clicked, this, &fmTRV518::cmdAddNew_Click);
    connect(cmdPrint, &QPushButton::clicked, this, &fmTRV518::cmdPrint_Click);
    connect(cmdPrintRptA, &QPushButton::clicked, this, &fmTRV518::cmdPrintRptA_Click);
    connect(cmdPrintOrder, &QPushButton::clicked, this, &fmTRV518::cmdPrintOrder_Click);
    connect(cmdUP, &QPushButton::clicked, this, &fmTRV518::cmdUP_Click);
    connect(cmdDown, &QPushButton::clicked, this, &fmTRV518::cmdDown_Click);
    connect(chkSkipIdleMat, &QCheckBox::clicked, this, &fmTRV518::chkSkipIdleMat_Click);
    connect(chkTM88, &QCheckBox::clicked, this, &fmTRV518::chkTM88_Click);
    connect(fgEdit, &FlexGrid::click, this, &fmTRV518::fgEdit_Click);
    connect(fgEdit, &FlexGrid::keyPress, this, &fmTRV518::fgEdit_KeyPress);
    connect(fgEdit, &FlexGrid::beforeEdit, this, &fmTRV518::fgEdit_BeforeEdit);
    connect(fgEdit, &FlexGrid::validateEdit, this, &fmTRV518::fgEdit_ValidateEdit);
    connect(fgEdit, &FlexGrid::afterEdit, this, &fmTRV518::fgEdit_AfterEdit);
    connectStoredCounts();
    buildCountEntry();
}

void fmTRV518::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The bands stretch with the window; the status bar keeps to the bottom.
    const int w = width();
    const int h = height();
    // Recomputed on every resize; Px converts the design twips to pixels.
    elaHead->setGeometry(0, 0, w, Px(495));
    elaSBar->setGeometry(0, h - Px(555), w, Px(555));
    // The tab fills the space between the header and the status bar with a 30-twip margin.
    tabPage->setGeometry(Px(30), Px(570), w - Px(90), h - Px(570) - Px(555) - Px(30));
    // The head's date stays right, the title centred; in the status bar the
    // exit button and the user keep to the right and the message panel
    // takes the width between.
    lblHead[2]->move(w - Px(11775 - 8715), lblHead[2]->y());
    lblHead[1]->move((w - lblHead[1]->width()) / 2, lblHead[1]->y());
    cmdExit->move(w - Px(11775 - 10455), cmdExit->y());
    lblStatus->move(cmdExit->x() - Px(10455 - 8775), lblStatus->y());
    // The message panel keeps at least 3000 twips even when the window is narrower than that.
    elaMsg->resize(std::max(Px(3000), lblStatus->x() - Px(75) - elaMsg->x()), elaMsg->height());
}

void fmTRV518::ensureLoaded()
{
    if (m_loaded)
        return;
    // Set before Form_Load so a second call, or a failure inside it, never loads twice.
    m_loaded = true;
    Form_Load();
}

void fmTRV518::Form_Load()
{
    try {
        const QString exe = ProgramFolder() + u'/' + ProgramId();
        // The file-date tooltip is set only when the program file is found.
        if (IsFile(exe))
            lblHead[0]->setToolTip(QStringLiteral("檔案日期:")
                                   + QFileInfo(exe).lastModified().toString(QStringLiteral("yyyy/MM/dd HH:mm:ss")));
        lblHead[1]->setToolTip(QStringLiteral("V") + VersionText());
        lblHead[2]->setText(DBDateDisp(QDate::currentDate()));
        lblStatus->setText(gUserID);
        // No connection gives an empty tooltip instead of a failure.
        lblStatus->setToolTip(gConn ? gConn->dataSource() : QString());
        lblMode->setText(QString());
        elaMsg->setText(QStringLiteral("V.") + VersionText());
        // Lets the header paint before InitForm's database reads.
        QApplication::processEvents();
    } catch (...) {
        ErrMsg(QStringLiteral("Form_Load"));
        // A failure here skips InitForm, leaving the tabs and grid unprepared.
        return;
    }
    InitForm();
}

void fmTRV518::InitForm()
{
    try {
        QString shift;
        // The parameter is upper-cased and defaults to "N" when absent; it is passed to the count
        // calculation and the sales recalculation.
        fvShiftMatRpt = getParamValue(QStringLiteral("ShiftMatRpt"), shift) ? shift.toUpper() : QStringLiteral("N");
        // Only "Y" checks a box; chkSkipIdleMat saves an empty text when off and chkTM88 saves
        // "N", and both read back unchecked.
        chkSkipIdleMat->setChecked(GetSetting(QStringLiteral("QM5"), ProgramId(), QStringLiteral("chkSkipIdleMat"))
                                   == QLatin1String("Y"));
        chkTM88->setChecked(GetSetting(QStringLiteral("QM5"), ProgramId(), QStringLiteral("chkTM88"))
                            == QLatin1String("Y"));
        chkEnterRight->setChecked(GetSetting(QStringLiteral("QM5"), ProgramId(), QStringLiteral("chkEnterRight"))
                                  == QLatin1String("Y"));
        tabPage->setCurrentIndex(TabSetup);
        // The other pages stay closed until a count has been run; OpenCountTab reopens the count
        // page.
        for (int t : {TabModify, TabCount, TabOrder})
            tabPage->setTabEnabled(t, false);
        // Replaces the bare date Form_Load put in the header with a labelled one.
        lblHead[2]->setText(QStringLiteral("營業日:") + DBDateDisp(QDate::currentDate()));
        ProposeDates();
        // The keys follow the page from the dates to the buttons; the
        // calculation of the proposed period is one key away.
        setTabOrder(txtBBDate, txtSCDate);
        setTabOrder(txtSCDate, txtMatType);
        setTabOrder(txtMatType, cmdEXEC);
        setTabOrder(cmdEXEC, cmdPrintRptA);
        setTabOrder(cmdPrintRptA, cmdUpdate);
        cmdEXEC->setFocus(Qt::OtherFocusReason);

        // The count grid: the header row, three fixed columns, the captions.
        fgEdit->setRows(1);
        fgEdit->setFixedRows(1);
        fgEdit->setCols(kCountCols);
        fgEdit->setFixedCols(3);
        fgEdit->setFormatString(kCountCaptions);
        for (int c = 0; c < kCountCols; ++c) {
            fgEdit->setFixedAlignment(c, Qt::AlignCenter);
            fgEdit->setColWidth(c, kCountWidths[c]);
        }
        // Column 0, the opening date, is kept in the data but not shown.
        fgEdit->setColHidden(0, true);
        FitCountColumns();
    } catch (...) {
        ErrMsg(QStringLiteral("InitForm"));
    }
}

// Proposes the period of the next count: up to yesterday, from the day after
// the last committed count when that count is still stored.
void fmTRV518::ProposeDates()
{
    // Both boxes start at yesterday; a missing SCDate parameter leaves them so.
    const QString yesterday = DBDateDisp(QDate::currentDate().addDays(-1));
    txtBBDate->setText(yesterday);
    txtSCDate->setText(yesterday);
    QString last;
    if (!getParamValue(QStringLiteral("SCDate"), last))
        return;
    if (IsDate(last)) {
        // The last count was yesterday: both boxes stay at yesterday and the opening box keeps its
        // colour.
        if (DBDateSave(txtBBDate->text()) == last)
            return;
        if (!gConn)
            throw AppError(ErrNo::ObjectRequired, QStringLiteral("Object required"));
        Recordset rs = gConn->execute(QStringLiteral("SELECT distinct BBDate, SCDate ") + QStringLiteral(" From MATRPT ")
                                      + QStringLiteral(" Where SCDate = ") + QuotDate(last)
                                      + QStringLiteral("   And StoreID = ") + QuotStr(kStoreCode));
        QString opening;
        // Only the first row is read; no stored row for that date leaves the opening date empty,
        // which cmdEXEC_Click treats as a first run.
        if (!rs.eof()) {
            if (const auto d = ToDate(rs.value(QStringLiteral("SCDate"))))
                opening = DBDateDisp(d->date().addDays(1));
        }
        rs.close();
        txtBBDate->setText(opening);
    } else {
        txtBBDate->clear();
    }
    // Reached when the opening date came from the stored count or was cleared for a non-date
    // parameter.
    SetBackground(txtBBDate, kGreyBox);
}

void fmTRV518::tabPage_Switch(int newTab)
{
    const int oldTab = m_currentTab;
    m_currentTab = newTab;
    try {
        elaMsg->setText(QString());
        if (newTab == TabCount) {
            // Buttons on a page that is not shown are not visible; the
            // rights hide them explicitly.
            const bool mayAdd = !cmdAddNew->isHidden();
            fgEdit->setEditable(mayAdd ? FlexEditable::KbdMouse : FlexEditable::None);
            fgEdit->setBackColor(mayAdd ? kLightYellow : kGreyBox);
            txtSCDate->setEnabled(mayAdd);
            layoutCountTab();
        }
        // Going back from the count to the setup page closes the count page again, so a new
        // calculation is needed to return.
        if (newTab == TabSetup && oldTab == TabCount)
            tabPage->setTabEnabled(TabCount, false);
    } catch (...) {
        ErrMsg(QStringLiteral("fmQM4471_tabPage_Switch"));
    }
}

// Makes the count tab available and current; its switch applies the rights.
void fmTRV518::OpenCountTab()
{
    tabPage->setTabEnabled(TabCount, true);
    // setCurrentIndex emits no signal when the page is already current, so the switch is then
    // called directly to apply the rights and layout.
    if (tabPage->currentIndex() == TabCount)
        tabPage_Switch(TabCount);
    else
        tabPage->setCurrentIndex(TabCount);
    // The keys go straight into the count.
    fgEdit->setFocus(Qt::OtherFocusReason);
}

void fmTRV518::DispElaMsg(ElasticPanel *panel, const QString &message, int beeps)
{
    try {
        panel->setText(message);
        // The panel floods full, then clears after 0.2 seconds, giving a short flash; the beeps
        // sound between.
        panel->setFloodPercent(100);
        QApplication::processEvents();
        for (int i = 0; i < beeps; ++i)
            Beep();
        Delay(0.2);
        panel->setFloodPercent(0);
    } catch (...) {
        ErrMsg(QStringLiteral("DispElaMsg"));
    }
}

frmNumKey &fmTRV518::numKey()
{
    // Created on first use and parented to the window, so it lives as long as the window.
    if (!m_numKey)
        m_numKey = new frmNumKey(this);
    return *m_numKey;
}

void fmTRV518::cmdEXEC_Click()
{
    try {
        QString BB = DBDateSave(txtBBDate->text());
        const QString SC = DBDateSave(txtSCDate->text());
        if (SC.isEmpty()) {
            MsgBox(QStringLiteral("請指定檢查日期"), MsgButtons::OK, MsgIcon::Exclamation);
        } else {
            // An empty opening date means a first run: the count date also becomes the opening
            // date, and the user is told so.
            if (BB.isEmpty()) {
                BB = SC;
                MsgBox(QStringLiteral("第一次執行本作業") + QStringLiteral("\r\n") + QStringLiteral("系統指定期初日期:")
                           + DBDateDisp(SC),
                       MsgButtons::OK, MsgIcon::Exclamation);
            }
            // Both dates are compared as text in their storage form.
            if (BB > SC) {
                MsgBox(QStringLiteral("指定期初日期") + QStringLiteral("\r\n") + QStringLiteral("大於盤點日期")
                           + QStringLiteral("\r\n") + QStringLiteral("無法作業!"),
                       MsgButtons::OK, MsgIcon::Exclamation);
            } else {
                RunCount(BB, SC);
            }
        }
    } catch (...) {
        ErrMsg(QStringLiteral("fmQM4471_cmdEXEC_Click"));
    }
    // RunCount hides the button and may throw, so it is shown again after every attempt.
    cmdEXEC->show();
}

// The calculation proper, from the wait message on; errors go to the caller.
void fmTRV518::RunCount(const QString &BB, const QString &SC)
{
    DispElaMsg(elaMsg, QStringLiteral("計算當期用料, 請稍等..."));
    cmdEXEC->hide();
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // The destructor restores the wait cursor on every exit, including the early return and a
    // thrown error.
    struct CursorBack {
        ~CursorBack() { QGuiApplication::restoreOverrideCursor(); }
    } cursorBack;
    QApplication::processEvents();
    if (!gConn)
        throw AppError(ErrNo::ObjectRequired, QStringLiteral("Object required"));

    const std::vector<Material> materials = LoadMaterials(*gConn, txtMatType->text());
    if (materials.empty()) {
        MsgBox(QStringLiteral("沒有設定物料主檔(MATLIST)") + QStringLiteral("\r\n") + QStringLiteral("無法作業!"),
               MsgButtons::OK, MsgIcon::Exclamation);
        return;
    }
    // The grid is cut back to its header row before loading.
    fgEdit->setRows(fgEdit->fixedRows());
    CountRows rows;
    const CountPeriod period{BB, SC, txtMatType->text(), fvShiftMatRpt};
    fgEdit->changeModel([&](FlexGridModel &grid) {
        try {
            // When the calculation fails, the rows built so far are still added to the grid before
            // the error goes on to cmdEXEC_Click.
            BuildCountRows(*gConn, materials, period, rows);
        } catch (...) {
            // The rows made before the failure stay in the grid.
            AddCountRows(grid, rows);
            throw;
        }
        AddCountRows(grid, rows);
        // Sales quantities are filled in only after every material row exists.
        CalcSaleQty(grid, *gConn, BB, SC, fvShiftMatRpt);
    });

    fgEdit->setEditable(FlexEditable::KbdMouse);
    ResetEntry();
    OpenCountTab();
    const QString periodText = QStringLiteral("出入庫計算期間:") + BB + u'-' + SC;
    lblDate->setText(periodText);
    DispElaMsg(elaMsg, periodText);
    cmdDelMatRPT->hide();
    StartReview(false);
    // Opens the draft kept under this period's key, restoring it when m_restoreNext asks for that.
    OpenDraft(CountDraftKeyOf(period), m_restoreNext);
}

void fmTRV518::cmdAddNew_Click()
{
    try {
        const QString SC = DBDateSave(txtSCDate->text());
        // Compares the display texts of the two boxes.
        if (txtSCDate->text() < txtBBDate->text()) {
            DispElaMsg(elaMsg, QStringLiteral("本次庫存結算日期應該比上次結算日大?"));
        } else if (SC.isEmpty()) {
            DispElaMsg(elaMsg, QStringLiteral("請輸入本次庫存結算日期"));
        } else if (fgEdit->rows() <= fgEdit->fixedRows()) {
            DispElaMsg(elaMsg, QStringLiteral("沒有資料.."));
        } else {
            // The user may stop here; the button is not yet disabled, so nothing needs undoing.
            if (!ConfirmUncounted())
                return;
            // Disabled to block a second commit while saving; it is re-enabled after the try in
            // every case.
            cmdAddNew->setEnabled(false);
            QApplication::processEvents();
            if (!gConn)
                throw AppError(ErrNo::ObjectRequired, QStringLiteral("Object required"));
            const int firstRow = fgEdit->fixedRows();
            // Moves the current row to the row being saved, done 1 being the first data row; user
            // input is left queued so clicks cannot re-enter the save.
            const auto followInserts = [this, firstRow](qint64 done) {
                fgEdit->setRow(firstRow + int(done) - 1);
                QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            };
            // The rows, the last count date and the activity row land together.
            const CountCommitNote note{ProgramId(), std::nullopt};
            // Only a successful save clears the entry state and the draft and runs the two hooks.
            if (SaveMATRPT(fgEdit->model(), SC, txtMatType->text(), *gConn, SaveMode::Batched, followInserts, &note)) {
                ResetEntry();
                DiscardDraft();
                if (gCommitPrintCountSheet)
                    gCommitPrintCountSheet(*this);
                // The daily file is rewritten only for a count date before gOPDate, compared as
                // text.
                if (SC < gOPDate && gCommitRewriteDailyFile)
                    gCommitRewriteDailyFile(*this, SC);
            }
        }
    } catch (...) {
        ErrMsg(QStringLiteral("fmQM4471_cmdAddNew_Click"));
    }
    cmdAddNew->setEnabled(true);
}

StockReportRequest fmTRV518::ReportRequest()
{
    StockReportRequest req;
    req.storeCode = kStoreCode;
    req.matType = txtMatType->text();
    req.skipIdleMat = chkSkipIdleMat->isChecked();
    req.tm88 = chkTM88->isChecked();
    return req;
}

void fmTRV518::cmdPrint_Click()
{
    // The receipt form or the full sheet, by the TM88 box; the routine
    // reports its own failures.
    if (PrintCountSheet(ReportRequest(), txtSCDate->text(), txtBBDate->text(), this) == ReportOutcome::NoDate)
        DispElaMsg(elaMsg, QStringLiteral("請輸入本次庫存結算日期"));
}

void fmTRV518::cmdPrintRptA_Click()
{
    PrintPeriodSummary(txtBBDate->text(), txtSCDate->text(), *fgCheckDate, this,
                       [this](const QString &m) { DispElaMsg(elaMsg, m); });
}

void fmTRV518::cmdPrintOrder_Click()
{
    if (PrintOrderForm(ReportRequest(), txtSCDate->text(), this) == ReportOutcome::NoDate)
        DispElaMsg(elaMsg, QStringLiteral("請輸入本次庫存結算日期"));
}

void fmTRV518::cmdUP_Click()
{
    try {
        fgEdit->setTopRow(fgEdit->topRow() - 1);
    } catch (...) {
        ErrMsg(QStringLiteral("fmQM4471_cmdUP_Click"));
    }
}

void fmTRV518::cmdDown_Click()
{
    try {
        fgEdit->setTopRow(fgEdit->topRow() + 1);
    } catch (...) {
        ErrMsg(QStringLiteral("fmQM4471_cmdDown_Click"));
    }
}

void fmTRV518::chkSkipIdleMat_Click()
{
    try {
        // Off saves an empty text here while chkTM88 saves "N"; InitForm reads both as unchecked.
        SaveSetting(QStringLiteral("QM5"), ProgramId(), QStringLiteral("chkSkipIdleMat"),
                    chkSkipIdleMat->isChecked() ? QStringLiteral("Y") : QString());
    } catch (...) {
    }
}

void fmTRV518::chkTM88_Click()
{
    try {
        SaveSetting(QStringLiteral("QM5"), ProgramId(), QStringLiteral("chkTM88"),
                    chkTM88->isChecked() ? QStringLiteral("Y") : QStringLiteral("N"));
    } catch (...) {
        ErrMsg(QStringLiteral("fmQM4471_chkTM88_Click"));
    }
}

// A click on a stock cell opens the keypad for the counted quantity.
void fmTRV518::fgEdit_Click()
{
    try {
        // A click on the 盤盈虧 caption sorts by the size of the difference;
        // another click gives back the grid's order.
        if (fgEdit->mouseRow() == 0 && fgEdit->mouseCol() == CountCol::AdjustQty) {
            ToggleSortByDifference();
            return;
        }
        const int row = fgEdit->row();
        // Both the current column and the clicked column must be the counted quantity, and the row
        // a data row.
        if (fgEdit->col() != CountCol::SCQty || row < 1 || row > fgEdit->rows() - 1
            || fgEdit->mouseCol() != CountCol::SCQty)
            return;
        QString entry;
        // Cancelling the keypad leaves the cell unchanged.
        if (!numKey().ShowInput2(entry, QStringLiteral("輸入庫存數量")))
            return;
        // Holds the old text and the entry normalised through ReadNum and PlainNum; it is applied
        // to the grid, then recorded.
        const CellChanges change{
            {row, CountCol::SCQty, fgEdit->textMatrix(row, CountCol::SCQty), PlainNum(ReadNum(entry))}};
        fgEdit->changeModel([&change](FlexGridModel &grid) { ApplyCellChanges(grid, change); });
        RecordChanges(change);
    } catch (...) {
        ErrMsg(QStringLiteral("fmQM4471_fgEdit_Click"));
    }
}

// Enter moves down to the next row, or on as Tab does when the box says so.
void fmTRV518::fgEdit_KeyPress(int &keyAscii)
{
    try {
        if (keyAscii == VbKey::Return) {
            const Qt::Key next = chkEnterRight->isChecked() ? Qt::Key_Tab : Qt::Key_Down;
            // Posted rather than sent, so the move happens after the current key is done; Tab
            // moves to the next column.
            QCoreApplication::postEvent(fgEdit, new QKeyEvent(QEvent::KeyPress, next, Qt::NoModifier));
        }
    } catch (...) {
    }
}

namespace {
bool RefusedColumn(int col)
{
    // The movement columns from InQty to SaleQty and the difference column are filled by
    // calculation, never by typing.
    return (col >= CountCol::InQty && col <= CountCol::SaleQty) || col == CountCol::AdjustQty;
}

bool NumberColumn(int col)
{
    // Empty text passes here; only a non-empty non-number is refused.
    return (col >= CountCol::BBQty && col <= CountCol::ScrapQty) || col == CountCol::SCQty;
}
} // namespace

void fmTRV518::fgEdit_BeforeEdit(int, int col, bool &cancel)
{
    try {
        if (RefusedColumn(col)) {
            elaMsg->setText(QStringLiteral("無法修改本欄位"));
            cancel = true;
        } else {
            elaMsg->setText(QString());
        }
    } catch (...) {
        ErrMsg(QStringLiteral("fmQM4471_fgEdit_BeforeEdit"));
        cancel = true;
    }
}

void fmTRV518::fgEdit_ValidateEdit(int row, int col, bool &cancel)
{
    try {
        const QString text = fgEdit->editText().trimmed();
        if (NumberColumn(col) && !text.isEmpty() && !IsNumeric(text)) {
            DispElaMsg(elaMsg, QStringLiteral("請輸入正確數字.."));
            cancel = true;
        }
    } catch (...) {
        ErrMsg(QStringLiteral("fmQM4471_fgEdit_ValidateEdit"));
        cancel = true;
    }
    // The old text is kept only for an accepted edit, since AfterEdit sees only the new value.
    if (!cancel)
        m_editBefore = fgEdit->textMatrix(row, col);
}

void fmTRV518::fgEdit_AfterEdit(int row, int col)
{
    try {
        // Changing an opening or movement quantity recomputes SCQty; changing SCQty recomputes the
        // difference.
        if (col >= CountCol::BBQty && col <= CountCol::ScrapQty)
            fgEdit->changeModel([row](FlexGridModel &grid) { CalcSCQty(grid, row); });
        else if (col == CountCol::SCQty)
            fgEdit->changeModel([row](FlexGridModel &grid) { CalcAdjustQty(grid, row); });
        const QString after = fgEdit->textMatrix(row, col);
        if (after != m_editBefore) {
            RecordChanges({{row, col, m_editBefore, after}});
        } else if (col == CountCol::SCQty) {
            // Keying in the book quantity itself is a count too.
            NoteCounted({{row, col, m_editBefore, after}}, 1);
            ReviewLater();
        }
    } catch (...) {
        ErrMsg(QStringLiteral("fmQM4471_fgEdit_AfterEdit"));
    }
}

void fmTRV518::cmdExit_Click()
{
    elaMsg->setText(QString());
    if (MsgBox(QStringLiteral("確定要離開嗎?"), MsgButtons::YesNo, MsgIcon::Information) == MsgAnswer::Yes)
        EndProgram(0);
}

void fmTRV518::closeEvent(QCloseEvent *event)
{
    elaMsg->setText(QString());
    // With exit enabled the close asks through cmdExit_Click and is ignored here; EndProgram ends
    // the program on a yes.
    if (cmdExit->isEnabled()) {
        cmdExit_Click();
        event->ignore();
        return;
    }
    // With exit disabled the window closes without asking.
    event->accept();
}

} // namespace trv
