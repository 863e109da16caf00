#include "platform/codec/TavOutputFile.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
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

QString OutputFile::partName(const QString& targetName, quint32 random) {
    // "." + name + "." + 8 digits + ".part" may be longer than the file system takes where the name
    // itself is not: the name is cut, whole characters at a time, until both measures that file
    // systems use (bytes here, UTF-16 units on exFAT and FAT) leave room for the rest.
    const QString tail = QLatin1Char('.') + QString::number(random, 16).rightJustified(8, QLatin1Char('0')) +
                         QStringLiteral(".part");
    const int room = kNameMax - 1 - tail.size();
    QString name = targetName;
    while (!name.isEmpty() && (name.size() > room || QFile::encodeName(name).size() > room)) {
        int cut = name.size() - 1;
        if (cut > 0 && name.at(cut).isLowSurrogate() && name.at(cut - 1).isHighSurrogate())
            --cut;
        name.truncate(cut);
    }
    return QLatin1Char('.') + name + tail;
}

bool OutputFile::createBeside(const QFileInfo& target) {
    // Made as any new file is, so that the umask decides who may read it; a file that is replaced
    // lends its mode instead.
    constexpr int kAttempts = 16;
    // What killed writers began here goes first; the file begun now stays locked until it is in
    // place or gone, so that nobody takes it for theirs.
    TavLeftovers::removeAbandonedParts(target.absolutePath());
    QFile candidate;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        candidate.setFileName(target.absolutePath() + QLatin1Char('/') +
                              partName(target.fileName(), QRandomGenerator::global()->generate()));
        errno = 0;
        if (candidate.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            if (mLock.take(candidate.handle(), candidate.fileName()))
                break;
            candidate.close(); // removed by another's clean-up before it was locked
            continue;
        }
        if (errno != EEXIST) {
            const int code = errno;
            QString reason =
                code != 0 ? QString::fromLocal8Bit(std::strerror(code)) : candidate.errorString();
            // exFAT and FAT answer so for a name that they do not take (a ':', say).
            if (code == ENOENT && target.dir().exists())
                reason += QStringLiteral(" (the folder is there: its file system does not take this name)");
            return fail(QStringLiteral("Cannot write %1: %2").arg(mTarget, reason));
        }
    }
    if (!candidate.isOpen())
        return fail(QStringLiteral("Cannot write %1: no free temporary name in its folder").arg(mTarget));
    candidate.close();
    mWritingPath = candidate.fileName();
    if (target.isFile() && !QFile::setPermissions(mWritingPath, target.permissions())) {
        QFile::remove(mWritingPath);
        mLock.release();
        return fail(QStringLiteral("Cannot give %1 the mode of %2").arg(mWritingPath, mTarget));
    }
    return true;
}

bool OutputFile::begin(const QString& target, bool openForWriting) {
    mTarget = target;
    mError.clear();
    const QFileInfo info(target);
    mDirect = info.exists() && !info.isFile();
    if (mDirect) {
        mWritingPath = target;
    } else if (!createBeside(info)) {
        return false;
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
        mLock.release();
        return fail(QStringLiteral("Nothing was written to %1").arg(mTarget));
    }
    // rename() replaces the target in one step, which QFile::rename does not.
    if (std::rename(QFile::encodeName(mWritingPath).constData(), QFile::encodeName(mTarget).constData()) !=
        0) {
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        QFile::remove(mWritingPath);
        mLock.release();
        return fail(QStringLiteral("Cannot put %1 in place: %2").arg(mTarget, reason));
    }
    mLock.release();
    return true;
}

void OutputFile::discard() {
    if (mFile.isOpen())
        mFile.close();
    if (mActive && !mDirect)
        QFile::remove(mWritingPath);
    mLock.release();
    mActive = false;
}

} // namespace TavAV
