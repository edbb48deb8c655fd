#pragma once

class QWidget;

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

// True when another instance of the program already runs on this account.
bool AnotherInstanceRuns();

// Moves a window to the bottom-right corner of the screen, 375 twips above
// the bottom edge; CenterForm centres it the same way.
void CornerForm(QWidget *window);
void CenterForm(QWidget *window);

} // namespace trv
