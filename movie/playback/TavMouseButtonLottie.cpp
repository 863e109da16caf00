#include "movie/playback/TavMouseButtonLottie.h"

#include "platform/lottie/TavLottie.h"

#include <QDebug>
#include <QPainter>

#include <cmath>

void registerMouseEffectResources() {
    // The bundle is compiled into this library; registering it again changes nothing.
    Q_INIT_RESOURCE(TavScreenRecord);
}

int effectFrames(double frames, int fps, double rate) {
    if (rate <= 0)
        return 0;
    return int(std::round(frames * fps / rate));
}

namespace {
constexpr double kDefaultRate = 30.0;
constexpr double kBloomScale = 1.3;
constexpr double kRayAngle = 50.0;
} // namespace

TavMouseButtonLottie::TavMouseButtonLottie(const QString& animation) {
    if (!animation.isEmpty())
        mLottie = new TavLottie(animation);
}

TavMouseButtonLottie::~TavMouseButtonLottie() {
    delete mLottie;
}

double TavMouseButtonLottie::frameRateRaw() const {
    if (!mLottie) {
        qCritical() << "TavMouseButtonLottie::frameRateRaw: mLottie is nullptr!";
        return kDefaultRate;
    }
    return mLottie->frameRate();
}

double TavMouseButtonLottie::frameCountRaw() const {
    if (!mLottie) {
        qCritical() << "TavMouseButtonLottie::frameCountRaw: mLottie is nullptr!";
        return 0;
    }
    return double(mLottie->totalFrame());
}

int TavMouseButtonLottie::holdFrame() const {
    const double rate = frameRateRaw();
    return rate > 0 ? int(mFps * holdFrameRaw() / rate) : 0;
}

int TavMouseButtonLottie::frameCount() const {
    return effectFrames(frameCountRaw(), mFps, frameRateRaw());
}

float TavMouseButtonLottie::lottieFrame(int frame) const {
    return mFps > 0 ? float(frameRateRaw() * frame / mFps) : 0.0f;
}

void TavMouseButtonLottie::paintAnimation(QPainter* painter, int frame, const QRectF& rect, double angle) {
    if (painter && mLottie)
        mLottie->paint(painter, lottieFrame(frame), rect, angle);
}

namespace {

QRectF scaledAboutCentre(const QRectF& square, double scale) {
    const QSizeF size = square.size() * scale;
    return QRectF(square.center() - QPointF(size.width() / 2, size.height() / 2), size);
}

class ButtonNone final : public TavMouseButtonLottie {
public:
    int holdFrameRaw() const override { return 0; }
    double frameRateRaw() const override { return kDefaultRate; }
    double frameCountRaw() const override { return 0; }
    bool holdsWhilePressed() const override { return false; }
    void paint(QPainter*, int, const QRectF&, int) override {}
    int kind() const override { return None; }
};

class ButtonRay final : public TavMouseButtonLottie {
public:
    ButtonRay()
        : TavMouseButtonLottie(QStringLiteral(":/TavScreenRecord/click_ray.json")) {}
    int holdFrameRaw() const override { return 9; }
    bool holdsWhilePressed() const override { return true; }
    void paint(QPainter* painter, int frame, const QRectF& square, int button) override {
        const double angle = button == 0 ? -kRayAngle : button == 1 ? kRayAngle : 0.0;
        paintAnimation(painter, frame, square, angle);
    }
    int kind() const override { return Ray; }
};

/// The kinds drawn 1.3 times the square, about its centre.
class ButtonBloom : public TavMouseButtonLottie {
public:
    ButtonBloom(int kind, const QString& animation, int holdFrame, bool holds)
        : TavMouseButtonLottie(animation)
        , mKind(kind)
        , mHold(holdFrame)
        , mHolds(holds) {}
    int holdFrameRaw() const override { return mHold; }
    bool holdsWhilePressed() const override { return mHolds; }
    void paint(QPainter* painter, int frame, const QRectF& square, int) override {
        paintAnimation(painter, frame, scaledAboutCentre(square, kBloomScale), 0.0);
    }
    int kind() const override { return mKind; }

private:
    int mKind;
    int mHold;
    bool mHolds;
};

class ButtonFloral final : public ButtonBloom {
public:
    ButtonFloral()
        : ButtonBloom(Floral, QStringLiteral(":/TavScreenRecord/click_floral.json"), 1, false) {}
};

class ButtonFireworks final : public ButtonBloom {
public:
    ButtonFireworks()
        : ButtonBloom(Fireworks, QStringLiteral(":/TavScreenRecord/click_fireworks.json"), 12, true) {}
};

class ButtonStarts final : public ButtonBloom {
public:
    ButtonStarts()
        : ButtonBloom(Starts, QStringLiteral(":/TavScreenRecord/click_starts.json"), 9, true) {}
};

class ButtonRipple final : public TavMouseButtonLottie {
public:
    ButtonRipple()
        : TavMouseButtonLottie(QStringLiteral(":/TavScreenRecord/click_ripple.json")) {}
    int holdFrameRaw() const override { return 12; }
    bool holdsWhilePressed() const override { return true; }
    void paint(QPainter* painter, int frame, const QRectF& square, int) override {
        paintAnimation(painter, frame, square, 0.0);
    }
    int kind() const override { return Ripple; }
};

/// Draws nothing: the mouse track shrinks the cursor while this kind is chosen.
class ButtonConventional final : public TavMouseButtonLottie {
public:
    int holdFrameRaw() const override { return 4; }
    double frameRateRaw() const override { return kDefaultRate; }
    double frameCountRaw() const override { return 12; }
    bool holdsWhilePressed() const override { return true; }
    void paint(QPainter*, int, const QRectF&, int) override {}
    int kind() const override { return Conventional; }
};

} // namespace

TavMouseButtonLottie* createButtonEffect(int fps, int kind) {
    registerMouseEffectResources();
    TavMouseButtonLottie* effect = nullptr;
    switch (kind) {
    case TavMouseButtonLottie::None:
        effect = new ButtonNone;
        break;
    case TavMouseButtonLottie::Ray:
        effect = new ButtonRay;
        break;
    case TavMouseButtonLottie::Floral:
        effect = new ButtonFloral;
        break;
    case TavMouseButtonLottie::Fireworks:
        effect = new ButtonFireworks;
        break;
    case TavMouseButtonLottie::Starts:
        effect = new ButtonStarts;
        break;
    case TavMouseButtonLottie::Ripple:
        effect = new ButtonRipple;
        break;
    case TavMouseButtonLottie::Conventional:
        effect = new ButtonConventional;
        break;
    default:
        return nullptr;
    }
    effect->setFps(fps);
    return effect;
}
