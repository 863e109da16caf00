#include "platform/lottie/TavLottie.h"

#include <rlottie.h>

#include <QDebug>
#include <QFile>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <algorithm>
#include <cmath>

struct TavLottie::Private {
    std::unique_ptr<rlottie::Animation> animation;
    QImage canvas; ///< reused while the painted size stays the same
};

TavLottie::TavLottie(const QString& path)
    : d(new Private) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning().noquote() << "[TavLottie] Cannot open" << path << ":" << file.errorString();
        return;
    }
    const QByteArray json = file.readAll();
    d->animation =
        rlottie::Animation::loadFromData(json.toStdString(), path.toStdString(), std::string(), false);
    if (!d->animation || d->animation->totalFrame() == 0) {
        qWarning().noquote() << "[TavLottie] Not a Lottie animation:" << path;
        d->animation.reset();
    }
}

TavLottie::~TavLottie() = default;

bool TavLottie::isValid() const {
    return d->animation != nullptr;
}

quint64 TavLottie::totalFrame() const {
    return d->animation ? quint64(d->animation->totalFrame()) : 0;
}

double TavLottie::frameRate() const {
    return d->animation ? d->animation->frameRate() : 0.0;
}

void TavLottie::paint(QPainter* painter, float frame, const QRectF& rect, double angleDegrees) {
    if (!painter || !d->animation || rect.isEmpty() || !std::isfinite(frame))
        return;
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const QSize pixels(qMax(1, qRound(rect.width() * ratio)), qMax(1, qRound(rect.height() * ratio)));
    if (pixels.width() > 4096 || pixels.height() > 4096)
        return;
    if (d->canvas.size() != pixels)
        d->canvas = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    if (d->canvas.isNull())
        return;
    d->canvas.fill(Qt::transparent);
    const size_t last = d->animation->totalFrame() - 1;
    const size_t index = size_t(std::clamp<double>(std::floor(frame), 0.0, double(last)));
    rlottie::Surface surface(reinterpret_cast<uint32_t*>(d->canvas.bits()), size_t(pixels.width()),
                             size_t(pixels.height()), size_t(d->canvas.bytesPerLine()));
    d->animation->renderSync(index, surface, true);
    d->canvas.setDevicePixelRatio(ratio);

    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->translate(rect.center());
    painter->rotate(angleDegrees);
    painter->drawImage(QPointF(-rect.width() / 2, -rect.height() / 2), d->canvas);
    painter->restore();
}
