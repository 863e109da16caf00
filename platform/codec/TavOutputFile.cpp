#include "platform/codec/TavOutputFile.h"

#include <QFileInfo>
#include <QTemporaryFile>
#include <cerrno>
#include <cstdio>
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
    mTarget = target;
    mError.clear();
    const QFileInfo info(target);
    mDirect = info.exists() && !info.isFile();
    if (mDirect) {
        mWritingPath = target;
    } else {
        QTemporaryFile temporary(info.absolutePath() + "/." + info.fileName() + ".XXXXXX.part");
        temporary.setAutoRemove(false);
        if (!temporary.open())
            return fail(
                QStringLiteral("Cannot write in %1: %2").arg(info.absolutePath(), temporary.errorString()));
        mWritingPath = temporary.fileName();
        temporary.close();
        // What is put in place is an ordinary file, not a private temporary one.
        QFile::setPermissions(mWritingPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                QFileDevice::ReadGroup | QFileDevice::ReadOther);
    }
    mActive = true;
    if (openForWriting) {
        mFile.setFileName(mWritingPath);
        if (!mFile.open(QIODevice::WriteOnly | (mDirect ? QIODevice::NotOpen : QIODevice::Truncate)))
            return fail(QStringLiteral("Cannot write %1: %2").arg(target, mFile.errorString()));
    }
    return true;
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
    if (failed()) {
        discard();
        return false;
    }
    mActive = false;
    if (mDirect)
        return true;
    if (QFileInfo(mWritingPath).size() <= 0) {
        QFile::remove(mWritingPath);
        return fail(QStringLiteral("Nothing was written to %1").arg(mTarget));
    }
    // rename() replaces the target in one step, which QFile::rename does not.
    if (std::rename(QFile::encodeName(mWritingPath).constData(), QFile::encodeName(mTarget).constData()) !=
        0) {
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        QFile::remove(mWritingPath);
        return fail(QStringLiteral("Cannot put %1 in place: %2").arg(mTarget, reason));
    }
    return true;
}

void OutputFile::discard() {
    if (mFile.isOpen())
        mFile.close();
    if (mActive && !mDirect)
        QFile::remove(mWritingPath);
    mActive = false;
}

} // namespace TavAV
