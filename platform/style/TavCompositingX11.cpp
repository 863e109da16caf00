/*
 * Cuts a window to its opaque shape with a one-bit mask when no compositing manager would blend
 * its transparent parts. TavShapeWindow asks TavIsCompositing on each call, so a manager that
 * starts or stops is noticed at the next call. The X connection behind that question is kept open
 * between calls and shared under a mutex.
 */
#include "platform/style/TavStyle.h"

#include <QBitmap>
#include <QGuiApplication>
#include <QImage>
#include <QMutex>
#include <QMutexLocker>
#include <QPainter>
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
    // A failed open leaves the pointer null, so the next call tries again; until one succeeds the
    // answer is false.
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
        // A mask set while no manager ran would go on clipping the window, so it is taken off.
        if (!window->mask().isEmpty())
            window->clearMask();
        return;
    }
    // Only the pixels that the shape covers whole: a pixel of an antialiased edge that stayed in
    // would show its transparent part as black.
    const QSize size = window->size();
    if (size.isEmpty())
        return;
    QImage coverage(size, QImage::Format_ARGB32_Premultiplied);
    coverage.fill(Qt::transparent);
    {
        QPainter painter(&coverage);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(visiblePart, Qt::black);
    }
    QImage bits(size, QImage::Format_MonoLSB);
    bits.setColorCount(2);
    // QBitmap counts black pixels as set, and set pixels are the ones a mask keeps, so index 1 has
    // to be black. Alpha 255 gives 1; an edge pixel with alpha 254 gives 0 and is cut away.
    bits.setColor(0, qRgb(255, 255, 255));
    bits.setColor(1, qRgb(0, 0, 0));
    for (int y = 0; y < size.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(coverage.constScanLine(y));
        for (int x = 0; x < size.width(); ++x)
            bits.setPixel(x, y, qAlpha(line[x]) == 255 ? 1 : 0);
    }
    window->setMask(QBitmap::fromImage(bits));
}
