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

} // namespace trv::test
