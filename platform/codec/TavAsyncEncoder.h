#pragma once

#include "platform/codec/TavAVCodecExport.h"

#include <QImage>
#include <QSize>
#include <QString>
#include <memory>

/// Writes screen pictures to an H.264 MP4 on a thread of its own, behind a bounded queue.
///
/// The file is fragmented at every key frame and each fragment reaches the disk as soon as it is
/// complete, so a process that dies leaves a video that plays up to its last fragment. Pictures
/// of any size are accepted, odd ones too. All calls come from one thread (the owner's).
class TAVAVCODEC_EXPORT TavAsyncEncoder {
public:
    struct Params {
        QSize frameSize;
        int pixelFormat = 6; ///< the QImage::Format the pictures come in; others are converted
        QString outputPath;
        int fps = 30;               ///< the video's own rate: frame n is shown at n / fps seconds
        int quality = 100;          ///< 0..100; 100 keeps small text crisp
        int bFrames = 0;            ///< B-frames between references; 0 keeps every picture's delay short
        int queueCapacity = 10;     ///< pictures that may wait; beyond that the encoder is busy
        int keyFrameGapTenths = 10; ///< longest wait for a key frame, in 0.1 s of real time
        int threads = 4;            ///< encoder threads; 0 lets the codec choose
        /// The free space that the video leaves on its disk; 0 writes until the disk refuses.
        /// A picture that would take the disk below it ends the video (see isDiskFull()); the
        /// first picture is always written.
        qint64 keepFreeBytes = 0;
        /// When not -1, the video is written through a copy of this descriptor (the caller's
        /// stays the caller's), and outputPath only names it.
        int outputDescriptor = -1;
    };

    explicit TavAsyncEncoder(const Params& params);
    /// Finishes the file as waitForClosed() does.
    ~TavAsyncEncoder();
    TavAsyncEncoder(const TavAsyncEncoder&) = delete;
    TavAsyncEncoder& operator=(const TavAsyncEncoder&) = delete;

    /// True while the queue is full; a caller that keeps time skips the picture then.
    bool isBusy() const;
    /// True once a picture did not fit above Params::keepFreeBytes. The video then ends, whole,
    /// with the pictures before that one; later pictures are refused.
    bool isDiskFull() const;
    /// Queues a picture (waiting for room when the queue is full) and returns the number it was
    /// given: 0, 1, 2 ... in the order of the calls, whatever index says. After a failure the
    /// picture is dropped and -1 returned.
    int addFrame(int index, const QImage& image);
    /// Encodes what is queued, finishes and closes the file; returns when it is closed. True
    /// when the whole video was written. Later calls return the same answer.
    bool waitForClosed();
    /// Why the file is not whole; empty while all is well.
    QString lastError() const;
    /// The pictures that the finished file holds, numbered from 0; final once waitForClosed()
    /// has returned. Fewer than were added when the disk was full or a write failed.
    int framesWritten() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};
