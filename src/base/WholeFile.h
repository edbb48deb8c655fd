#pragma once

#include <QByteArray>
#include <QString>

namespace trv {

// Writes a whole file through a temporary file beside it that replaces the
// old one only when every byte is on disk, so a failed write leaves the old
// file as it was. False with the reason in `error` on failure.
bool SaveWholeFile(const QString &path, const QByteArray &bytes, QString *error = nullptr);

} // namespace trv
