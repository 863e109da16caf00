#include "platform/style/TavStyle.h"

#include <QGuiApplication>
#include <QMutex>
#include <QMutexLocker>
#include <QPainterPath>
#include <QRegion>
#include <QWidget>

#include <X11/Xlib.h>

#include <memory>

namespace {

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};

} // namespace

bool TavIsCompositing() {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return true;
    static QMutex mutex;
    static std::unique_ptr<Display, DisplayCloser> display;
    QMutexLocker lock(&mutex);
    if (!display)
        display.reset(XOpenDisplay(nullptr));
    if (!display)
        return false;
    // A compositing manager owns the selection _NET_WM_CM_S<screen> while it runs.
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(DefaultScreen(display.get()));
    const Atom selection = XInternAtom(display.get(), name.constData(), False);
    return XGetSelectionOwner(display.get(), selection) != None;
}

void TavShapeWindow(QWidget* window, const QPainterPath& visiblePart) {
    if (!window)
        return;
    if (TavIsCompositing()) {
        if (!window->mask().isEmpty())
            window->clearMask();
        return;
    }
    window->setMask(QRegion(visiblePart.toFillPolygon().toPolygon()));
}
