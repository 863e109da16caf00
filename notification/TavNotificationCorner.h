#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

/// Where a corner notification of `size` slides from and to: the top-right corner of the
/// available area when it reaches the screen's bottom, else the bottom-right one (a task bar
/// below), `margin` pixels inside on both axes. The start lies just right of the end.
struct TavNotificationCorner {
    QRect start;
    QRect end;
};

inline TavNotificationCorner tavNotificationCorner(const QRect& available, const QRect& full,
                                                   const QSize& size, int margin) {
    const bool topRight = available.bottom() == full.bottom();
    const QPoint anchor(available.right() - margin,
                        topRight ? available.top() + margin : available.bottom() - margin);
    TavNotificationCorner corner{QRect(QPoint(), size), QRect(QPoint(), size)};
    if (topRight) {
        corner.end.moveTopRight(anchor);
        corner.start.moveTopLeft(anchor);
    } else {
        corner.end.moveBottomRight(anchor);
        corner.start.moveBottomLeft(anchor);
    }
    return corner;
}
