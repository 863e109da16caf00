#include "platform/utils/TavUtils.h"

#include <QGuiApplication>
#include <QScreen>

QScreen* TavScreenAt(const QPoint& point) {
    return QGuiApplication::screenAt(point);
}
