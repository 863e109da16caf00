#include "movie/audio/TavWavSegmentWriter.h"

#include <QByteArray>

namespace {
constexpr qint64 kSilenceChunk = 64 * 1024;
}

TavWavSegmentWriter::~TavWavSegmentWriter() {
    close();
}

bool TavWavSegmentWriter::open(const QString& path, const TavWavHeader& format) {
    QString name;
    const TavFolder folder = TavFolder::openParent(path, name);
    return folder.isValid() && open(folder, name, format);
}

bool TavWavSegmentWriter::open(const TavFolder& folder, const QString& name, const TavWavHeader& format) {
    close();
    mPath = folder.filePath(name);
    mDataBytes = 0;
    mFailed = false;
    mBlockAlign = format.blockAlign;
    const int fd = folder.create(name);
    if (fd < 0)
        return false;
    if (!mFile.open(fd, QIODevice::ReadWrite, QFileDevice::AutoCloseHandle)) {
        TavFolder::close(fd);
        return false;
    }
    mHeader = format;
    mHeader.dataBytes = 0;
    const QByteArray bytes = mHeader.toBytes();
    // On disk at once: a file cut short by a crash still starts as a WAV file.
    mFailed = mFile.write(bytes) != bytes.size() || !mFile.flush();
    return true;
}

bool TavWavSegmentWriter::write(const void* data, qint64 bytes) {
    if (!mFile.isOpen() || bytes <= 0)
        return bytes == 0;
    const qint64 written = mFile.write(static_cast<const char*>(data), bytes);
    if (written > 0)
        mDataBytes += written;
    if (written != bytes)
        mFailed = true;
    return written == bytes;
}

bool TavWavSegmentWriter::writeSilence(qint64 frames) {
    static const QByteArray zeros(int(kSilenceChunk), '\0');
    qint64 left = frames * mBlockAlign;
    while (left > 0) {
        const qint64 chunk = qMin(left, kSilenceChunk);
        if (!write(zeros.constData(), chunk))
            return false;
        left -= chunk;
    }
    return true;
}

bool TavWavSegmentWriter::close() {
    if (!mFile.isOpen())
        return false;
    // Past 4 GiB the sizes tell less than the file holds, and the merge moves the sound behind the
    // longer header that tells all.
    const bool patched = TavWavHeader::patch(mFile, mHeader, mDataBytes);
    const bool flushed = mFile.flush();
    const bool whole = patched && flushed && !mFailed && mFile.error() == QFileDevice::NoError;
    // A full disk took less than was counted, and maybe not the sizes: the header is made to tell
    // what reached the disk, so that the sound before the failure stays playable. Through the
    // file we hold, not its name.
    if (!whole) {
        QFile again;
        const int fd = TavFolder::duplicate(mFile.handle());
        if (fd >= 0 &&
            again.open(fd, QIODevice::ReadWrite | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle))
            TavWavHeader::fitToFile(again, mPath);
        else if (fd >= 0)
            TavFolder::close(fd);
    }
    mFile.close();
    return whole;
}
