#pragma once

#include "platform/codec/TavLibav.h"
#include "platform/codec/TavOutputFile.h"

#include <QImage>
#include <QSize>
#include <QStorageInfo>
#include <QString>
#include <memory>

namespace TavAV {

/// How an H.264 file is written.
struct H264WriterOptions {
    QSize frameSize;
    QString path;
    /// When not -1, the file is written through a copy of this descriptor, which stays the
    /// caller's; path then only names it.
    int descriptor = -1;
    int fps = 30;
    int crf = 18;
    QByteArray preset = "veryfast";
    QByteArray tune;
    /// Fragments at every key frame behind an empty index, each flushed to the file as it is
    /// complete, so that a writer that dies leaves every finished fragment readable.
    bool fragmented = false;
    int keyFrameInterval = 250;
    int threads = 0;    ///< 0: as many as the codec finds useful
    int lookahead = -1; ///< frames; -1: the preset's
    int bFrames = -1;   ///< -1: the preset's
    /// Writes beside the path and puts the file in place when finished (see OutputFile).
    bool replaceInOneStep = false;
    /// H264Queue only: each picture is copied into a buffer that an earlier one gave back, for a
    /// caller that paints every frame into the same picture (an export).
    bool reusePictures = false;
    /// Fragmented files only: the free space that the file leaves on its disk. A picture whose
    /// fragment would take the disk below it is not written, nor any after it; the file ends
    /// whole with the pictures before (diskFull()). The first picture is always written. 0 writes
    /// until the disk refuses.
    qint64 keepFreeBytes = 0;
};

/// The metadata key under which a file keeps a picture size that 4:2:0 cannot code (odd).
extern const char* const kFrameSizeKey;

/// Turns the quality of the callers (0..100) into x264's constant rate factor: 100 gives 18,
/// where small text stays crisp, 90 gives 20.
int crfForQuality(int quality);

/// A 4:2:0 picture for a video of this frame size (odd sides one larger), tagged as written.
Frame makePicture(QSize frameSize);
/// Converts image (scaled to the frame size when it differs) into a picture of makePicture.
bool fillPicture(const QImage& image, QSize frameSize, AVFrame* picture);

/// H.264 in 4:2:0 inside MP4, tagged with the colour matrix it is converted with. Any picture
/// size: an odd side is coded one pixel larger (the codec cannot crop a single pixel in 4:2:0),
/// the pixel aspect ratio keeps the shape for players, and the true size is stored for readers.
/// Not thread safe; one thread drives it.
class H264Writer {
public:
    H264Writer() = default;
    ~H264Writer();
    H264Writer(const H264Writer&) = delete;
    H264Writer& operator=(const H264Writer&) = delete;

    bool open(const H264WriterOptions& options);
    /// Encodes one picture (from makePicture and fillPicture) at the given time in frames.
    /// forceKey starts a new key frame. The encoder may keep a reference to the picture.
    bool write(AVFrame* picture, qint64 frameTime, bool forceKey = false);
    /// Drains the encoder, writes the index and closes the file; false when any step failed.
    bool finish();
    /// Closes the file without finishing it.
    void abandon();
    bool isOpen() const { return mEncoder != nullptr; }
    QString error() const { return mError; }
    /// True once a picture was left out to keep H264WriterOptions::keepFreeBytes free.
    bool diskFull() const { return mDiskFull; }
    /// Pictures handed to the file, in order; those left out for space are not counted.
    qint64 framesWritten() const { return mFramesWritten; }

private:
    bool fail(const QString& error);
    bool drain(const AVFrame* frame);
    /// Whether a packet of this many bytes, with what the muxer still holds, fits above the
    /// space to keep free.
    bool roomFor(qint64 bytes);

    H264WriterOptions mOptions;
    OutputFile mTarget;
    Output mOutput;
    CodecContext mEncoder;
    Packet mPacket;
    AVStream* mStream = nullptr;
    QString mError;
    bool mFailed = false;
    bool mWroteFrame = false;
    QStorageInfo mDisk;
    /// Bytes handed to the muxer that it keeps in memory until the fragment is complete.
    qint64 mPendingBytes = 0;
    qint64 mFragments = 0;
    qint64 mFramesWritten = 0;
    bool mDiskFull = false;
};

} // namespace TavAV

namespace TavAV {

/// An H264Writer on a thread of its own, fed through a bounded queue. Calls come from one thread.
class H264Queue {
public:
    H264Queue(const H264WriterOptions& options, int capacity, int keyFrameGapMs);
    ~H264Queue();
    H264Queue(const H264Queue&) = delete;
    H264Queue& operator=(const H264Queue&) = delete;

    bool isFull() const;
    /// Waits for room; false after a failure, once the disk is full or once finishing began.
    bool add(const QImage& image);
    /// See H264Writer::diskFull; from then on pictures are refused.
    bool isDiskFull() const;
    /// The pictures in the file; final once finish() has returned.
    qint64 framesWritten() const;
    /// Writes what is queued and finishes the file; the same answer on every call.
    bool finish();
    /// Drops what is queued and lets the file go unfinished.
    void abandon();
    QString error() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace TavAV
