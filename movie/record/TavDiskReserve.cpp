#include "movie/record/TavDiskReserve.h"

#include "movie/format/TavRecordFolder.h"

#include <QFile>
#include <QSaveFile>
#include <QStorageInfo>

qint64 TavDiskReserve::freeBytes(const QString& folder) {
    const QStorageInfo disk(folder);
    return disk.isValid() && disk.isReady() ? disk.bytesAvailable() : -1;
}

TavDiskReserve::TavDiskReserve(const QString& folder)
    : mPath(TavRecordFolder::join(folder, TavRecordFolder::kStopReserveFile)) {}

TavDiskReserve::~TavDiskReserve() {
    release();
}

bool TavDiskReserve::hold() {
    // Whatever has the name is left from before and goes, a link without what it points at:
    // the held room is written over at the stop.
    QFile::remove(mPath);
    QFile file(mPath);
    // Bytes that are written take their room on every file system; a file that is only made
    // longer may hold none.
    const QByteArray zeros(int(kHeldBytes), '\0');
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(zeros) == zeros.size() &&
        file.flush())
        return true;
    file.close();
    file.remove();
    return false;
}

bool TavDiskReserve::write(const QString& path, const QByteArray& bytes, QString& error) {
    QFile held(mPath);
    if (held.exists() && bytes.size() <= kHeldBytes && held.open(QIODevice::ReadWrite)) {
        // Written over bytes that the file has: nothing new is asked of the disk.
        const bool written = held.write(bytes) == bytes.size() && held.flush() && held.resize(bytes.size());
        held.close();
        QFile::remove(path);
        if (written && QFile::rename(mPath, path))
            return true;
    }
    release();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        error = file.errorString();
        return false;
    }
    return true;
}

void TavDiskReserve::release() {
    QFile::remove(mPath);
}
