#include "platform/codec/TavH264Writer.h"

#include "platform/codec/TavCodecMemory.h"
#include "platform/codec/TavFrameColour.h"
#include "platform/codec/TavPicturePool.h"
#include "platform/utils/TavFolder.h"

extern "C" {
#include <libavutil/opt.h>
}

#include <QDebug>
#include <QElapsedTimer>
#include <QFileInfo>
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <numeric>
#include <thread>
#include <vector>

namespace TavAV {

const char* const kFrameSizeKey = "tavro_frame_size";

namespace {
// What the file adds to its pictures' bytes, counted generously: a fragment's header, a sample
// table entry a picture, and an entry a fragment in the index that the end of the file writes.
constexpr qint64 kFragmentHeaderBytes = 64 * 1024;
constexpr qint64 kPacketOverheadBytes = 64;
constexpr qint64 kIndexEntryBytes = 64;
} // namespace

int crfForQuality(int quality) {
    const int clamped = std::clamp(quality, 0, 100);
    return 38 - clamped / 5;
}

H264Writer::~H264Writer() {
    abandon();
}

bool H264Writer::fail(const QString& error) {
    if (!mFailed)
        mError = error;
    mFailed = true;
    return false;
}

bool H264Writer::open(const H264WriterOptions& options) {
    routeLogging();
    TavCodecMemory::keepLargeBlocksApart();
    mOptions = options;
    mFailed = false;
    mError.clear();
    mPendingBytes = 0;
    mFragments = 0;
    mFramesWritten = 0;
    mDiskFull = false;
    const QSize size = options.frameSize;
    if (size.width() < 1 || size.height() < 1 || size.width() > 16384 || size.height() > 16384)
        return fail(QStringLiteral("Unsupported frame size %1x%2").arg(size.width()).arg(size.height()));
    if (options.fps < 1)
        return fail(QStringLiteral("Unsupported frame rate %1").arg(options.fps));
    const int codedWidth = (size.width() + 1) & ~1;
    const int codedHeight = (size.height() + 1) & ~1;

    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (!codec)
        return fail(QStringLiteral("The H.264 encoder is not available"));
    int result = 0;
    if (options.replaceInOneStep) {
        if (!mTarget.begin(options.path, false))
            return fail(mTarget.error());
        result = mOutput.open(mTarget.descriptor(), "mp4");
    } else if (options.descriptor >= 0) {
        result = mOutput.open(TavFolder::duplicate(options.descriptor), "mp4");
    } else {
        result = mOutput.open(options.path, "mp4");
    }
    if (result < 0)
        return fail(errorText("Cannot create the video file", result));
    mDisk = options.fragmented && options.keepFreeBytes > 0
                ? QStorageInfo(QFileInfo(options.path).absolutePath())
                : QStorageInfo();

    mEncoder.reset(avcodec_alloc_context3(codec));
    AVCodecContext* c = mEncoder.get();
    c->width = codedWidth;
    c->height = codedHeight;
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->time_base = AVRational{1, options.fps};
    c->framerate = AVRational{options.fps, 1};
    c->gop_size = options.keyFrameInterval;
    c->keyint_min = std::min(options.keyFrameInterval, 25);
    c->thread_count = options.threads;
    // Players keep the shape; the stored size gives readers the exact picture.
    c->sample_aspect_ratio = AVRational{size.width() * codedHeight, codedWidth * size.height()};
    av_reduce(&c->sample_aspect_ratio.num, &c->sample_aspect_ratio.den, c->sample_aspect_ratio.num,
              c->sample_aspect_ratio.den, 1 << 16);
    const ColourTag tag;
    c->colorspace = tag.matrix;
    c->color_primaries = tag.primaries;
    c->color_trc = tag.transfer;
    c->color_range = tag.range;
    if (mOutput->oformat->flags & AVFMT_GLOBALHEADER)
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    av_opt_set(c->priv_data, "preset", options.preset.constData(), 0);
    if (!options.tune.isEmpty())
        av_opt_set(c->priv_data, "tune", options.tune.constData(), 0);
    av_opt_set_double(c->priv_data, "crf", options.crf, 0);
    if (options.lookahead >= 0)
        av_opt_set_int(c->priv_data, "rc-lookahead", options.lookahead, 0);
    if (options.bFrames >= 0)
        c->max_b_frames = options.bFrames;
    if (options.fragmented)
        av_opt_set_int(c->priv_data, "forced-idr", 1, 0);
    result = avcodec_open2(c, codec, nullptr);
    if (result < 0)
        return fail(errorText("Cannot start the H.264 encoder", result));

    mStream = avformat_new_stream(mOutput.get(), nullptr);
    if (!mStream)
        return fail(QStringLiteral("Cannot add the video stream"));
    mStream->time_base = c->time_base;
    mStream->avg_frame_rate = c->framerate;
    mStream->sample_aspect_ratio = c->sample_aspect_ratio;
    avcodec_parameters_from_context(mStream->codecpar, c);
    if (size.width() != codedWidth || size.height() != codedHeight) {
        const QByteArray text = QByteArray::number(size.width()) + 'x' + QByteArray::number(size.height());
        av_dict_set(&mOutput->metadata, kFrameSizeKey, text.constData(), 0);
    }

    AVDictionary* muxerOptions = nullptr;
    av_dict_set(&muxerOptions, "movflags",
                options.fragmented ? "frag_keyframe+empty_moov+default_base_moof+write_colr+use_metadata_tags"
                                   : "faststart+write_colr+use_metadata_tags",
                0);
    if (options.fragmented)
        av_dict_set(&muxerOptions, "flush_packets", "1", 0);
    result = avformat_write_header(mOutput.get(), &muxerOptions);
    av_dict_free(&muxerOptions);
    if (result < 0)
        return fail(errorText("Cannot write the video header", result));
    if (options.fragmented)
        avio_flush(mOutput->pb);

    mPacket.reset(av_packet_alloc());
    return true;
}

bool H264Writer::drain(const AVFrame* frame) {
    int result = avcodec_send_frame(mEncoder.get(), frame);
    if (result < 0)
        return fail(errorText("The encoder refused a picture", result));
    while (true) {
        result = avcodec_receive_packet(mEncoder.get(), mPacket.get());
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
            return true;
        if (result < 0)
            return fail(errorText("The encoder failed", result));
        const qint64 bytes = mPacket->size + kPacketOverheadBytes;
        if (mDiskFull || !roomFor(bytes)) {
            // Left out with every picture after it, so that the file ends with the ones before.
            mDiskFull = true;
            av_packet_unref(mPacket.get());
            continue;
        }
        // A key frame begins a fragment: the muxer writes out the one before it.
        const bool key = mPacket->flags & AV_PKT_FLAG_KEY;
        av_packet_rescale_ts(mPacket.get(), mEncoder->time_base, mStream->time_base);
        mPacket->stream_index = mStream->index;
        result = av_write_frame(mOutput.get(), mPacket.get());
        av_packet_unref(mPacket.get());
        if (result < 0 || mOutput->pb->error < 0)
            return fail(errorText("Cannot write the video file", result < 0 ? result : mOutput->pb->error));
        ++mFramesWritten;
        mPendingBytes = (key ? 0 : mPendingBytes) + bytes;
        if (key)
            ++mFragments;
    }
}

bool H264Writer::roomFor(qint64 bytes) {
    // The first picture is always written: a file without one is no video, and the space kept
    // free is many pictures large.
    if (!mDisk.isValid() || mFramesWritten == 0)
        return true;
    mDisk.refresh();
    if (!mDisk.isReady() || mDisk.bytesAvailable() < 0)
        return true;
    // What the muxer holds reaches the disk with the next key frame, or at the end of the file,
    // with this packet.
    const qint64 needed = mPendingBytes + bytes + kFragmentHeaderBytes + (mFragments + 1) * kIndexEntryBytes;
    return mDisk.bytesAvailable() - needed >= mOptions.keepFreeBytes;
}

bool H264Writer::write(AVFrame* picture, qint64 frameTime, bool forceKey) {
    if (!mEncoder || mFailed)
        return false;
    picture->pts = frameTime;
    picture->pict_type = forceKey ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    mWroteFrame = true;
    return drain(picture);
}

Frame makePicture(QSize frameSize) {
    Frame picture(av_frame_alloc());
    const ColourTag tag;
    picture->format = AV_PIX_FMT_YUV420P;
    picture->width = (frameSize.width() + 1) & ~1;
    picture->height = (frameSize.height() + 1) & ~1;
    picture->colorspace = tag.matrix;
    picture->color_range = tag.range;
    picture->color_primaries = tag.primaries;
    picture->color_trc = tag.transfer;
    if (picture->width < 2 || picture->height < 2 || av_frame_get_buffer(picture.get(), 0) < 0)
        return nullptr;
    return picture;
}

bool fillPicture(const QImage& image, QSize frameSize, AVFrame* picture) {
    if (image.isNull() || av_frame_make_writable(picture) < 0)
        return false;
    if (image.size() == frameSize)
        return imageToI420(image, picture);
    return imageToI420(image.scaled(frameSize, Qt::IgnoreAspectRatio, Qt::FastTransformation), picture);
}

bool H264Writer::finish() {
    if (!mEncoder)
        return false;
    bool ok = !mFailed;
    if (ok && !mWroteFrame)
        ok = fail(QStringLiteral("No picture was written"));
    if (ok)
        ok = drain(nullptr);
    if (ok) {
        const int result = av_write_trailer(mOutput.get());
        if (result < 0)
            ok = fail(errorText("Cannot finish the video file", result));
    }
    const int closed = mOutput.close();
    if (ok && closed < 0)
        ok = fail(errorText("Cannot close the video file", closed));
    if (mOptions.replaceInOneStep) {
        if (ok && !mTarget.commit())
            ok = fail(mTarget.error());
        mTarget.discard();
    }
    mEncoder.reset();
    mPacket.reset();
    mStream = nullptr;
    return ok;
}

void H264Writer::abandon() {
    mOutput.close();
    mEncoder.reset();
    mPacket.reset();
    mStream = nullptr;
}

} // namespace TavAV

namespace TavAV {

struct H264Queue::Private {
    H264WriterOptions options;
    int capacity = 1;
    qint64 keyFrameGapMs = 0;
    mutable std::mutex mutex;
    std::condition_variable wake; ///< the worker: a picture or the end is there
    std::condition_variable room; ///< the owner: the queue has room
    /// Pictures as they were handed in: converting them is the worker's, so that the caller's
    /// thread (a capture that keeps time, or an export's frame loop) only hands them over.
    std::deque<QImage> queue;
    PicturePool pictures;
    bool closing = false;
    bool abandoning = false;
    bool failed = false;
    bool diskFull = false;
    qint64 framesWritten = 0;
    bool closed = false;
    bool result = false;
    QString error;
    std::thread worker;

    void run();
    void setError(const QString& text) {
        std::lock_guard<std::mutex> lock(mutex);
        if (!failed) {
            failed = true;
            error = text;
        }
        room.notify_all();
    }
};

void H264Queue::Private::run() {
    H264Writer writer;
    bool ok = writer.open(options);
    if (!ok)
        setError(writer.error());
    QElapsedTimer sinceKey;
    sinceKey.start();
    qint64 frameTime = 0;
    qint64 framesSinceKey = 0;
    // One picture serves every frame: the encoder copies what it keeps.
    Frame picture = makePicture(options.frameSize);
    while (true) {
        QImage image;
        {
            std::unique_lock<std::mutex> lock(mutex);
            wake.wait(lock, [this] { return !queue.empty() || closing; });
            if (queue.empty() || abandoning)
                break;
            image = std::move(queue.front());
            queue.pop_front();
        }
        room.notify_all();
        if (!ok)
            continue;
        if (!picture || !fillPicture(image, options.frameSize, picture.get())) {
            ok = false;
            setError(
                QStringLiteral("Cannot convert a picture of %1x%2").arg(image.width()).arg(image.height()));
            continue;
        }
        // Released before the encoding, so that the caller may take the picture again.
        image = QImage();
        bool key = frameTime == 0 || framesSinceKey >= options.keyFrameInterval;
        if (keyFrameGapMs > 0 && sinceKey.elapsed() >= keyFrameGapMs)
            key = true;
        if (key) {
            sinceKey.restart();
            framesSinceKey = 0;
        }
        ++framesSinceKey;
        if (!writer.write(picture.get(), frameTime++, key)) {
            ok = false;
            setError(writer.error());
        } else if (writer.diskFull()) {
            // What waits would be left out as well: the owner learns at once that no more fit.
            std::lock_guard<std::mutex> lock(mutex);
            diskFull = true;
            queue.clear();
            room.notify_all();
        }
    }
    bool abandoned;
    {
        std::lock_guard<std::mutex> lock(mutex);
        abandoned = abandoning;
    }
    if (abandoned) {
        writer.abandon();
        ok = false;
    } else if (ok && !writer.finish()) {
        ok = false;
        setError(writer.error());
    }
    std::lock_guard<std::mutex> lock(mutex);
    result = ok;
    diskFull = writer.diskFull();
    framesWritten = writer.framesWritten();
}

H264Queue::H264Queue(const H264WriterOptions& options, int capacity, int keyFrameGapMs)
    : d(new Private) {
    d->options = options;
    d->capacity = std::max(1, capacity);
    d->keyFrameGapMs = keyFrameGapMs;
    d->worker = std::thread([this] { d->run(); });
}

H264Queue::~H264Queue() {
    finish();
}

bool H264Queue::isFull() const {
    std::lock_guard<std::mutex> lock(d->mutex);
    return !d->failed && !d->closing && !d->diskFull && int(d->queue.size()) >= d->capacity;
}

bool H264Queue::isDiskFull() const {
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->diskFull;
}

qint64 H264Queue::framesWritten() const {
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->framesWritten;
}

bool H264Queue::add(const QImage& image) {
    {
        std::unique_lock<std::mutex> lock(d->mutex);
        d->room.wait(lock, [this] {
            return d->failed || d->closing || d->diskFull || int(d->queue.size()) < d->capacity;
        });
        if (d->failed || d->closing || d->diskFull || image.isNull())
            return false;
    }
    // A shared copy: the caller may paint into its picture at once, which detaches it; or a copy
    // into a buffer that an earlier picture gave back (H264WriterOptions::reusePictures), made
    // while the worker goes on. Only this thread adds: the room stays.
    QImage picture = d->options.reusePictures ? d->pictures.copyOf(image) : image;
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        if (d->failed || d->closing || d->diskFull)
            return false;
        d->queue.push_back(std::move(picture));
    }
    d->wake.notify_one();
    return true;
}

bool H264Queue::finish() {
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        if (d->closed)
            return d->result;
        d->closing = true;
    }
    d->wake.notify_all();
    d->room.notify_all();
    if (d->worker.joinable())
        d->worker.join();
    std::lock_guard<std::mutex> lock(d->mutex);
    d->closed = true;
    return d->result;
}

void H264Queue::abandon() {
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        d->abandoning = true;
        d->queue.clear();
    }
    finish();
}

QString H264Queue::error() const {
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->error;
}

} // namespace TavAV
