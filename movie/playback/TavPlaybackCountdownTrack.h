#pragma once

#include "movie/playback/TavPlaybackTrack.h"

#include <QColor>
#include <QRect>

/// The time of the recording in every frame: a box in the bottom-right corner with the elapsed and
/// the total time (style 0), or a thin progress bar along the bottom edge (style 1).
class TavPlaybackCountdownTrack : public TavPlaybackTrack {
    Q_OBJECT
public:
    enum Style { TimeBox = 0, ProgressBar = 1 };

    explicit TavPlaybackCountdownTrack(const QString& folder);

    void setVisible(bool visible) { mVisible = visible; }
    void setPixelRatio(double ratio) { mPixelRatio = ratio; }
    void setTotalFrames(int frames) { mTotalFrames = frames; }
    void setFps(int fps) { mFps = fps; }
    void setVideoRect(const QRect& rect) { mVideoRect = rect; }
    void setPlaying(bool playing) { mPlaying = playing; }
    void setStyle(int style) { mStyle = style; }

    void setFrame(int logicFrame) override { mCurrentFrame = logicFrame; }
    void paint(QPainter* painter) override;
    int nextChangeFrame() override { return mCurrentFrame; }
    bool isVisible() const override { return mVisible; }

    /// "mm:ss" below an hour, "hh:mm:ss" from one on; seconds truncated.
    static QString timeText(int seconds);
    /// "elapsed/total" of the frame at the rate.
    static QString boxText(int frame, int totalFrames, double frameRate);

private:
    void paintTimeBox(QPainter* painter);
    void paintProgressBar(QPainter* painter);

    bool mVisible = true;
    bool mPlaying = false;
    int mCurrentFrame = 0;
    int mTotalFrames = 0;
    int mFps = 25;
    double mTimeScale = 1.0;
    QRect mVideoRect;
    bool mRangeMode = false;
    int mRangeStart = 0;
    int mRangeEnd = 0;
    int mStyle = TimeBox;
    QColor mBarColor{0, 122, 255, 255};
    QColor mBarBackground{200, 200, 200, 255};
    int mBarHeight = 6;
    int mFontSize = 16;
    double mPixelRatio = 1.0;
};
