#pragma once

#include "platform/style/TavStyleExport.h"

class QPainterPath;
class QPoint;
class QRect;
class QScreen;
class QWidget;

/// The factor by which design sizes are multiplied on a screen: its logical dots per inch over 96.
/// A missing screen counts as the primary one; without any screen the factor is 1.
TAVSTYLE_EXPORT double getPixelRatio(const QScreen* screen);
/// The factor of the screen under a point (callers pass QCursor::pos()).
TAVSTYLE_EXPORT double getPixelRatio(const QPoint& point);
/// The factor of the screen that holds the centre of an area.
TAVSTYLE_EXPORT double getPixelRatio(const QRect& area);
/// The factor of the screen that a widget stands on.
TAVSTYLE_EXPORT double getPixelRatio(const QWidget* widget);

/// Physical pixels per logical pixel on the screen that holds the centre of an area.
TAVSTYLE_EXPORT double getDevicePixelRatio(const QRect& area);

/// Gives a widget the theme's window shadow: a QGraphicsDropShadowEffect, reachable afterwards
/// through graphicsEffect(). The widget needs room around its visible part for the shadow.
TAVSTYLE_EXPORT void AddShadowToWindow(QWidget* widget);

/// True when a compositing manager blends translucent windows with what lies below them. Without
/// one, the transparent parts of a window show black on X11. Platforms without the notion answer true.
TAVSTYLE_EXPORT bool TavIsCompositing();

/// Keeps a translucent window's rounded shape on every desktop: with a compositing manager the
/// window stays whole (its transparent parts blend), without one it is cut to the visible part,
/// given in the window's own coordinates. Call it again when the window's size changes.
TAVSTYLE_EXPORT void TavShapeWindow(QWidget* window, const QPainterPath& visiblePart);
