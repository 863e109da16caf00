#pragma once

#include <QRectF>
#include <QString>

class QPainter;
class TavLottie;

/// A wheel effect: its length in playback frames and the painting of one of its frames.
class TavMouseWheelLottie {
public:
    enum Kind { None = 0, Arrow, KindCount };

    TavMouseWheelLottie(const TavMouseWheelLottie&) = delete;
    TavMouseWheelLottie& operator=(const TavMouseWheelLottie&) = delete;

    virtual double frameRateRaw() const;
    virtual double frameCountRaw() const;
    virtual ~TavMouseWheelLottie();
    /// frameCountRaw at the playback rate, to the nearest whole frame.
    virtual int frameCount() const;
    /// down: the wheel turned towards the user (delta <= 0).
    virtual void paint(QPainter* painter, int frame, const QRectF& square, bool down) = 0;

    void setFps(int fps) { mFps = fps; }
    virtual int kind() const = 0;

protected:
    explicit TavMouseWheelLottie(const QString& animation = QString());

    int mFps = 30;
    TavLottie* mLottie = nullptr;
};

/// A new wheel effect of the kind, owned by the caller; null for an unknown kind.
TavMouseWheelLottie* createWheelEffect(int fps, int kind);
