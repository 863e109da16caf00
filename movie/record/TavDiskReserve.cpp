#include "movie/record/TavDiskReserve.h"

#include "movie/format/TavRecordFolder.h"

#include <QDebug>
#include <QStorageInfo>

qint64 TavDiskReserve::freeBytes(const QString& folder) {
    const QStorageInfo disk(folder);
    return disk.isValid() && disk.isReady() ? disk.bytesAvailable() : -1;
}

TavDiskReserve::TavDiskReserve(const TavFolder& folder)
    : mFolder(folder) {}

TavDiskReserve::~TavDiskReserve() {
    release();
}

bool TavDiskReserve::hold() {
    release();
    // Whatever has the name is left from before, or put there by another, and goes: the name
    // itself, never what a link there leads to. The room is ours from here on, through mHeld.
    mHeld = mFolder.create(TavRecordFolder::kStopReserveFile);
    if (mHeld < 0)
        return false;
    // Bytes that are written take their room on every file system; a file that is only made
    // longer may hold none.
    const QByteArray zeros(int(kHeldBytes), '\0');
    if (TavFolder::writeAll(mHeld, zeros.constData(), zeros.size()))
        return true;
    release();
    return false;
}

bool TavDiskReserve::write(const QString& name, const QByteArray& bytes, QString& error) {
    if (mHeld >= 0 && bytes.size() <= kHeldBytes) {
        // Written over bytes that the file has: nothing new is asked of the disk.
        const bool written = TavFolder::writeAt(mHeld, 0, bytes) && TavFolder::resize(mHeld, bytes.size());
        QString reason;
        if (written && mFolder.rename(TavRecordFolder::kStopReserveFile, name, mHeld, &reason)) {
            TavFolder::close(mHeld);
            mHeld = -1;
            return true;
        }
        if (!reason.isEmpty())
            qWarning().noquote() << "The room held for the metadata was not used:" << reason;
    }
    release();
    return mFolder.write(name, bytes, &error);
}

void TavDiskReserve::release() {
    if (mHeld < 0)
        return;
    // Only our own file goes: what another put at the name is left.
    if (mFolder.holds(TavRecordFolder::kStopReserveFile, mHeld))
        mFolder.remove(TavRecordFolder::kStopReserveFile);
    TavFolder::close(mHeld);
    mHeld = -1;
}
