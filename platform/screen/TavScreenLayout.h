#pragma once

#include "platform/screen/TavScreenManagerExport.h"

#include <QPoint>
#include <QRect>
#include <QString>
#include <QVector>

// Where the monitors of the desktop are, in the display server's pixels and in Qt's logical ones.
//
// Qt 5 keeps a screen's top-left corner in device pixels and divides only its size by the screen's
// ratio: a monitor of 2560 x 1440 at (3200, 0) with ratio 2 covers (3200, 0) to (4480, 720) in
// logical pixels. So every position is mapped with the ratio of the monitor that it lies on.
// Thread: query may be called from any thread, each with its own display connection.

struct _XDisplay;

/// One monitor: its place in the server's pixels and the ratio that Qt gives it.
struct TAVSCREENMANAGER_EXPORT TavMonitor {
    QString name;
    QRect native;
    double ratio = 1.0;
    bool primary = false;

    /// Its place in logical pixels.
    QRect logical() const;
    QPoint toLogical(const QPoint& nativePoint) const;
    /// The server's pixels that show a logical rectangle of this monitor, within the monitor.
    QRect toNative(const QRect& logicalRect) const;

    bool operator==(const TavMonitor& other) const;
    bool operator!=(const TavMonitor& other) const { return !(*this == other); }
};

/// The monitors that the server shows at one moment.
class TAVSCREENMANAGER_EXPORT TavScreenLayout {
public:
    /// Asks the server which monitors it shows now, on the caller's connection, each with Qt's ratio
    /// for it. A monitor that Qt has not told of yet is left out: it shows nothing until Qt knows it.
    /// Without a Qt application every monitor has the ratio 1.
    static TavScreenLayout query(_XDisplay* display);
    /// Keeps Qt's ratios for query, from Qt's screens as they come, change and go. Does its work on
    /// the application's thread only (once; later calls do nothing); query calls it there itself.
    static void followQtScreens();

    QVector<TavMonitor> monitors;

    /// The monitor that shows a position of the server, or null.
    const TavMonitor* atNative(const QPoint& nativePoint) const;
    /// A position of the server in logical pixels; a position on no monitor stays as it is.
    QPoint toLogical(const QPoint& nativePoint) const;

    bool operator==(const TavScreenLayout& other) const { return monitors == other.monitors; }
    bool operator!=(const TavScreenLayout& other) const { return !(*this == other); }
};
