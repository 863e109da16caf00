#pragma once

#include <QChar>

class QColor;
class QPainter;
class QRect;

/// Draws one glyph of the icon font, centred in a box, at a size in pixels.
void tavDrawGlyph(QPainter& painter, const QRect& box, uint code, int pixelSize, const QColor& color);
