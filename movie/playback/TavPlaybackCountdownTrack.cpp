/*
 * Turns the current frame into a time box or a progress bar and paints it over the video
 * rectangle. setFrame and the other setters only store values; paint picks the style and works out
 * the text or the bar width afresh, so nothing is cached between frames. In range mode both styles
 * measure from mRangeStart to mRangeEnd instead of over the whole recording.
 */
#include "movie/playback/TavPlaybackCountdownTrack.h"

#include <QFontMetrics>
#include <QPainter>

#include <cmath>

namespace {
constexpr int kBoxPadWidth = 16;
constexpr int kBoxPadHeight = 8;
constexpr int kBoldWeight = 75;
} // namespace

TavPlaybackCountdownTrack::TavPlaybackCountdownTrack(const QString& folder)
    : TavPlaybackTrack(QStringLiteral("CountdownTrack"), folder) {}

QString TavPlaybackCountdownTrack::timeText(int seconds) {
    const auto two = [](int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
    if (seconds < 3600)
        return QStringLiteral("%1:%2").arg(two(seconds % 3600 / 60), two(seconds % 60));
    return QStringLiteral("%1:%2:%3").arg(two(seconds / 3600), two(seconds % 3600 / 60), two(seconds % 60));
}

QString TavPlaybackCountdownTrack::boxText(int frame, int totalFrames, double frameRate) {
    // A negative frame counts as 0. The rate must not be 0, which paintTimeBox checks first; frame
    // 80 of 250 at 25 gives "00:03/00:10".
    const QString elapsed = timeText(int(std::max(frame, 0) / frameRate));
    return QStringLiteral("%1/%2").arg(elapsed, timeText(int(totalFrames / frameRate)));
}

void TavPlaybackCountdownTrack::paint(QPainter* painter) {
    if (!mVisible || !painter)
        return;
    if (mStyle == ProgressBar)
        paintProgressBar(painter);
    else
        paintTimeBox(painter);
}

void TavPlaybackCountdownTrack::paintTimeBox(QPainter* painter) {
    if (mTotalFrames == 0 || mFps == 0)
        return;
    const double rate = mFps * mTimeScale;
    if (rate <= 0)
        return;
    QString text;
    if (mRangeMode) {
        // The frame is clamped into the range and then counted from its start: in 100 to 200,
        // frame 150 reads as 50 of 100 and frame 30 as 0.
        const int frame = std::min(std::max(mCurrentFrame, mRangeStart), mRangeEnd) - mRangeStart;
        text = boxText(frame, mRangeEnd - mRangeStart, rate);
    } else {
        text = boxText(mCurrentFrame, mTotalFrames, rate);
    }
    painter->save();
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(int(std::lround(mFontSize * mPixelRatio)));
    font.setWeight(kBoldWeight);
    painter->setFont(font);
    const QSize size = QFontMetrics(font).size(Qt::TextSingleLine, text);
    const int w = mVideoRect.width();
    const int h = mVideoRect.height();
    // With 16 added to the text width and 8 to its height, the box ends 2 pixels from the right
    // edge and 6 from the bottom; range mode moves it 5 further in.
    QRect box(w - size.width() - 18, h - size.height() - 14, size.width() + kBoxPadWidth,
              size.height() + kBoxPadHeight);
    double radius = 6 * mPixelRatio;
    if (mRangeMode) {
        box.translate(-5, -5);
        radius = 4 * mPixelRatio;
    }
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor(0, 0, 0, 128));
    painter->drawRoundedRect(box, radius, radius);
    painter->setPen(Qt::white);
    painter->drawText(box, Qt::AlignCenter, text);
    painter->restore();
}

void TavPlaybackCountdownTrack::paintProgressBar(QPainter* painter) {
    if (mTotalFrames == 0)
        return;
    double progress = double(mCurrentFrame) / mTotalFrames;
    if (mRangeMode) {
        const int frame = std::min(std::max(mCurrentFrame, mRangeStart), mRangeEnd);
        progress = mRangeEnd > mRangeStart ? double(frame - mRangeStart) / (mRangeEnd - mRangeStart) : 0.0;
    }
    // Frame 50 of 200 on a width of 1920 fills 480 pixels; the clamp keeps a frame past the total
    // from running over the width.
    progress = std::min(1.0, std::max(0.0, progress));
    const int w = mVideoRect.width();
    const int h = mVideoRect.height();
    painter->fillRect(QRect(0, h - mBarHeight, w, mBarHeight), mBarBackground);
    if (progress > 0)
        painter->fillRect(QRect(0, h - mBarHeight, int(w * progress), mBarHeight), mBarColor);
}
