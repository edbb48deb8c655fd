#pragma once

#include <QString>

namespace trv::test {

// What the start-up tests share besides their databases (StoreDb.h): the
// message catalogue, the logs read back, and a server nobody answers.

// A connection string to a loopback port on which nothing listens.
QString DeadPgString(const QString &password);

// The error log and the activity log as text.
QString ErrLogText();
QString ActivityLogText();

// The message catalogue in the program folder (file name `file`) with the
// five ids the start-up and the rights check look up; without
// "ProgStopRun" when `withStop` is false.
void WriteCatalogue(const QString &path, bool withStop = true);

// The catalogue texts that WriteCatalogue stores.
QString CatalogueText(const QString &id);

} // namespace trv::test
