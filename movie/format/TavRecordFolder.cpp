#include "movie/format/TavRecordFolder.h"

namespace TavRecordFolder {

QString join(const QString& folder, const QString& name) {
    return folder + QLatin1Char('/') + name;
}

QString audioFile(const QString& folder, const QString& prefix, const QDateTime& time) {
    return join(folder, prefix + time.toString(kTimeFormat) + QStringLiteral(".wav"));
}

QString segmentFile(const QString& wavPath, int number) {
    const QString suffix = QStringLiteral(".wav");
    const QString base = wavPath.endsWith(suffix) ? wavPath.left(wavPath.size() - suffix.size()) : wavPath;
    return base + QStringLiteral("_part%1.wav").arg(number);
}

QString cursorPictureName(const QString& cursorId) {
    return cursorId + QStringLiteral(".png");
}

} // namespace TavRecordFolder
