#include "movie/playback/TavMouseWheelLottie.h"

#include "movie/playback/TavMouseButtonLottie.h"
#include "platform/lottie/TavLottie.h"

#include <QPainter>

namespace {
constexpr double kDefaultRate = 30.0;
constexpr double kUpAngle = 180.0;
} // namespace

TavMouseWheelLottie::TavMouseWheelLottie(const QString& animation) {
    if (!animation.isEmpty())
        mLottie = new TavLottie(animation);
}

TavMouseWheelLottie::~TavMouseWheelLottie() {
    delete mLottie;
}

double TavMouseWheelLottie::frameRateRaw() const {
    return mLottie ? mLottie->frameRate() : kDefaultRate;
}

double TavMouseWheelLottie::frameCountRaw() const {
    return mLottie ? double(mLottie->totalFrame()) : 0.0;
}

int TavMouseWheelLottie::frameCount() const {
    return effectFrames(frameCountRaw(), mFps, frameRateRaw());
}

namespace {

class WheelNone final : public TavMouseWheelLottie {
public:
    double frameRateRaw() const override { return kDefaultRate; }
    double frameCountRaw() const override { return 0; }
    void paint(QPainter*, int, const QRectF&, bool) override {}
    int kind() const override { return None; }
};

class WheelArrow final : public TavMouseWheelLottie {
public:
    WheelArrow()
        : TavMouseWheelLottie(QStringLiteral(":/TavScreenRecord/wheel_arrow.json")) {}
    void paint(QPainter* painter, int frame, const QRectF& square, bool down) override {
        if (!painter || !mLottie || mFps <= 0)
            return;
        mLottie->paint(painter, float(frameRateRaw() * frame / mFps), square, down ? 0.0 : kUpAngle);
    }
    int kind() const override { return Arrow; }
};

} // namespace

TavMouseWheelLottie* createWheelEffect(int fps, int kind) {
    registerMouseEffectResources();
    TavMouseWheelLottie* effect = nullptr;
    if (kind == TavMouseWheelLottie::None)
        effect = new WheelNone;
    else if (kind == TavMouseWheelLottie::Arrow)
        effect = new WheelArrow;
    else
        return nullptr;
    effect->setFps(fps);
    return effect;
}
