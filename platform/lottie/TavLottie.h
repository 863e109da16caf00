#pragma once

#include "platform/lottie/TavLottieExport.h"

#include <QRectF>
#include <QString>
#include <QtGlobal>
#include <memory>

class QPainter;

/// A Lottie animation, loaded from a file or a Qt resource path (":/..."), painted one frame at
/// a time. An animation that cannot be loaded has no frames and paints nothing.
class TAVLOTTIE_EXPORT TavLottie {
public:
    explicit TavLottie(const QString& path);
    ~TavLottie();
    TavLottie(const TavLottie&) = delete;
    TavLottie& operator=(const TavLottie&) = delete;

    bool isValid() const;
    quint64 totalFrame() const;
    /// Frames per second of the animation itself; 0 when it is not valid.
    double frameRate() const;
    /// Paints frame (clamped to the animation, fractions allowed) into rect, keeping its aspect
    /// ratio, turned by angleDegrees about the rectangle's centre, at the painter's pixel density.
    void paint(QPainter* painter, float frame, const QRectF& rect, double angleDegrees = 0.0);

private:
    struct Private;
    std::unique_ptr<Private> d;
};
