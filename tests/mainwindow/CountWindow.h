#pragma once

#include <QStringList>
#include <memory>

namespace trv {
class fmTRV518;
}

namespace trv::test {

class StoreDb;

// What a count window test starts from (in a program folder of the test's
// own): the settings file read, the store database shared and emptied, a
// tester signed in on today's business date, and the commit's printing and
// daily file left out.
void StartCountWindowTest(const StoreDb &db);

// Messages less the commit's question about rows not counted
// ("尚有 N 項未盤點，確定寫入?"), which the seam answers yes.
QStringList WithoutUncountedQuestion(const QStringList &messages);

// The count window loaded and shown, as the program opens it.
std::unique_ptr<fmTRV518> OpenCountWindow();

} // namespace trv::test
