// The monitors of an X server, its outputs through RandR, with the ratios that Qt gives them.

#include "platform/screen/TavScreenLayout.h"

#include <QGuiApplication>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QScreen>
#include <QThread>

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <cmath>

namespace {

/// What Qt says of one of its screens.
struct QtScreen {
    QString name;
    QPoint topLeft;
    double ratio = 1.0;
    bool primary = false;
};

/// Qt's screens as the application's thread last saw them, for every thread to read.
struct QtScreens {
    QMutex mutex;
    bool followed = false;
    QVector<QtScreen> screens;
    /// Whether a connection's server tells of its outputs (RandR 1.3), asked once a connection.
    QHash<Display*, bool> hasOutputs;
};

QtScreens& qtScreens() {
    static QtScreens instance;
    return instance;
}

void readQtScreens() {
    QVector<QtScreen> screens;
    const QScreen* primary = QGuiApplication::primaryScreen();
    for (const QScreen* screen : QGuiApplication::screens())
        screens.append(
            {screen->name(), screen->geometry().topLeft(), screen->devicePixelRatio(), screen == primary});
    QtScreens& shared = qtScreens();
    QMutexLocker lock(&shared.mutex);
    shared.screens = screens;
}

void followScreen(QObject* watcher, QScreen* screen) {
    QObject::connect(screen, &QScreen::geometryChanged, watcher, readQtScreens);
    QObject::connect(screen, &QScreen::logicalDotsPerInchChanged, watcher, readQtScreens);
    QObject::connect(screen, &QScreen::physicalDotsPerInchChanged, watcher, readQtScreens);
}

/// The server's monitors (none while every one is off), or the whole root window where the server
/// cannot tell of monitors. A monitor is an output that shows a picture, as Qt makes its screens:
/// the monitors that a user lays out by hand (one output split in two) are not Qt's screens, and
/// the output that they share still shows the whole of its picture.
QVector<TavMonitor> serverMonitors(Display* display) {
    QVector<TavMonitor> monitors;
    const Window root = DefaultRootWindow(display);
    QtScreens& shared = qtScreens();
    QMutexLocker lock(&shared.mutex);
    auto known = shared.hasOutputs.find(display);
    if (known == shared.hasOutputs.end()) {
        int event = 0, error = 0, major = 0, minor = 0;
        const bool has = XRRQueryExtension(display, &event, &error) &&
                         XRRQueryVersion(display, &major, &minor) &&
                         (major > 1 || (major == 1 && minor >= 3));
        known = shared.hasOutputs.insert(display, has);
    }
    bool hasOutputs = *known;
    lock.unlock();
    XRRScreenResources* resources = hasOutputs ? XRRGetScreenResourcesCurrent(display, root) : nullptr;
    if (resources && resources->noutput > 0) {
        const RROutput primary = XRRGetOutputPrimary(display, root);
        for (int i = 0; i < resources->noutput; ++i) {
            XRROutputInfo* output = XRRGetOutputInfo(display, resources, resources->outputs[i]);
            if (!output)
                continue;
            XRRCrtcInfo* crtc = output->crtc && output->connection != RR_Disconnected
                                    ? XRRGetCrtcInfo(display, resources, output->crtc)
                                    : nullptr;
            if (crtc && crtc->mode != None) {
                TavMonitor monitor;
                monitor.name = QString::fromLatin1(output->name, output->nameLen);
                monitor.native = QRect(crtc->x, crtc->y, int(crtc->width), int(crtc->height));
                monitor.primary = resources->outputs[i] == primary;
                if (!monitor.native.isEmpty())
                    monitors.append(monitor);
            }
            if (crtc)
                XRRFreeCrtcInfo(crtc);
            XRRFreeOutputInfo(output);
        }
    } else {
        hasOutputs = false;
    }
    if (resources)
        XRRFreeScreenResources(resources);
    if (!hasOutputs) {
        Window ignored = 0;
        int x = 0, y = 0;
        unsigned width = 0, height = 0, border = 0, depth = 0;
        if (XGetGeometry(display, root, &ignored, &x, &y, &width, &height, &border, &depth)) {
            TavMonitor whole;
            whole.native = QRect(0, 0, int(width), int(height));
            whole.primary = true;
            monitors.append(whole);
        }
    }
    return monitors;
}

} // namespace

QRect TavMonitor::logical() const {
    return QRect(native.topLeft(), QSize(qRound(native.width() / ratio), qRound(native.height() / ratio)));
}

QPoint TavMonitor::toLogical(const QPoint& nativePoint) const {
    const QPoint offset = nativePoint - native.topLeft();
    return native.topLeft() +
           QPoint(int(std::floor(offset.x() / ratio)), int(std::floor(offset.y() / ratio)));
}

QRect TavMonitor::toNative(const QRect& logicalRect) const {
    const QPoint origin = native.topLeft();
    const auto scaled = [this](int value) { return int(std::lround(value * ratio)); };
    const QPoint from = logicalRect.topLeft() - origin;
    const QPoint to = logicalRect.bottomRight() + QPoint(1, 1) - origin;
    return QRect(origin + QPoint(scaled(from.x()), scaled(from.y())),
                 origin + QPoint(scaled(to.x()), scaled(to.y())) - QPoint(1, 1))
        .intersected(native);
}

bool TavMonitor::operator==(const TavMonitor& other) const {
    return name == other.name && native == other.native && ratio == other.ratio && primary == other.primary;
}

void TavScreenLayout::followQtScreens() {
    if (!qGuiApp || QThread::currentThread() != qGuiApp->thread())
        return;
    QtScreens& shared = qtScreens();
    {
        QMutexLocker lock(&shared.mutex);
        if (shared.followed)
            return;
        shared.followed = true;
    }
    auto* watcher = new QObject(qGuiApp);
    QObject::connect(watcher, &QObject::destroyed, [] {
        QtScreens& screens = qtScreens();
        QMutexLocker lock(&screens.mutex);
        screens.followed = false;
        screens.screens.clear();
    });
    QObject::connect(qGuiApp, &QGuiApplication::screenAdded, watcher, [watcher](QScreen* screen) {
        followScreen(watcher, screen);
        readQtScreens();
    });
    // Qt tells of a screen that goes once it is out of its list; read again once it is gone too.
    QObject::connect(qGuiApp, &QGuiApplication::screenRemoved, watcher, [watcher] {
        readQtScreens();
        QMetaObject::invokeMethod(watcher, readQtScreens, Qt::QueuedConnection);
    });
    QObject::connect(qGuiApp, &QGuiApplication::primaryScreenChanged, watcher, readQtScreens);
    for (QScreen* screen : QGuiApplication::screens())
        followScreen(watcher, screen);
    readQtScreens();
}

TavScreenLayout TavScreenLayout::query(_XDisplay* display) {
    bool followed = false;
    {
        QtScreens& shared = qtScreens();
        QMutexLocker lock(&shared.mutex);
        followed = shared.followed;
    }
    if (!followed)
        followQtScreens();
    TavScreenLayout layout;
    if (!display)
        return layout;
    const QVector<TavMonitor> monitors = serverMonitors(display);
    QtScreens& shared = qtScreens();
    QMutexLocker lock(&shared.mutex);
    if (!shared.followed) {
        layout.monitors = monitors;
        return layout;
    }
    for (TavMonitor monitor : monitors) {
        // By name; where the names differ (a server that names its one screen otherwise), by place.
        const QtScreen* match = nullptr;
        for (const QtScreen& screen : shared.screens) {
            if (screen.name == monitor.name) {
                match = &screen;
                break;
            }
        }
        for (int i = 0; !match && i < shared.screens.size(); ++i) {
            if (shared.screens[i].topLeft == monitor.native.topLeft())
                match = &shared.screens[i];
        }
        if (!match || match->ratio <= 0)
            continue;
        monitor.ratio = match->ratio;
        layout.monitors.append(monitor);
    }
    return layout;
}

const TavMonitor* TavScreenLayout::atNative(const QPoint& nativePoint) const {
    for (const TavMonitor& monitor : monitors) {
        if (monitor.native.contains(nativePoint))
            return &monitor;
    }
    return nullptr;
}

QPoint TavScreenLayout::toLogical(const QPoint& nativePoint) const {
    const TavMonitor* monitor = atNative(nativePoint);
    return monitor ? monitor->toLogical(nativePoint) : nativePoint;
}
