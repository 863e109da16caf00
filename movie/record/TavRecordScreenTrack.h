#pragma once

#include "movie/record/TavRecordTrack.h"

/// Records the pixels of the area: on every logic frame whose picture changed, while the encoder
/// is free, a capture goes to the encoder of "screen_record.mp4"; "frame_indexes.dat" maps every
/// logic frame to the video frame that shows it.
class TavRecordScreenTrack : public TavRecordTrack {
    Q_OBJECT
public:
    /// The video's own rate; the frame index, not the video, tells when a picture was shown.
    static constexpr int kEncoderFps = 30;

    TavRecordScreenTrack(const QRect& area, const TavFolder& folder, QObject* unused = nullptr,
                         int quality = 100);
    ~TavRecordScreenTrack() override;

    void onFrame(int frame) override;
    void stop(qint64 frames, qint64 durationMs) override;
    void setArea(const QRect& area) override;
    /// The area's size as asked for, before it was made even: the picture's last row and column
    /// of that size are repeated into the rounding, so that the coded colours stay true at the edge.
    void setAskedSize(const QSize& size);

    /// Frees the capture objects. The frame index goes too once it is written; an index that stop
    /// has not written yet stays for it.
    void releaseCapture();
    /// Why the video holds no picture (no display, every capture failed); empty once it holds one.
    QString noPictureReason() const;
    /// Whether stop finished the video: the encoder closed it with every picture written.
    bool videoWhole() const;
    /// True once the video ended to keep TavDiskReserve::kBytes free on its disk. It is whole
    /// with the pictures before; later logic frames show its last picture.
    bool diskFull() const;

private:
    struct Private;
    Private* d;
};
