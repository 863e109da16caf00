#pragma once

#include "movie/playback/TavPlaybackTrack.h"

#include <QImage>
#include <QVector>
#include <memory>

class TavAVCodecDecoder;

/// The recorded screen: the video of a recording's "Screen" folder, each logic frame mapped to a
/// video frame through "frame_indexes.dat", the last decoded picture painted over the whole image.
class TavPlaybackScreenTrack : public TavPlaybackTrack {
    Q_OBJECT
public:
    TavPlaybackScreenTrack(double devicePixelRatio, const QString& folder, bool hardwareAcceleration);
    ~TavPlaybackScreenTrack() override;

    bool loadFrameIndexes();
    bool reinitDecoder();
    /// Drops the picture, the index list and the decoder.
    void release();

    void setFrame(int logicFrame) override;
    void paint(QPainter* painter) override;
    int nextChangeFrame() override;

    int logicFrameCount() const { return mFrameIndexes.size(); }
    /// The frame index counts more frames than a recording holds: the track has no mapping to
    /// fall back on, and its error text says so.
    bool indexTooLong() const { return mIndexTooLong; }
    /// The frame index says that no logic frame shows a picture (its entries are all -1): the
    /// recording captured none, and its error text says so.
    bool holdsNoPicture() const { return mNoPicture; }
    int videoFrameCount() const { return mVideoFrameCount; }
    QImage picture() const { return mPicture; }
    /// The video frame that setFrame shows for a logic frame.
    int videoFrameFor(int logicFrame) const;

    /// Decodes the pictures of these logic frames, in this order, on a thread of its own a few
    /// frames ahead of setFrame, which then only takes them. Frames asked for out of the plan are
    /// decoded as usual. Ends with stopReadAhead, release or destruction.
    void startReadAhead(const QVector<int>& logicFrames);
    void stopReadAhead();

private:
    bool decodeInto(int videoFrame);
    /// Whether H.264 can be decoded here; sets and logs the error text when not.
    bool h264Supported();
    std::unique_ptr<TavAVCodecDecoder> createSoftwareFallback();

    class ReadAhead;
    bool mNoPicture = false;
    std::unique_ptr<TavAVCodecDecoder> mDecoder;
    std::unique_ptr<ReadAhead> mReadAhead;
    QString mVideoPath;
    QImage mPicture;
    int mCurrentLogicFrame = -1;
    int mLastDecodedFrame = -1;
    int mVideoFrameCount = 0;
    double mDevicePixelRatio = 1.0;
    bool mHasPicture = false;
    bool mIndexTooLong = false;
    bool mHardwareAcceleration = false;
    QVector<int> mFrameIndexes;
};
