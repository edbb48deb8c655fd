#include "base/WholeFile.h"

#include <QSaveFile>

namespace trv {

bool SaveWholeFile(const QString &path, const QByteArray &bytes, QString *error)
{
    QSaveFile file(path);
    // Qt's commit does not notice a failed last flush, and would rename a
    // short file into place: flush first.
    const bool ok = !path.isEmpty() && file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size()
        && file.flush() && file.commit();
    if (!ok && error)
        *error = path.isEmpty() ? QStringLiteral("no file name") : file.errorString();
    return ok;
}

} // namespace trv
