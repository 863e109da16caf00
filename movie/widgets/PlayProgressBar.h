#pragma once

#include "movie/TavMovieExport.h"

#include <QColor>
#include <QRectF>
#include <QWidget>

/// The time bar of the play bar: the whole recording, the trim range between two anchors, and the
/// played part. Dragging inside the range seeks, dragging an anchor trims; both are reported by
/// signals. Until it has a duration, or while it is no wider than high, the bar shows only its
/// groove and ignores the mouse.
class TAVMOVIE_EXPORT PlayProgressBar : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int barHeight READ barHeight WRITE setBarHeight)
    Q_PROPERTY(QColor playedColor READ playedColor WRITE setPlayedColor)
public:
    enum DragMode { NoDrag = 0, DragPlayTime = 1, DragStart = 2, DragEnd = 3 };
    enum Anchor { StartAnchor = 0, EndAnchor = 1 };

    explicit PlayProgressBar(QWidget* parent);

    int barHeight() const { return mBarHeight; }
    /// The bar's fixed height becomes 1.5 times h, rounded up.
    void setBarHeight(int h);
    QColor playedColor() const { return mPlayedColor; }
    void setPlayedColor(const QColor& color);

    /// A new duration resets the range to the whole recording and the play time to 0.
    void setDuration(int ms);
    /// During a time drag the time waits for the release; otherwise it is taken unclamped.
    void setPlayTime(int ms);
    /// Taken as given (not reordered); the play time is clamped into it. Emits nothing.
    void setPlayRange(int start, int end);
    int rangeStartMs() const { return int(mRangeStartMs); }
    int rangeEndMs() const { return int(mRangeEndMs); }
    int playTimeMs() const { return int(mPlayTimeMs); }
    int durationMs() const { return int(mDurationMs); }
    void setShowRangeAnchors(bool show);
    bool isDragging() const { return mDragMode != NoDrag; }

    QSize sizeHint() const override;

signals:
    void sigPlayTimePress();
    void sigPlayTimeRelease();
    void sigPlayTimeChanged(int playTimeMs);
    void sigPlayRangeChanged(int start, int end, int type);
    void sigRangeAdjustStart(int anchor);
    void sigRangeAdjustEnd(int anchor);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool usable() const;
    QRectF wholeBarArea() const;
    QRectF rangeBarArea() const;
    QRectF playedBarArea() const;
    QRectF leftAnchorArea() const;
    QRectF rightAnchorArea() const;
    double timeAt(int x) const;
    void clampPlayTime();
    void moveAnchor(int x);

    int mDragMode = NoDrag;
    bool mShowRangeAnchors = true;
    int mBarHeight = 20;
    QColor mPlayedColor = Qt::red;
    double mDurationMs = 0;
    double mPlayTimeMs = 0;
    double mRangeStartMs = 0;
    double mRangeEndMs = 0;
    bool mHovered = false;
    int mPendingPlayTimeMs = -1;
    double mDragTimeMs = -1.0;
};
