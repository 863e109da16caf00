/*
 * Turns a device pixel ratio into the ending of a picture's file name.
 */
#include "tutorial/TavTutorialPictures.h"

#include <QGuiApplication>
#include <QScreen>

namespace TavTutorialPictures {

QString featureSuffix(double devicePixelRatio) {
    if (devicePixelRatio < 1.1)
        return QStringLiteral("x1.webp");
    if (devicePixelRatio < 1.6)
        return QStringLiteral("x1.5.webp");
    return QStringLiteral("x2.webp");
}

QString welcomeSuffix(double devicePixelRatio) {
    if (devicePixelRatio >= 1.75)
        return QStringLiteral("x2.webp");
    if (devicePixelRatio >= 1.25)
        return QStringLiteral("x1.5.webp");
    return QStringLiteral("x1.webp");
}

double primaryDevicePixelRatio() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->devicePixelRatio() : 1.0;
}

} // namespace TavTutorialPictures
