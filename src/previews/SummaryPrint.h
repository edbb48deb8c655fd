#pragma once

#include "base/UserSeam.h"

#include <QString>

class QWidget;

namespace trv {

class FlexGrid;

// The main window's "期間進銷存彙總表(A)": checks the period typed in the
// date boxes (notices for a bad period, the list of counts with the faulty
// dates in red for a broken chain), then writes the report into the shared
// preview window and shows it modally. fgCheckDate is the window's hidden
// grid for the chain of counts; mainWindow is disabled from the start of
// printing until the preview closes and enabled again whatever happens.
// True when the report was shown.
bool PrintPeriodSummary(const QString &bbDateText, const QString &scDateText, FlexGrid &fgCheckDate,
                        QWidget *mainWindow, const PanelMessage &panel);

} // namespace trv
