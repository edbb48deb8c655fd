/*
 * Builds the program's main window in code and loads its first state. The constructor lays out the
 * header band, a four-page tab area and the status bar at twip positions through PlaceTwips.
 * Nothing is read until ensureLoaded: it runs Form_Load once, which fills the header and status
 * texts and then calls InitForm to restore the saved check boxes, default the dates and set up the
 * count grid. After that, resizeEvent keeps the bands stretched to the window, tab switches clear
 * the message panel, and closing the window goes through the same confirmation as the exit button.
 */
#include "stocktake/fmTRV518.h"

#include "config/Globals.h"
#include "config/Rights.h"
#include "config/SettingsStore.h"
#include "db/Connection.h"
#include "db/Literals.h"
#include "dialogs/CaptionButton.h"
#include "dialogs/ElasticPanel.h"
#include "dialogs/FlexGrid.h"
#include "dialogs/Twips.h"
#include "dialogs/UserSeam.h"
#include "log/ErrorLog.h"
#include "db/SharedRoutines.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDate>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>

namespace trv {
namespace {

// kHeadText colours only the first two header labels; kGreyButton is the background given to the
// buttons of the setup page and to cmdExit.
const QColor kHeadText(64, 0, 64);
const QColor kGreyButton(192, 192, 192);

// Point sizes are fractional (11.25, 14.25, 15.75), so they go through setPointSizeF rather than
// an integer size.
QFont Font(const QString &family, double points, bool bold = false)
{
    QFont f(family);
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

// Window, Base and Button are all set so that the one helper colours labels, line edits and
// buttons alike; without autoFillBackground a label would keep showing its parent's background
// instead of the Window colour.
void SetBackground(QWidget *w, const QColor &c)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Window, c);
    p.setColor(QPalette::Base, c);
    p.setColor(QPalette::Button, c);
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

// WindowText colours label text and Text colours text inside edit boxes, so the helper works for
// both kinds of widget.
void SetTextColor(QWidget *w, const QColor &c)
{
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, c);
    p.setColor(QPalette::Text, c);
    w->setPalette(p);
}

// Vertical centring is always added to the alignment the caller passes, so callers give only the
// horizontal part; border draws a box frame around the label.
QLabel *MakeLabel(QWidget *parent, const QString &text, int l, int t, int w, int h,
                  const QFont &font, Qt::Alignment align, bool border = false)
{
    auto *label = new QLabel(text, parent);
    PlaceTwips(label, l, t, w, h);
    label->setFont(font);
    label->setAlignment(align | Qt::AlignVCenter);
    if (border)
        label->setFrameShape(QFrame::Box);
    return label;
}

// The button is created as a CaptionButton but handed back as a QPushButton, which is all the
// window's fields and connections need.
QPushButton *MakeButton(QWidget *parent, const QString &name, const QString &text, int l, int t, int w, int h,
                        const QFont &font)
{
    auto *b = new CaptionButton(text, parent);
    b->setObjectName(name);
    PlaceTwips(b, l, t, w, h);
    b->setFont(font);
    return b;
}

// Also used for txtMatType, which is a type filter rather than a date: the helper only gives a
// right-aligned, coloured box with the 14.25-point font.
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

// Must match the number of '|'-separated captions in kCountCaptions and the entries of
// kCountWidths, because InitForm indexes kCountWidths up to this count.
const int kCountCols = 13;
const QString kCountCaptions = QStringLiteral(
    "^期初日期|^料號|^物料名稱|^期初庫存|^購入|^轉入|^轉出|^損耗|^銷售量|^庫存量|^檢查 備註|^盤盈虧|^訂貨");
// One width per grid column, in the same order as the captions; the first belongs to column 0,
// which InitForm hides.
const int kCountWidths[kCountCols] = {1100, 1100, 1800, 1100, 900, 900, 900, 850, 950, 1000, 1200, 900, 900};

// Joins the three version parts with dots, for example major 1, minor 2, revision 30 gives
// "1.2.30".
QString VersionText()
{
    return QString::number(VersionMajor()) + u'.' + QString::number(VersionMinor()) + u'.'
        + QString::number(VersionRevision());
}

} // namespace

// Only builds widgets; reading settings and data waits for ensureLoaded, so the window can be
// created before its rights are checked.
fmTRV518::fmTRV518(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("fmTRV518"));
    setWindowTitle(QStringLiteral("fmTRV518"));
    setFont(Font(QStringLiteral("細明體"), 11.25));
    // 11775 by 8040 twips matches the header width and the bottom edge of the status bar (7485 +
    // 555).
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
    // The right-hand header label starts empty and gets the date in Form_Load and again, with a
    // prefix, in InitForm.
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
    // The status bar's top (7485) plus its height (555) equals the form's initial height, so it
    // starts flush with the bottom.
    PlaceTwips(elaSBar, 0, 7485, 11775, 555);
    lblMode = MakeLabel(elaSBar, QString(), 135, 105, 1425, 360, Font(QStringLiteral("細明體"), 12),
                        Qt::AlignHCenter, true);
    elaMsg = new ElasticPanel(elaSBar);
    elaMsg->setObjectName(QStringLiteral("elaMsg"));
    PlaceTwips(elaMsg, 1650, 105, 7050, 360);
    // Clicking the message panel clears it; any exception is swallowed so a click never raises an
    // error box.
    connect(elaMsg, &ElasticPanel::clicked, this, [this] {
        try {
            elaMsg->setText(QString());
        } catch (...) {
        }
    });
    // Shows the user ID, underlined, with the data source as its tooltip once Form_Load runs.
    lblStatus = MakeLabel(elaSBar, QString(), 8775, 195, 1590, 330, font(), Qt::AlignLeft);
    QFont underlined = lblStatus->font();
    underlined.setUnderline(true);
    lblStatus->setFont(underlined);
    // The '&' before Z gives the button its Alt+Z mnemonic.
    cmdExit = MakeButton(elaSBar, QStringLiteral("cmdExit"), QStringLiteral("&Z結束"), 10455, 60, 1185, 450,
                         Font(QStringLiteral("細明體"), 12));
    SetBackground(cmdExit, kGreyButton);
    connect(cmdExit, &QPushButton::clicked, this, &fmTRV518::cmdExit_Click);
}

void fmTRV518::buildTabs()
{
    tabPage = new QTabWidget(this);
    tabPage->setObjectName(QStringLiteral("tabPage"));
    // The height is 7065 - 570 - 60 = 6435 twips; resizeEvent replaces this geometry once the
    // window is resized.
    PlaceTwips(tabPage, 30, 570, 11685, 7065 - 570 - 60);
    const QStringList captions = {QStringLiteral("設定"), QStringLiteral("盤點記錄修改"),
                                  QStringLiteral("庫存盤點表"), QStringLiteral("訂貨")};
    for (int i = 0; i < 4; ++i) {
        // Pages are created without a parent; addTab hands each one to the tab widget. Only pages
        // 0 and 2 receive controls here.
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
    // The TM88 check box and the clear button are built but hidden; InitForm still restores the
    // check box's saved state.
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

    // Connected only after every page is added, so the currentChanged that QTabWidget emits when
    // the first page goes in does not reach tabPage_Switch; m_currentTab already starts at 0 to
    // match.
    connect(tabPage, &QTabWidget::currentChanged, this, &fmTRV518::tabPage_Switch);
}

// Geometry is rebuilt from the window size each time: the header takes the top 495 twips, the
// status bar the bottom 555, and the tab area what is left after its 570 top offset, the status
// bar and a 30 gap, with 30 margins at the sides.
void fmTRV518::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The bands stretch with the window; the status bar keeps to the bottom.
    const int w = width();
    const int h = height();
    elaHead->setGeometry(0, 0, w, Px(495));
    elaSBar->setGeometry(0, h - Px(555), w, Px(555));
    tabPage->setGeometry(Px(30), Px(570), w - Px(90), h - Px(570) - Px(555) - Px(30));
}

void fmTRV518::ensureLoaded()
{
    if (m_loaded)
        return;
    // The flag is set before Form_Load runs, so a call that arrives while it is still running
    // (processEvents inside it) does not start the load a second time.
    m_loaded = true;
    Form_Load();
}

void fmTRV518::Form_Load()
{
    try {
        // The tooltip with the file's modification time is shown only when a file named after the
        // program exists in the program folder.
        const QString exe = ProgramFolder() + u'/' + ProgramId();
        if (IsFile(exe))
            lblHead[0]->setToolTip(QStringLiteral("檔案日期:")
                                   + QFileInfo(exe).lastModified().toString(QStringLiteral("yyyy/MM/dd HH:mm:ss")));
        lblHead[1]->setToolTip(QStringLiteral("V") + VersionText());
        lblHead[2]->setText(DBDateDisp(QDate::currentDate()));
        lblStatus->setText(gUserID);
        lblStatus->setToolTip(gConn ? gConn->dataSource() : QString());
        lblMode->setText(QString());
        elaMsg->setText(QStringLiteral("V.") + VersionText());
        // Lets the header and status texts paint before InitForm's slower work; a failure above
        // skips InitForm entirely.
        QApplication::processEvents();
    } catch (...) {
        ErrMsg(QStringLiteral("Form_Load"));
        return;
    }
    InitForm();
}

void fmTRV518::InitForm()
{
    try {
        // Saved settings count as checked only when exactly "Y"; a missing or other value leaves
        // the box unchecked.
        chkSkipIdleMat->setChecked(GetSetting(QStringLiteral("QM5"), ProgramId(), QStringLiteral("chkSkipIdleMat"))
                                   == QLatin1String("Y"));
        chkTM88->setChecked(GetSetting(QStringLiteral("QM5"), ProgramId(), QStringLiteral("chkTM88"))
                            == QLatin1String("Y"));
        // The setup page is selected before the other three are disabled, so a disabled tab is
        // never the current one.
        tabPage->setCurrentIndex(TabSetup);
        for (int t : {TabModify, TabCount, TabOrder})
            tabPage->setTabEnabled(t, false);
        lblHead[2]->setText(QStringLiteral("營業日:") + DBDateDisp(QDate::currentDate()));
        // Both date boxes default to the day before today, in the DBDateDisp form.
        const QString yesterday = DBDateDisp(QDate::currentDate().addDays(-1));
        txtBBDate->setText(yesterday);
        txtSCDate->setText(yesterday);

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
        fgEdit->setColHidden(0, true);
    } catch (...) {
        ErrMsg(QStringLiteral("InitForm"));
    }
}

void fmTRV518::tabPage_Switch(int newTab)
{
    // currentChanged gives only the new index, so the previous tab is kept in m_currentTab; going
    // from the count page back to setup disables the count page again.
    const int oldTab = m_currentTab;
    m_currentTab = newTab;
    try {
        elaMsg->setText(QString());
        if (newTab == TabSetup && oldTab == TabCount)
            tabPage->setTabEnabled(TabCount, false);
    } catch (...) {
        ErrMsg(QStringLiteral("fmQM4471_tabPage_Switch"));
    }
}

// The fill goes to 100% and processEvents makes it visible before the beeps (two by default) and
// the short Delay; the fill is then cleared but the message text stays.
void fmTRV518::DispElaMsg(ElasticPanel *panel, const QString &message, int beeps)
{
    try {
        panel->setText(message);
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

void fmTRV518::cmdExit_Click()
{
    elaMsg->setText(QString());
    // Only a Yes answer ends the program; No leaves everything as it was.
    if (MsgBox(QStringLiteral("確定要離開嗎?"), MsgButtons::YesNo, MsgIcon::Information) == MsgAnswer::Yes)
        EndProgram(0);
}

void fmTRV518::closeEvent(QCloseEvent *event)
{
    elaMsg->setText(QString());
    // While the exit button is enabled, closing the window asks the same question as the button
    // and the close event itself is ignored, since a Yes ends the program through EndProgram; when
    // the button is disabled the window closes without asking.
    if (cmdExit->isEnabled()) {
        cmdExit_Click();
        event->ignore();
        return;
    }
    event->accept();
}

} // namespace trv
