#include "platform/codec/TavOutputFile.h"

#include "platform/codec/TavLeftovers.h"

#include <QFileInfo>
#include <cerrno>
#include <cstring>

namespace TavAV {

OutputFile::~OutputFile() {
    discard();
}

bool OutputFile::fail(const QString& error) {
    if (mError.isEmpty())
        mError = error;
    return false;
}

bool OutputFile::begin(const QString& target, bool openForWriting) {
    discard();
    mTarget = target;
    mError.clear();
    // What killed writers began beside the target goes first; the one begun now stays locked
    // until it is in place or gone, so that nobody takes it for theirs.
    TavLeftovers::removeAbandonedParts(QFileInfo(target).absolutePath());
    // A pipe would take the whole file, a device its bytes: refused before a byte is written.
    QString error;
    if (!mReplacement.begin(target, &error))
        return fail(error);
    mActive = true;
    if (openForWriting) {
        const int fd = descriptor();
        if (fd < 0 || !mFile.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
            if (fd >= 0)
                TavFolder::close(fd);
            return fail(QStringLiteral("Cannot write %1: %2").arg(target, mFile.errorString()));
        }
    }
    return true;
}

int OutputFile::descriptor() const {
    return mReplacement.isActive() ? TavFolder::duplicate(mReplacement.descriptor()) : -1;
}

bool OutputFile::write(const char* data, qint64 size) {
    if (failed())
        return false;
    if (!mFile.isOpen())
        return fail(QStringLiteral("%1 is not open").arg(mTarget));
    errno = 0;
    if (mFile.write(data, size) != size)
        return fail(QStringLiteral("Cannot write %1: %2").arg(mTarget, writeError()));
    return true;
}

bool OutputFile::patch(qint64 offset, const QByteArray& bytes) {
    if (failed())
        return false;
    const qint64 end = mFile.pos();
    errno = 0;
    if (!mFile.seek(offset) || mFile.write(bytes) != bytes.size() || !mFile.seek(end))
        return fail(QStringLiteral("Cannot write %1: %2").arg(mTarget, writeError()));
    return true;
}

QString OutputFile::writeError() {
    // Qt gives a write that the disk took only in part no reason; the system has one.
    const int reason = errno;
    return reason != 0 ? QString::fromLocal8Bit(std::strerror(reason)) : mFile.errorString();
}

bool OutputFile::commit() {
    if (!mActive)
        return fail(QStringLiteral("Nothing was written to %1").arg(mTarget));
    if (mFile.isOpen()) {
        errno = 0;
        if (!failed() && !mFile.flush())
            fail(QStringLiteral("Cannot write %1: %2").arg(mTarget, writeError()));
        mFile.close();
        if (!failed() && mFile.error() != QFileDevice::NoError)
            fail(QStringLiteral("Cannot write %1: %2").arg(mTarget, writeError()));
    }
    if (!failed() && TavFolder::sizeOf(mReplacement.descriptor()) <= 0)
        fail(QStringLiteral("Nothing was written to %1").arg(mTarget));
    if (failed()) {
        discard();
        return false;
    }
    QString error;
    mActive = false;
    if (!mReplacement.commit(&error))
        return fail(error);
    return true;
}

void OutputFile::discard() {
    if (mFile.isOpen())
        mFile.close();
    mReplacement.discard();
    mActive = false;
}

} // namespace TavAV
