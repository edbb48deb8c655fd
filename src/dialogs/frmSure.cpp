/*
 * A modal yes/no window with a word-wrapped message, an optional grid of records, and a 確定 button
 * with an optional 取消 button. Callers fill the grid beforehand with AddLine, or pass a record
 * source, which PickRST lays out with one row per field and one column per record. SHOWMSG then
 * shows or hides the panels, places the buttons, chooses a tall or short height, runs the window
 * modally and returns m_answer. Only 確定 sets that answer to true; 取消 and the close box leave it
 * false.
 */
#include "dialogs/frmSure.h"

#include "dialogs/ElasticPanel.h"
#include "dialogs/FlexGrid.h"
#include "gridmodel/RecordSource.h"
#include "dialogs/Twips.h"
#include "base/UserSeam.h"
#include "dialogs/WindowSeam.h"
#include "base/AppError.h"
#include "log/ErrorLog.h"
#include "dialogs/Twips.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPushButton>

namespace trv {
namespace {

// All sizes and positions here are in twips; Px and PlaceTwips convert them to pixels.
constexpr int kFormWidth = 6195;
constexpr int kTallHeight = 5910;
constexpr int kShortHeight = 4200;
// The window's heights include its title bar and borders; its controls are
// laid out in the client area below them.
constexpr int kNonClientHeight = 510;
constexpr int kBarHeight = 795;
constexpr int kButtonTop = 90;
constexpr int kButtonWidth = 1875;
constexpr int kButtonHeight = 615;

// ADO's error for an operation on a closed result.
constexpr qint32 kClosedResult = 3704;

QFont ButtonFont()
{
    QFont f(QStringLiteral("新細明體"));
    f.setPointSizeF(14.25);
    f.setBold(true);
    return f;
}

ElasticPanel *Panel(QWidget *parent, const char *name)
{
    auto *p = new ElasticPanel(parent);
    p->setObjectName(QLatin1String(name));
    return p;
}

} // namespace

frmSure::frmSure(QWidget *parent) : QDialog(parent)
{
    try {
        setObjectName(QStringLiteral("frmSure"));
        setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                       | Qt::MSWindowsFixedSizeDialogHint);
        setModal(true);

        vsElastic2 = Panel(this, "vsElastic2");
        ela1 = Panel(vsElastic2, "ela1");
        elaMsg = Panel(ela1, "elaMsg");
        elaMsg->setWordWrap(true);
        elaMsg->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        elaList = Panel(vsElastic2, "elaList");
        fgList = new FlexGrid(elaList);
        fgList->setObjectName(QStringLiteral("fgList"));
        elaSure = Panel(this, "elaSure");
        cmdOK = new QPushButton(QStringLiteral("確定"), elaSure);
        cmdOK->setObjectName(QStringLiteral("cmdOK"));
        cmdCancel = new QPushButton(QStringLiteral("取消"), elaSure);
        cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
        for (QPushButton *b : {cmdOK, cmdCancel}) {
            b->setFont(ButtonFont());
            b->setAutoDefault(false);
        }

        // The list panel sits over the lower part of the message panel, from twip 2940 down.
        PlaceTwips(ela1, 90, 90, 6015, 4425);
        PlaceTwips(elaMsg, 60, 135, 5850, 4080);
        PlaceTwips(elaList, 90, 2940, 6015, 1590);
        PlaceTwips(fgList, 120, 90, 5790, 1410);
        PlaceTwips(cmdOK, 1320, kButtonTop, kButtonWidth, kButtonHeight);
        PlaceTwips(cmdCancel, 4080, kButtonTop, kButtonWidth, kButtonHeight);
        setFormHeight(kTallHeight);

        connect(cmdOK, &QPushButton::clicked, this, [this] {
            m_answer = true;
            hide();
        });
        connect(cmdCancel, &QPushButton::clicked, this, [this] {
            m_answer = false;
            hide();
        });

        // A fresh window: no message, an empty list, the list panel hidden.
        elaMsg->setText(QString());
        fgList->setRows(0);
        fgList->setCols(0);
        elaList->hide();
    } catch (...) {
        // Any failure while building the window is logged, and the window stays as far as it got.
        ErrMsg(QStringLiteral("frmSure_Form_Load"));
    }
}

void frmSure::setFormHeight(int twips)
{
    m_formHeight = twips;
    // Example: the tall height of 5910 leaves a client area of 5400. The panels then take 4605 and
    // the button bar sits at 4605. The short height of 4200 puts the bar at 2895.
    const int client = twips - kNonClientHeight;
    setFixedSize(Px(kFormWidth), Px(client));
    PlaceTwips(vsElastic2, 0, 0, kFormWidth, client - kBarHeight);
    PlaceTwips(elaSure, 0, client - kBarHeight, kFormWidth, kBarHeight);
}

bool frmSure::SHOWMSG(const QString &pvMsg, const QString &pvTitle, const QString &pvReturn,
                      RecordSource *pRST, const QString &pvButtonOKTitle,
                      const QString &pvButtonCancelTitle, bool pbShortSize)
{
    try {
        // Lets pending events run before the window is filled and shown.
        QCoreApplication::processEvents();
        elaMsg->setText(pvMsg);
        if (pRST)
            PickRST(*pRST);
        // The list shows only when it has rows and more than one column. PickRST leaves 0 rows and
        // 1 column when there are no records, so an empty result hides the list.
        elaList->setVisible(fgList->rows() >= 1 && fgList->cols() != 1);
        // A blank or whitespace-only message hides the message panel.
        ela1->setVisible(!pvMsg.trimmed().isEmpty());

        cmdOK->setText(pvButtonOKTitle);
        cmdCancel->setText(pvButtonCancelTitle);
        setWindowTitle(pvTitle);

        // "N" in any case means 確定 only, centred at (6195 − 1875) / 2 = 2160.
        if (pvReturn.compare(QLatin1String("N"), Qt::CaseInsensitive) == 0) {
            cmdCancel->hide();
            PlaceTwips(cmdOK, (kFormWidth - kButtonWidth) / 2, kButtonTop, kButtonWidth, kButtonHeight);
        } else {
            // Three equal gaps: before, between and after the buttons.
            const int gap = (kFormWidth - kButtonWidth - kButtonWidth) / 3;
            PlaceTwips(cmdOK, gap, kButtonTop, kButtonWidth, kButtonHeight);
            PlaceTwips(cmdCancel, 2 * gap + kButtonWidth, kButtonTop, kButtonWidth, kButtonHeight);
            cmdCancel->show();
        }
        cmdOK->show();

        // The short height applies only when asked for and the list has no rows.
        setFormHeight(fgList->rows() == 0 && pbShortSize ? kShortHeight : kTallHeight);
        CenterForm(this);
        // The answer starts as false, so any way of closing other than 確定 returns false.
        m_answer = false;
        WinSeam().runModal(*this);
        return m_answer;
    } catch (...) {
        ErrMsg(QStringLiteral("frmSure_ShowMsg"));
        return false;
    }
}

void frmSure::AddLine(const QString &pvLine)
{
    try {
        // One cell per tab plus one. "a\tb\tc", for example, gives 3. The column count is reset on
        // every call, so the last line added decides it.
        const int cells = static_cast<int>(pvLine.count(u'\t')) + 1;
        fgList->setCols(cells);
        fgList->setColSeparator(QStringLiteral("\t"));
        fgList->addItem(pvLine);
        fgList->autoSize(0, cells - 1);
    } catch (...) {
        ErrMsg(QStringLiteral("frmSure_AddLine"));
    }
}

bool frmSure::PickRST(RecordSource &pRST)
{
    try {
        // A closed source throws, and the handler below logs the error and returns false with the
        // grid untouched.
        if (!pRST.isOpen())
            throw AppError(kClosedResult, QStringLiteral("Operation is not allowed when the object is closed."));
        const int fields = pRST.fieldCount();
        QStringList names;
        for (int f = 0; f < fields; ++f)
            names << pRST.fieldName(f);
        QList<QStringList> records;
        // Every record is read before the grid changes. Afterwards the source is left at its end.
        for (; !pRST.atEnd(); pRST.moveNext()) {
            QStringList values;
            values.reserve(fields);
            for (int f = 0; f < fields; ++f)
                values << FieldText(pRST.value(f));
            records << values;
        }

        fgList->setRedraw(false);
        fgList->setRows(0);
        fgList->setCols(1);
        if (!records.isEmpty()) {
            // The grid is transposed: field names go down the fixed first column, and each record
            // fills a column. For example, 2 fields and 3 records give 2 rows and 4 columns.
            fgList->setCols(1 + static_cast<int>(records.size()));
            fgList->setRows(fields);
            fgList->setFixedCols(1);
            for (int f = 0; f < fields; ++f) {
                fgList->setTextMatrix(f, 0, names.at(f));
                for (int k = 0; k < records.size(); ++k)
                    fgList->setTextMatrix(f, k + 1, records.at(k).at(f));
            }
            fgList->autoSize(0, fgList->cols() - 1);
        }
        fgList->setRedraw(true);
        return true;
    } catch (...) {
        // Redraw is switched back on along the failure path too, so the grid does not stay frozen.
        fgList->setRedraw(true);
        ErrMsg(QStringLiteral("frmSure_PickRST"));
        return false;
    }
}

void frmSure::closeEvent(QCloseEvent *event)
{
    // The close box counts as a cancel.
    m_answer = false;
    QDialog::closeEvent(event);
}

void frmSure::keyPressEvent(QKeyEvent *event)
{
    // The window has no cancel button: Esc does nothing.
    if (event->key() == Qt::Key_Escape) {
        // Accepting the key here keeps QDialog's default Escape handling from rejecting the
        // window.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace trv
