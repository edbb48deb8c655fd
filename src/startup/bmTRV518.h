#pragma once

#include <QString>

namespace trv {

class fmTRV518;

// The main window, held for the life of the program.
inline fmTRV518 *gMainForm = nullptr;

// Creates the application object, runs Main and the event loop.
int RunProgram(int argc, char *argv[]);

// The start-up routine: refuses a second instance, reads the settings,
// connects, loads the parameters, creates the main window, checks the
// user's rights and shows the window. Returns true when the window is shown.
bool Main();

// Opens the shared connection (InitGCNT). When it is refused the user is
// told as the outcome says (a box, or the confirmation window when the
// network is down) and the program ends. True when connected.
bool StartConnection(const QString &apid = QString(), int timeout = 0);

// Loads Qt's own Traditional Chinese texts (qtbase_zh_TW) for its dialogs
// and message-box buttons; false when the translations are not installed.
bool InstallQtTranslations();

// True when another instance of the program already runs on this account.
bool AnotherInstanceRuns();

} // namespace trv
