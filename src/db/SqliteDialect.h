#pragma once

#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <optional>

namespace trv {

// SQLite reads "Left(" and "Right(" as the join words, not as calls, so the
// SQLite engine registers the functions as Left_ and Right_ and turns every
// call Left( / Right( (blanks before the parenthesis allowed, any letter
// case) outside string literals, quoted names and comments into Left_( /
// Right_(. Nothing else in the statement changes.
QString TranslateLeftRight(const QString &sql);

// Reads a stored date text: a four-digit year, month and day of one or two
// digits separated by "/" or "-" (the same one twice), then optionally a
// blank or "T" and hours:minutes[:seconds[.fraction]]; blanks around are
// allowed. Only real calendar dates and times are read.
std::optional<QDateTime> ReadStoredDate(QByteArrayView text);

// The form dates compare in: "YYYY/MM/DD HH:MM:SS" (19 bytes); false when
// the text does not read as a date.
bool StoredDateKey(QByteArrayView text, char key[19]);

// The same for a date written exactly as the program stores it, "YYYY/MM/DD"
// or "YYYY/MM/DD HH:MM:SS" (a real date and time of year 1 on), without
// reading other forms.
bool PlainStoredDateKey(QByteArrayView text, char key[19]);

// The date collation: two texts that both read as dates compare as dates, any
// other pair as texts (a date taking part in its 19-byte form). Returns <0, 0
// or >0.
int CompareStoredDates(QByteArrayView a, QByteArrayView b);

// Today's local date and time in the stored form "YYYY/MM/DD HH:MM:SS".
QString StoredNow();

} // namespace trv
