#pragma once

#include <QRectF>
#include <QString>

class QPainter;
class TavLottie;

/// A click effect: its timing in playback frames and the painting of one of its frames into a
/// square around the pointer. Most kinds play a Lottie animation of the library's resources.
class TavMouseButtonLottie {
public:
    enum Kind { None = 0, Ray, Floral, Fireworks, Starts, Ripple, Conventional, KindCount };

    TavMouseButtonLottie(const TavMouseButtonLottie&) = delete;
    TavMouseButtonLottie& operator=(const TavMouseButtonLottie&) = delete;

    /// The animation frame at which a held button pauses the effect.
    virtual int holdFrameRaw() const = 0;
    virtual double frameRateRaw() const;
    virtual double frameCountRaw() const;
    virtual ~TavMouseButtonLottie();
    /// holdFrameRaw at the playback rate, truncated.
    virtual int holdFrame() const;
    /// frameCountRaw at the playback rate, to the nearest whole frame.
    virtual int frameCount() const;
    /// Whether the effect pauses while the button is held.
    virtual bool holdsWhilePressed() const = 0;
    /// Frame is a playback frame of the effect from 0; button 0 left, 1 right, 2 middle.
    virtual void paint(QPainter* painter, int frame, const QRectF& square, int button) = 0;

    void setFps(int fps) { mFps = fps; }
    int fps() const { return mFps; }
    virtual int kind() const = 0;

protected:
    explicit TavMouseButtonLottie(const QString& animation = QString());
    /// The animation's frame at a playback frame.
    float lottieFrame(int frame) const;
    void paintAnimation(QPainter* painter, int frame, const QRectF& rect, double angle);

    int mFps = 30;
    TavLottie* mLottie = nullptr;
};

/// A new click effect of the kind, owned by the caller; null for an unknown kind.
TavMouseButtonLottie* createButtonEffect(int fps, int kind);

/// Registers the library's animations (idempotent).
void registerMouseEffectResources();

/// frames × fps / rate, to the nearest whole frame (halves away from zero); 0 for a rate of 0.
int effectFrames(double frames, int fps, double rate);
