#include "CountWindow.h"

#include "StoreDb.h"
#include "config/Globals.h"
#include "config/IniFile.h"
#include "db/Literals.h"
#include "mainwindow/fmTRV518.h"
#include "suite/Params.h"

#include <QDate>

namespace trv::test {

void StartCountWindowTest(const StoreDb &db)
{
    InitGlobal();
    db.share();
    db.clear();
    gUserID = QStringLiteral("tester");
    gOPDate = StoredDate(QDate::currentDate());
    gCommitPrintCountSheet = nullptr;
    gCommitRewriteDailyFile = nullptr;
}

std::unique_ptr<fmTRV518> OpenCountWindow()
{
    auto form = std::make_unique<fmTRV518>();
    form->ensureLoaded();
    form->show();
    return form;
}


QStringList WithoutUncountedQuestion(const QStringList &messages)
{
    QStringList out;
    for (const QString &m : messages)
        if (!(m.startsWith(QStringLiteral("尚有 ")) && m.endsWith(QStringLiteral(" 項未盤點，確定寫入?"))))
            out << m;
    return out;
}

} // namespace trv::test
