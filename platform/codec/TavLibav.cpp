/*
 * Opens libav muxer outputs either by path, where libav does the I/O, or on a file descriptor,
 * where the callbacks here do it through TavFolder. mFd records which of the two holds, and
 * close() chooses its teardown by it. On a descriptor, a muxer that reopens its file gets a
 * second, read-only context over the same descriptor. Both forms of open() close the previous
 * output first and leave mContext null on failure. libav's error messages go to Qt's logger.
 */
#include "platform/codec/TavLibav.h"

#include "platform/utils/TavFolder.h"

extern "C" {
#include <libavutil/error.h>
#include <libavutil/log.h>
}

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <mutex>

namespace TavAV {

QByteArray fileName(const QString& path) {
    return QByteArrayLiteral("file:") + QFile::encodeName(QFileInfo(path).absoluteFilePath());
}

int Output::open(const QString& path, const char* formatName) {
    close();
    const QByteArray file = fileName(path);
    int result = avformat_alloc_output_context2(&mContext, nullptr, formatName, file.constData());
    if (result < 0)
        return result;
    if (!(mContext->oformat->flags & AVFMT_NOFILE)) {
        result = avio_open(&mContext->pb, file.constData(), AVIO_FLAG_WRITE);
        if (result < 0) {
            avformat_free_context(mContext);
            mContext = nullptr;
        }
    }
    return result;
}

namespace {
constexpr int kIoBufferBytes = 64 * 1024;

// The descriptor travels in the opaque pointer as a number, not as an address. The result is the
// whole size or an error, never a part.
int writeToDescriptor(void* opaque, uint8_t* data, int size) {
    const int fd = int(reinterpret_cast<intptr_t>(opaque));
    return TavFolder::writeAll(fd, reinterpret_cast<const char*>(data), size) ? size : AVERROR(errno);
}

int64_t seekDescriptor(void* opaque, int64_t offset, int whence) {
    const int fd = int(reinterpret_cast<intptr_t>(opaque));
    // AVSEEK_SIZE asks for the length and must not move the position; AVSEEK_FORCE is only a hint,
    // masked out to leave the plain SEEK_ value.
    const qint64 position =
        (whence & AVSEEK_SIZE) ? TavFolder::sizeOf(fd) : TavFolder::seek(fd, offset, whence & ~AVSEEK_FORCE);
    return position < 0 ? AVERROR(errno) : int64_t(position);
}

/// A reader of the same file at a position of its own, for muxers that read back what they wrote
/// (the MP4 muxer moves its index to the front that way).
struct Reader {
    int fd = -1;
    int64_t position = 0;
};

int readFromDescriptor(void* opaque, uint8_t* data, int size) {
    auto* reader = static_cast<Reader*>(opaque);
    const qint64 got = TavFolder::readAt(reader->fd, reader->position, reinterpret_cast<char*>(data), size);
    if (got < 0)
        return AVERROR(errno);
    // libav expects AVERROR_EOF at the end of the data, not a count of 0.
    if (got == 0)
        return AVERROR_EOF;
    reader->position += got;
    return int(got);
}

int64_t seekReader(void* opaque, int64_t offset, int whence) {
    auto* reader = static_cast<Reader*>(opaque);
    const qint64 size = TavFolder::sizeOf(reader->fd);
    if (size < 0)
        return AVERROR(errno);
    switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE:
        return size;
    case SEEK_SET:
        reader->position = offset;
        break;
    case SEEK_CUR:
        reader->position += offset;
        break;
    case SEEK_END:
        reader->position = size + offset;
        break;
    default:
        return AVERROR(EINVAL);
    }
    return reader->position;
}

/// Opens what a muxer asks for by name: only the file it writes, and only for reading.
int openAgain(AVFormatContext* s, AVIOContext** pb, const char*, int flags, AVDictionary**) {
    if ((flags & AVIO_FLAG_WRITE) || !s->pb)
        return AVERROR(EPERM);
    // Borrows the descriptor that open(int) stored as the main context's opaque value;
    // closeAgain() therefore frees the Reader but leaves the descriptor open.
    auto* reader = new Reader{int(reinterpret_cast<intptr_t>(s->pb->opaque)), 0};
    auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferBytes));
    *pb = buffer
              ? avio_alloc_context(buffer, kIoBufferBytes, 0, reader, readFromDescriptor, nullptr, seekReader)
              : nullptr;
    if (!*pb) {
        av_free(buffer);
        delete reader;
        return AVERROR(ENOMEM);
    }
    return 0;
}

int closeAgain(AVFormatContext*, AVIOContext* pb) {
    if (!pb)
        return 0;
    delete static_cast<Reader*>(pb->opaque);
    // avio_context_free does not release the buffer, and libav may have replaced the one first
    // given, so it is freed through pb beforehand.
    av_freep(&pb->buffer);
    avio_context_free(&pb);
    return 0;
}
} // namespace

int Output::open(int fd, const char* formatName) {
    close();
    int result = avformat_alloc_output_context2(&mContext, nullptr, formatName, nullptr);
    // Each step runs only if the one before succeeded, so a null io stands for any failure here.
    auto* buffer = result >= 0 ? static_cast<unsigned char*>(av_malloc(kIoBufferBytes)) : nullptr;
    AVIOContext* io =
        buffer ? avio_alloc_context(buffer, kIoBufferBytes, 1, reinterpret_cast<void*>(intptr_t(fd)), nullptr,
                                    writeToDescriptor, seekDescriptor)
               : nullptr;
    if (!io) {
        av_free(buffer);
        if (mContext)
            avformat_free_context(mContext);
        mContext = nullptr;
        // mFd is not set yet, so close() would not reach this descriptor, which already belongs to
        // this object.
        TavFolder::close(fd);
        return result < 0 ? result : AVERROR(ENOMEM);
    }
    mContext->pb = io;
    // Marks pb as the caller's, so that libav leaves freeing it to close().
    mContext->flags |= AVFMT_FLAG_CUSTOM_IO;
    mContext->io_open = openAgain;
    mContext->io_close2 = closeAgain;
    mFd = fd;
    return 0;
}

int Output::close() {
    if (!mContext)
        return 0;
    int result = 0;
    if (mFd >= 0) {
        if (mContext->pb) {
            // Buffered bytes still have to pass through writeToDescriptor, so the flush comes
            // before the buffer and the descriptor go. The error is read while its context still
            // exists.
            avio_flush(mContext->pb);
            result = mContext->pb->error;
            av_freep(&mContext->pb->buffer);
            avio_context_free(&mContext->pb);
        }
        // A failed close can mean lost data, so it counts, but an earlier write error takes
        // precedence.
        if (!TavFolder::close(mFd) && result == 0)
            result = AVERROR(errno);
        mFd = -1;
    } else if (mContext->pb) {
        avio_flush(mContext->pb);
        if (mContext->pb->error < 0)
            result = mContext->pb->error;
        if (!(mContext->oformat->flags & AVFMT_NOFILE)) {
            const int closed = avio_closep(&mContext->pb);
            if (result == 0 && closed < 0)
                result = closed;
        }
    }
    avformat_free_context(mContext);
    mContext = nullptr;
    return result;
}

namespace {

void forward(void* context, int level, const char* format, va_list arguments) {
    // In libav a lower level is more severe: errors and worse pass, warnings and progress are
    // dropped.
    if (level > AV_LOG_ERROR)
        return;
    char line[1024];
    int prefix = 1;
    av_log_format_line2(context, level, format, arguments, line, sizeof line, &prefix);
    QByteArray text(line);
    while (text.endsWith('\n'))
        text.chop(1);
    if (!text.isEmpty())
        qWarning().noquote() << "[libav]" << QString::fromUtf8(text);
}

} // namespace

void routeLogging() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_callback(forward); });
}

QString errorText(const char* what, int code) {
    char buffer[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buffer, sizeof buffer);
    return QString::fromUtf8(what) + QStringLiteral(": ") + QString::fromUtf8(buffer);
}

} // namespace TavAV
