#pragma once

#include <QRectF>

/// The arithmetic of the play progress bar, apart from the widget. h and w are the bar's height and
/// width; times are in ms.
namespace PlayProgressGeometry {
/// Whether the bar can show times at all: a duration above 0 and a bar wider than it is high.
bool usable(double durationMs, int width, int height);
/// The whole recording: x 0.5 h, y 0.25 h, width w - h, height 0.5 h.
QRectF wholeBar(int width, int height);
/// The x of a time on the whole bar.
double xOf(double ms, double durationMs, const QRectF& whole);
/// The time under an x of the bar.
double timeAt(int x, double durationMs, const QRectF& whole);
/// t kept between start and end (end first, then start, so an inverted range gives start).
double clampIntoRange(double t, double start, double end);
} // namespace PlayProgressGeometry
