#include "platform/utils/TavLocalStorage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>
#include <QSaveFile>
#include <QStandardPaths>

TavLocalStorage LocalStorage;

namespace {

// A file larger than this is not a store of choices; it is left alone and not read.
constexpr qint64 kMaxFileSize = 4 * 1024 * 1024;

} // namespace

QString TavLocalStorage::pathLocked() const {
    if (!mPath.isEmpty())
        return mPath;
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Tavro/LocalStorage.json");
}

QString TavLocalStorage::filePath() const {
    QMutexLocker lock(&mMutex);
    return pathLocked();
}

void TavLocalStorage::setFilePath(const QString& path) {
    QMutexLocker lock(&mMutex);
    mPath = path;
    mLoaded = false;
    mValues.clear();
}

void TavLocalStorage::loadLocked() const {
    if (mLoaded)
        return;
    mLoaded = true;
    const QString path = pathLocked();
    QFile file(path);
    if (!file.exists())
        return;
    if (file.size() > kMaxFileSize || !file.open(QIODevice::ReadOnly)) {
        qWarning("[TavLocalStorage] Cannot read %s", qPrintable(path));
        return;
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (!document.isObject()) {
        qWarning("[TavLocalStorage] %s is not a JSON object (%s); starting empty", qPrintable(path),
                 qPrintable(error.errorString()));
        return;
    }
    mValues = document.object().toVariantMap();
}

QVariant TavLocalStorage::get(const QString& key, const QVariant& defaultValue) const {
    QMutexLocker lock(&mMutex);
    loadLocked();
    return mValues.value(key, defaultValue);
}

void TavLocalStorage::set(const QString& key, const QVariant& value) {
    QMutexLocker lock(&mMutex);
    loadLocked();
    mValues.insert(key, value);
}

void TavLocalStorage::remove(const QString& key) {
    QMutexLocker lock(&mMutex);
    loadLocked();
    mValues.remove(key);
}

bool TavLocalStorage::save() {
    QMutexLocker lock(&mMutex);
    loadLocked();
    const QString path = pathLocked();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        qWarning("[TavLocalStorage] Cannot write %s: %s", qPrintable(path), qPrintable(file.errorString()));
        return false;
    }
    const QByteArray bytes = QJsonDocument(QJsonObject::fromVariantMap(mValues)).toJson();
    // commit() does not see a failure of the last buffered bytes (a full disk): an empty file
    // would take the old one's place. flush() does.
    if (file.write(bytes) != bytes.size() || !file.flush() || !file.commit()) {
        file.cancelWriting();
        qWarning("[TavLocalStorage] Cannot write %s: %s", qPrintable(path), qPrintable(file.errorString()));
        return false;
    }
    return true;
}
