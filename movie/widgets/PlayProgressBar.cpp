/*
 * Maps times to pixels and back, paints the bar from that mapping, and turns mouse drags into seek
 * and trim signals. A press picks the drag mode, moves act according to it, and the release
 * reports the end and clears it. Positions divide by the duration and the groove width, so the
 * mouse handlers and the painting check usable() before they ask for one. While the play time is
 * dragged, the dragged time and the time set from outside are held apart, and the release settles
 * which one stays.
 */
#include "movie/widgets/PlayProgressBar.h"

#include "movie/widgets/PlayProgressGeometry.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>
#include <utility>

namespace {
const QColor kWholeColor(208, 208, 208, 255);
const QColor kRangeColor(189, 189, 189, 255);
constexpr double kRadius = 4.0;
constexpr int kLighter = 120;
constexpr double kPenWidth = 2.0;
} // namespace

namespace PlayProgressGeometry {

// A width above the height also keeps the groove width, width - height, above 0, so timeAt() never
// divides by zero.
bool usable(double durationMs, int width, int height) {
    return durationMs > 0 && width > height;
}

// Half a height stays free at either end, which leaves room for the anchors and the hover knob at
// the extremes. A 200 x 20 widget gives x 10, y 5, width 180, height 10.
QRectF wholeBar(int width, int height) {
    return QRectF(0.5 * height, 0.25 * height, width - height, 0.5 * height);
}

double xOf(double ms, double durationMs, const QRectF& whole) {
    return whole.left() + whole.width() * ms / durationMs;
}

// The inverse of xOf(). An x outside the groove gives a time below 0 or above the duration, so
// callers clamp the result.
double timeAt(int x, double durationMs, const QRectF& whole) {
    return (x - whole.left()) * durationMs / whole.width();
}

double clampIntoRange(double t, double start, double end) {
    const double q = t > end ? end : t;
    return q > start ? q : start;
}

} // namespace PlayProgressGeometry

using namespace PlayProgressGeometry;

PlayProgressBar::PlayProgressBar(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("PlayProgressBar"));
    setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Fixed);
    // Without tracking, moves would arrive only while a button is held, and the cursor could not
    // change over an anchor.
    setAttribute(Qt::WA_MouseTracking);
}

void PlayProgressBar::setBarHeight(int h) {
    mBarHeight = h;
    setFixedHeight(int(std::ceil(1.5 * h)));
    update();
}

void PlayProgressBar::setPlayedColor(const QColor& color) {
    mPlayedColor = color;
    update();
}

void PlayProgressBar::setDuration(int ms) {
    // The same duration again must not throw away a trim range that is already set.
    if (ms == mDurationMs)
        return;
    mDurationMs = ms;
    mRangeStartMs = 0;
    mPlayTimeMs = 0;
    mRangeEndMs = ms;
    update();
}

void PlayProgressBar::setPlayTime(int ms) {
    // The dragged time stays on show; the newest time from outside is kept for
    // mouseReleaseEvent().
    if (mDragMode == DragPlayTime) {
        mPendingPlayTimeMs = ms;
        return;
    }
    mPlayTimeMs = ms;
    update();
}

void PlayProgressBar::setPlayRange(int start, int end) {
    mRangeStartMs = start;
    mRangeEndMs = end;
    clampPlayTime();
    update();
}

void PlayProgressBar::setShowRangeAnchors(bool show) {
    mShowRangeAnchors = show;
    update();
}

QSize PlayProgressBar::sizeHint() const {
    return QSize(QWidget::sizeHint().width(), mBarHeight);
}

bool PlayProgressBar::usable() const {
    return PlayProgressGeometry::usable(mDurationMs, width(), height());
}

QRectF PlayProgressBar::wholeBarArea() const {
    return wholeBar(width(), height());
}

QRectF PlayProgressBar::rangeBarArea() const {
    const QRectF whole = wholeBarArea();
    const double left = xOf(mRangeStartMs, mDurationMs, whole);
    return QRectF(QPointF(left, whole.top()), QPointF(xOf(mRangeEndMs, mDurationMs, whole), whole.bottom()));
}

QRectF PlayProgressBar::playedBarArea() const {
    const QRectF whole = wholeBarArea();
    // The drag time is -1 when no time is being dragged, so 0 counts as a valid dragged position.
    const double t = (mDragMode == DragPlayTime && mDragTimeMs >= 0) ? mDragTimeMs : mPlayTimeMs;
    const double left = rangeBarArea().left();
    return QRectF(QPointF(left, whole.top()), QPointF(xOf(t, mDurationMs, whole), whole.bottom()));
}

// Centred on the edge of the range and as high as the widget: at height 30 it is 7.5 wide and
// begins 3.75 left of the edge.
QRectF PlayProgressBar::leftAnchorArea() const {
    const double h = height();
    return QRectF(rangeBarArea().left() - 0.125 * h, 0, 0.25 * h, h);
}

QRectF PlayProgressBar::rightAnchorArea() const {
    const double h = height();
    return QRectF(rangeBarArea().right() - 0.125 * h, 0, 0.25 * h, h);
}

double PlayProgressBar::timeAt(int x) const {
    return PlayProgressGeometry::timeAt(x, mDurationMs, wholeBarArea());
}

void PlayProgressBar::clampPlayTime() {
    mPlayTimeMs = clampIntoRange(mPlayTimeMs, mRangeStartMs, mRangeEndMs);
}

void PlayProgressBar::mousePressEvent(QMouseEvent* event) {
    mDragMode = NoDrag;
    if (!usable())
        return;
    const QPointF point = event->pos();
    // The anchors overlap the range bar, so they are tested first. If the range is empty both
    // anchors coincide and the start anchor wins; dragging it to the right then makes it the end
    // anchor.
    if (mShowRangeAnchors && leftAnchorArea().contains(point)) {
        mDragMode = DragStart;
        emit sigRangeAdjustStart(StartAnchor);
    } else if (mShowRangeAnchors && rightAnchorArea().contains(point)) {
        mDragMode = DragEnd;
        emit sigRangeAdjustStart(EndAnchor);
    } else if (rangeBarArea().contains(point)) {
        mDragMode = DragPlayTime;
        const double t = clampIntoRange(timeAt(event->pos().x()), mRangeStartMs, mRangeEndMs);
        mDragTimeMs = t;
        // Cleared before the signals, so that a time set by one of their receivers is kept for the
        // release.
        mPendingPlayTimeMs = -1;
        emit sigPlayTimePress();
        emit sigPlayTimeChanged(int(t));
    }
    update();
}

void PlayProgressBar::moveAnchor(int x) {
    // Taken before a possible swap, so the move that crosses the other anchor is still reported
    // under the old one.
    const int type = mDragMode == DragStart ? StartAnchor : EndAnchor;
    double s = timeAt(x);
    if (s > mDurationMs)
        s = mDurationMs;
    if (s < 0)
        s = 0;
    if (mDragMode == DragStart) {
        mRangeStartMs = s;
        // Crossing the other anchor swaps the roles and keeps start <= end. With a range of 2000
        // to 5000, dragging the start to 6000 gives 5000 to 6000, and the drag goes on as DragEnd.
        if (mRangeStartMs > mRangeEndMs) {
            std::swap(mRangeStartMs, mRangeEndMs);
            mDragMode = DragEnd;
        }
    } else {
        mRangeEndMs = s;
        if (mRangeEndMs < mRangeStartMs) {
            std::swap(mRangeStartMs, mRangeEndMs);
            mDragMode = DragStart;
        }
    }
    clampPlayTime();
    emit sigPlayRangeChanged(int(mRangeStartMs), int(mRangeEndMs), type);
}

void PlayProgressBar::mouseMoveEvent(QMouseEvent* event) {
    if (!usable()) {
        setCursor(Qt::ArrowCursor);
        return;
    }
    const int x = event->pos().x();
    switch (mDragMode) {
    case DragPlayTime: {
        const double t = clampIntoRange(timeAt(x), mRangeStartMs, mRangeEndMs);
        mDragTimeMs = t;
        // Drops a time set before this move; only one that arrives after the last move can replace
        // the dragged time.
        mPendingPlayTimeMs = -1;
        emit sigPlayTimeChanged(int(t));
        update();
        break;
    }
    case DragStart:
    case DragEnd:
        moveAnchor(x);
        update();
        break;
    default: {
        const QPointF point = event->pos();
        const bool onAnchor =
            mShowRangeAnchors && (leftAnchorArea().contains(point) || rightAnchorArea().contains(point));
        setCursor(onAnchor ? Qt::SizeHorCursor : Qt::ArrowCursor);
        break;
    }
    }
}

void PlayProgressBar::mouseReleaseEvent(QMouseEvent* event) {
    Q_UNUSED(event)
    if (mDragMode == DragPlayTime) {
        if (mDragTimeMs >= 0)
            mPlayTimeMs = mDragTimeMs;
        // The mode is still DragPlayTime here, so a setPlayTime() call from a receiver becomes
        // pending and is applied below.
        emit sigPlayTimeRelease();
    } else if (mDragMode == DragStart || mDragMode == DragEnd) {
        emit sigRangeAdjustEnd(mDragMode == DragStart ? StartAnchor : EndAnchor);
    }
    mDragMode = NoDrag;
    mDragTimeMs = -1;
    // A pending time is newer than the last move, so it takes precedence over the dragged time.
    if (mPendingPlayTimeMs >= 0) {
        mPlayTimeMs = mPendingPlayTimeMs;
        mPendingPlayTimeMs = -1;
    }
    update();
}

void PlayProgressBar::enterEvent(QEvent* event) {
    Q_UNUSED(event)
    mHovered = true;
    update();
}

void PlayProgressBar::leaveEvent(QEvent* event) {
    Q_UNUSED(event)
    mHovered = false;
    update();
}

void PlayProgressBar::paintEvent(QPaintEvent* event) {
    Q_UNUSED(event)
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF whole = wholeBarArea();
    if (whole.width() > 0) {
        painter.setBrush(kWholeColor);
        painter.drawRoundedRect(whole, kRadius, kRadius);
    }
    // Without a duration or room, positions are undefined: the groove stays empty.
    if (!usable())
        return;
    painter.setBrush(kRangeColor);
    painter.drawRoundedRect(rangeBarArea(), kRadius, kRadius);

    const QPen hoverPen(Qt::white, kPenWidth, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    const QRectF played = playedBarArea();
    // setPlayTime() does not clamp, so the play time can lie before the range start; the width is
    // then negative and neither the played part nor the knob is drawn.
    if (played.width() >= 0) {
        painter.setBrush(mPlayedColor.lighter(kLighter));
        painter.drawRoundedRect(played, kRadius, kRadius);
        if (mHovered) {
            const double side = 0.5 * height();
            painter.setPen(hoverPen);
            painter.setBrush(mPlayedColor);
            painter.drawEllipse(QPointF(played.right(), whole.center().y()), side / 2, side / 2);
            painter.setPen(Qt::NoPen);
        }
    }
    if (mShowRangeAnchors) {
        painter.setPen(mHovered ? hoverPen : QPen(Qt::NoPen));
        painter.setBrush(mPlayedColor);
        painter.drawRoundedRect(leftAnchorArea(), kRadius, kRadius);
        painter.drawRoundedRect(rightAnchorArea(), kRadius, kRadius);
    }
}
