/*
 * Derives the design scale from a screen's logical dpi, apart from Qt's device pixel ratio, with
 * every lookup that finds no screen falling back to the primary one, and sizes the window shadow
 * by that scale.
 */
#include "platform/style/TavStyle.h"

#include <QGraphicsDropShadowEffect>
#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QWidget>

#include <cmath>

namespace {

const QScreen* screenOrPrimary(const QScreen* screen) {
    return screen ? screen : QGuiApplication::primaryScreen();
}

} // namespace

double getPixelRatio(const QScreen* screen) {
    screen = screenOrPrimary(screen);
    if (!screen)
        return 1.0;
    // 120 dpi gives 1.25; 100 dpi gives 1.0417, which is kept as 1.04.
    const double ratio = screen->logicalDotsPerInch() / 96.0;
    // Hundredths are plenty, and keep 144 dpi at exactly 1.5.
    return ratio > 0 ? std::round(ratio * 100.0) / 100.0 : 1.0;
}

double getPixelRatio(const QPoint& point) {
    return getPixelRatio(QGuiApplication::screenAt(point));
}

double getPixelRatio(const QRect& area) {
    return getPixelRatio(QGuiApplication::screenAt(area.center()));
}

double getPixelRatio(const QWidget* widget) {
    return getPixelRatio(widget ? widget->screen() : nullptr);
}

double getDevicePixelRatio(const QRect& area) {
    const QScreen* screen = screenOrPrimary(QGuiApplication::screenAt(area.center()));
    return screen ? screen->devicePixelRatio() : 1.0;
}

void AddShadowToWindow(QWidget* widget) {
    if (!widget)
        return;
    // setGraphicsEffect deletes the effect that was set before, so a repeated call replaces the
    // shadow and takes up the ratio of the widget's current screen. At ratio 1.5 the blur radius
    // is 27 and the offset 3.
    auto* shadow = new QGraphicsDropShadowEffect(widget);
    const double ratio = getPixelRatio(widget);
    shadow->setBlurRadius(18 * ratio);
    shadow->setOffset(0, 2 * ratio);
    shadow->setColor(QColor(0, 0, 0, 60));
    widget->setGraphicsEffect(shadow);
}
