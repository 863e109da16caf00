/*
 * Maps a logic frame to a video frame through the index list, decodes that frame and keeps the
 * picture for paint. setFrame first asks the optional read-ahead thread for the picture and falls
 * back on the track's own decoder; a failed decode rebuilds that decoder and tries once more.
 * Paint looks at the stored picture alone, so a failed frame leaves the previous one in view. The
 * read-ahead thread works with a second decoder and shares just a queue and two flags with the
 * track's thread, under one mutex. A constructor that gives up leaves an error text and no
 * decoder.
 */
#include "movie/playback/TavPlaybackScreenTrack.h"

#include "movie/format/TavFrameIndexFile.h"
#include "movie/format/TavRecordFolder.h"
#include "platform/codec/ffv1Decoder.h"
#include "platform/codec/h264Decoder.h"

#include <QDebug>
#include <QFile>
#include <QPainter>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace {
/// Pictures decoded ahead at most: a 1080p picture is 8 MB.
constexpr size_t kReadAheadDepth = 6;

bool usable(const std::unique_ptr<TavAVCodecDecoder>& decoder) {
    return decoder && decoder->isValid();
}

/// The FFV1 decoder of an ".mkv" file, or null when FFV1 is unsupported or the file does not open
/// with it; then the caller goes on with H.264, after logging failure when it is set.
std::unique_ptr<TavAVCodecDecoder> openFfv1(const QString& path, const char* failure) {
    if (!path.endsWith(QLatin1String(".mkv")) || !ffv1Decoder::isSupported())
        return nullptr;
    std::unique_ptr<TavAVCodecDecoder> decoder = std::make_unique<ffv1Decoder>(path);
    if (decoder->isValid())
        return decoder;
    if (failure)
        qWarning().noquote() << failure;
    return nullptr;
}

/// The decoder for a video file as the track opens it first, without its log lines.
std::unique_ptr<TavAVCodecDecoder> openQuietly(const QString& path, bool hardwareAcceleration) {
    if (std::unique_ptr<TavAVCodecDecoder> decoder = openFfv1(path, nullptr))
        return decoder;
    if (!h264Decoder::isSupported())
        return nullptr;
    std::unique_ptr<TavAVCodecDecoder> decoder =
        std::make_unique<h264Decoder>(path, h264Decoder::PreferH264DecodeParams(hardwareAcceleration));
    return decoder->isValid() ? std::move(decoder) : nullptr;
}
} // namespace

/// A thread with a decoder of its own that decodes a planned list of video frames into a short
/// queue; the track's thread takes them in the same order.
class TavPlaybackScreenTrack::ReadAhead {
public:
    ReadAhead(std::unique_ptr<TavAVCodecDecoder> decoder, QVector<int> videoFrames)
        : mDecoder(std::move(decoder))
        , mPlan(std::move(videoFrames)) {
        mThread = std::thread([this] { work(); });
    }
    ~ReadAhead() {
        {
            // The flag changes under the mutex, so the worker cannot test it, miss the
            // notification and then sleep for good. A decode in progress is finished first, so
            // join can take as long as one picture.
            std::lock_guard<std::mutex> lock(mMutex);
            mStop = true;
        }
        mChanged.notify_all();
        mThread.join();
    }

    /// The picture of a planned frame, waiting for it; false when the frame is not next in the plan.
    bool take(int videoFrame, QImage& picture) {
        std::unique_lock<std::mutex> lock(mMutex);
        for (;;) {
            // Asking for a frame gives up on all earlier ones. With 4, 7 and 9 queued, a request
            // for 7 drops 4 and frees a place for the worker; a request for 5 also drops 4, then
            // finds 7 and returns false at once.
            while (!mQueue.empty() && mQueue.front().first < videoFrame) {
                mQueue.pop_front();
                mChanged.notify_all();
            }
            if (!mQueue.empty()) {
                if (mQueue.front().first != videoFrame)
                    return false;
                // The picture stays at the front, so the same frame can be taken again; the
                // request for a later one removes it. A null picture means that the worker failed
                // to decode the frame, and false sends the caller to its own decoder.
                picture = mQueue.front().second;
                return !picture.isNull();
            }
            if (mDone)
                return false;
            mChanged.wait(lock);
        }
    }

private:
    void work() {
        for (int frame : mPlan) {
            // Decoding runs without the mutex, so take() can empty the queue meanwhile. With 6
            // pictures queued, a seventh is already decoded and waits here for room.
            QImage picture = mDecoder->decodeFrame(frame);
            std::unique_lock<std::mutex> lock(mMutex);
            mChanged.wait(lock, [this] { return mStop || mQueue.size() < kReadAheadDepth; });
            if (mStop)
                break;
            mQueue.emplace_back(frame, std::move(picture));
            mChanged.notify_all();
        }
        std::lock_guard<std::mutex> lock(mMutex);
        mDone = true;
        mChanged.notify_all();
    }

    std::unique_ptr<TavAVCodecDecoder> mDecoder;
    QVector<int> mPlan;
    // Guards mQueue, mStop and mDone. After construction mDecoder and mPlan are used by the worker
    // alone.
    std::mutex mMutex;
    std::condition_variable mChanged;
    std::deque<std::pair<int, QImage>> mQueue;
    bool mStop = false;
    bool mDone = false;
    std::thread mThread;
};

TavPlaybackScreenTrack::TavPlaybackScreenTrack(double devicePixelRatio, const QString& folder,
                                               bool hardwareAcceleration)
    : TavPlaybackTrack(QStringLiteral("ScreenTrack"), folder)
    , mDevicePixelRatio(devicePixelRatio)
    , mHardwareAcceleration(hardwareAcceleration) {
    const QString mkv = TavRecordFolder::join(folder, TavRecordFolder::kScreenVideoMkv);
    const QString mp4 = TavRecordFolder::join(folder, TavRecordFolder::kScreenVideo);
    if (!loadFrameIndexes() || mNoPicture) {
        // An index that is too long or names no picture is final, and its error text is already
        // set. After other index failures the constructor goes on, and the 1:1 mapping below
        // stands in.
        if (mIndexTooLong || mNoPicture) {
            qCritical().noquote() << errorText();
            return;
        }
        qWarning() << "Failed to load frame indexes, will try to create default mapping";
    }
    if (QFile::exists(mkv)) {
        mVideoPath = mkv;
    } else if (QFile::exists(mp4)) {
        mVideoPath = mp4;
    } else {
        setErrorText(QStringLiteral("Video file not found. Searched for: ") + mkv + QStringLiteral(" and ") +
                     mp4);
        qCritical().noquote() << errorText();
        return;
    }
    mDecoder = openFfv1(mVideoPath, "FFV1 decoder failed, falling back to H264");
    if (!mDecoder) {
        if (!h264Supported())
            return;
        mDecoder = std::make_unique<h264Decoder>(mVideoPath,
                                                 h264Decoder::PreferH264DecodeParams(hardwareAcceleration));
        if (!mDecoder->isValid()) {
            setErrorText(QStringLiteral("Failed to create H264 decoder or decoder is invalid"));
            qCritical().noquote() << errorText();
            mDecoder.reset();
            return;
        }
    }
    mVideoFrameCount = mDecoder->getFrameCount();
    if (mVideoFrameCount < 1) {
        setErrorText(QStringLiteral("Invalid frame count from decoder: ") +
                     QString::number(mVideoFrameCount));
        qCritical().noquote() << errorText();
        mDecoder.reset();
        return;
    }
    // Empty here means that no index could be loaded. A video of 3 frames gets 0, 1, 2, which also
    // gives logicFrameCount() its value.
    if (mFrameIndexes.isEmpty()) {
        qWarning() << "Creating default 1:1 frame mapping for" << mVideoFrameCount << "frames";
        mFrameIndexes.reserve(mVideoFrameCount);
        for (int i = 0; i < mVideoFrameCount; ++i)
            mFrameIndexes.append(i);
    }
}

// Defined here because the header just forward-declares the decoder and ReadAhead, and unique_ptr
// needs the full types to delete them.
TavPlaybackScreenTrack::~TavPlaybackScreenTrack() {
    release();
}

bool TavPlaybackScreenTrack::loadFrameIndexes() {
    const QString path = TavRecordFolder::join(folder(), TavRecordFolder::kFrameIndexFile);
    if (!QFile::exists(path)) {
        qWarning().noquote() << "Frame indexes file not found:" << path;
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCritical().noquote() << "Failed to open frame indexes file:" << path;
        return false;
    }
    // Bounded by the reader's largest count.
    const QByteArray bytes = file.read(8 + qint64(TavFrameIndexFile::kMaxEntries) * 4);
    QVector<qint32> entries;
    qint32 bad = 0;
    switch (TavFrameIndexFile::fromBytes(bytes, entries, &bad)) {
    case TavFrameIndexFile::ReadResult::UnsupportedVersion:
        qCritical() << "Unsupported frame index file version:" << bad;
        return false;
    case TavFrameIndexFile::ReadResult::InvalidCount:
        qCritical() << "Invalid frame count in file:" << bad;
        // No recording is that long: the pictures of a default mapping would be the wrong ones.
        mIndexTooLong = bad > TavFrameIndexFile::kMaxEntries;
        if (mIndexTooLong)
            setErrorText(
                QStringLiteral("%1 counts %2 frames, more than the %3 that a recording holds")
                    .arg(path, QString::number(bad), QString::number(TavFrameIndexFile::kMaxEntries)));
        return false;
    case TavFrameIndexFile::ReadResult::Ok:
        break;
    }
    // all_of is true for an empty list as well, so an index without entries counts as naming no
    // picture.
    if (std::all_of(entries.cbegin(), entries.cend(), [](qint32 entry) { return entry < 0; })) {
        mNoPicture = true;
        setErrorText(QStringLiteral("%1 names no picture for any frame: the recording holds none").arg(path));
        return false;
    }
    mFrameIndexes = entries;
    return true;
}

// Clamps twice: the logic frame to the index list, then the entry to the video. With entries -1,
// 0, 5 and 4 video frames, logic frame 0 gives -1 and so 0, frame 2 gives 5 and so 3, and frame 9
// reads the last entry and also gives 3.
int TavPlaybackScreenTrack::videoFrameFor(int logicFrame) const {
    const int n = mFrameIndexes.size();
    int video = logicFrame;
    if (n >= 1)
        video = mFrameIndexes.at(std::min(std::max(logicFrame, 0), n - 1));
    return std::min(std::max(video, 0), std::max(mVideoFrameCount - 1, 0));
}

void TavPlaybackScreenTrack::setFrame(int logicFrame) {
    if (!usable(mDecoder)) {
        mHasPicture = false;
        return;
    }
    const int n = mFrameIndexes.size();
    if (n < 1)
        qWarning() << "Frame indexes not loaded, using direct mapping";
    int a = logicFrame;
    if (n >= 1)
        a = std::min(std::max(a, 0), n - 1);
    const int video = videoFrameFor(logicFrame);
    mCurrentLogicFrame = a;
    if (video == mLastDecodedFrame && mHasPicture)
        return;
    if (!decodeInto(video)) {
        qWarning() << "Failed to decode frame" << video << "for logic frame" << a
                   << ", attempting decoder reinit";
        // Rebuilding ends the read-ahead too, so the second try and the rest of the plan use the
        // track's new decoder. mPicture survives the rebuild, which is what keeps the previous
        // frame visible.
        if (!(reinitDecoder() && decodeInto(video))) {
            qCritical() << "Complete failure to decode frame" << video
                        << "- decoder status:" << (mDecoder ? "valid" : "invalid")
                        << "- keeping previous frame";
            // A reinitialised decoder forgot the frame; the track still stands on it.
            mCurrentLogicFrame = a;
        }
    }
    mPicture.setDevicePixelRatio(mDevicePixelRatio);
}

bool TavPlaybackScreenTrack::decodeInto(int videoFrame) {
    QImage image;
    if (!(mReadAhead && mReadAhead->take(videoFrame, image))) {
        if (!mDecoder)
            return false;
        image = mDecoder->decodeFrame(videoFrame);
    }
    if (image.isNull())
        return false;
    mPicture = std::move(image);
    mHasPicture = true;
    mLastDecodedFrame = videoFrame;
    return true;
}

bool TavPlaybackScreenTrack::h264Supported() {
    if (h264Decoder::isSupported())
        return true;
    setErrorText(QStringLiteral("H264 decoder not supported on this system"));
    qCritical().noquote() << errorText();
    return false;
}

// Names the software decoder outright instead of asking PreferH264DecodeParams, so the hardware
// setting plays no part. The result may be invalid; the caller checks it.
std::unique_ptr<TavAVCodecDecoder> TavPlaybackScreenTrack::createSoftwareFallback() {
    H264DecodeParams software;
    software.decoderName = QStringLiteral("h264");
    software.hardwareDevice.clear();
    return std::make_unique<h264Decoder>(mVideoPath, software);
}

// Tries FFV1, then H.264 with the preferred parameters, then software H.264. The old decoder is
// closed before a new one opens the file; the index list and the frame count stay. On failure
// mDecoder is null, and setFrame shows nothing new until a later call succeeds.
bool TavPlaybackScreenTrack::reinitDecoder() {
    stopReadAhead();
    if (mDecoder)
        mDecoder->close();
    mDecoder.reset();
    mDecoder = openFfv1(mVideoPath, "FFV1 decoder reinitialization failed, falling back to H264");
    if (!mDecoder) {
        if (!h264Supported())
            return false;
        mDecoder = std::make_unique<h264Decoder>(mVideoPath,
                                                 h264Decoder::PreferH264DecodeParams(mHardwareAcceleration));
        if (!mDecoder->isValid()) {
            mDecoder = createSoftwareFallback();
            if (!mDecoder->isValid()) {
                setErrorText(QStringLiteral(
                    "Failed to reinitialize H264 decoder with both hardware and software options"));
                qCritical().noquote() << errorText();
                mDecoder.reset();
                return false;
            }
        }
    }
    // Forgets the decoded frame, so that setFrame decodes even when the same video frame is asked
    // for next.
    mHasPicture = false;
    mCurrentLogicFrame = -1;
    mLastDecodedFrame = -1;
    return true;
}

// Can run twice: the manager calls it before deleting the track, and the destructor calls it
// again, finding null pointers.
void TavPlaybackScreenTrack::release() {
    stopReadAhead();
    mPicture = QImage();
    mHasPicture = false;
    mFrameIndexes.clear();
    if (mDecoder)
        mDecoder->close();
    mDecoder.reset();
    mCurrentLogicFrame = -1;
    mLastDecodedFrame = -1;
    mVideoFrameCount = 0;
}

void TavPlaybackScreenTrack::paint(QPainter* painter) {
    if (!painter)
        return;
    // Tests the picture and not mHasPicture, which is also false after a rebuild while the old
    // picture is still held.
    if (!mPicture.isNull()) {
        if (mPicture.devicePixelRatio() != 1.0)
            painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter->drawImage(QPointF(0, 0), mPicture);
        return;
    }
    const QPaintDevice* device = painter->device();
    painter->fillRect(QRect(0, 0, device ? device->width() : 0, device ? device->height() : 0), Qt::black);
}

int TavPlaybackScreenTrack::nextChangeFrame() {
    return mCurrentLogicFrame < mVideoFrameCount - 1 ? mCurrentLogicFrame + 1 : -1;
}

void TavPlaybackScreenTrack::startReadAhead(const QVector<int>& logicFrames) {
    stopReadAhead();
    if (!usable(mDecoder))
        return;
    QVector<int> plan;
    // Logic frames that map to 5, 5, 6, 4, 7 give the plan 5, 6, 7. For the 4, take() returns
    // false and the track's own decoder does the work.
    for (int logic : logicFrames) {
        const int video = videoFrameFor(logic);
        // Only a rising list can be taken in order; a recording's index never goes back.
        if (plan.isEmpty() || video > plan.last())
            plan.append(video);
    }
    if (plan.isEmpty())
        return;
    // The thread needs a decoder of its own, since setFrame may use mDecoder at the same time.
    // When none opens, setFrame goes on without read-ahead.
    std::unique_ptr<TavAVCodecDecoder> decoder = openQuietly(mVideoPath, mHardwareAcceleration);
    if (decoder)
        mReadAhead = std::make_unique<ReadAhead>(std::move(decoder), std::move(plan));
}

void TavPlaybackScreenTrack::stopReadAhead() {
    mReadAhead.reset();
}
