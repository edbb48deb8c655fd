#pragma once

#include <QString>
#include <optional>

namespace trv {

// Opens the message catalogue (the settings file's PARAM/IDMSG, by default
// IDMSG.MDB in the program folder) on a connection of its own and prepares
// its look-up. False when the file is missing or cannot be opened.
bool InitMsgDB();

// The text of a message id with its placeholders %%1 to %%3 filled by the
// arguments given; the id itself when the catalogue lacks it; the empty text
// when the look-up fails.
QString LocalMsg(const QString &id, const std::optional<QString> &p1 = std::nullopt,
                 const std::optional<QString> &p2 = std::nullopt, const std::optional<QString> &p3 = std::nullopt);
// The same look-up, reporting its failures under its own name.
QString IDMSG(const QString &id, const std::optional<QString> &p1 = std::nullopt,
              const std::optional<QString> &p2 = std::nullopt, const std::optional<QString> &p3 = std::nullopt);

// Drops the catalogue connection (tests).
void CloseMsgDB();

} // namespace trv
