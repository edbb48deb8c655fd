#pragma once

#include <QString>

class QPrinter;

namespace trv {

class PrintDoc;

// Prints pages from..to (from 1) on the printer as it is set up; raises
// AppError when the printer cannot start.
void PrintPages(const PrintDoc &doc, QPrinter &printer, int from, int to, const QString &jobName);

// Lets documents see the system's printers and their paper (the window
// program's start; without it a document knows no printer).
void InstallSystemPrinters();

} // namespace trv
