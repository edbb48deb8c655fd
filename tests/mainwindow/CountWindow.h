#pragma once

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

// The count window loaded and shown, as the program opens it.
std::unique_ptr<fmTRV518> OpenCountWindow();

} // namespace trv::test
