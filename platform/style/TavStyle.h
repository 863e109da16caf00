#pragma once

#include "platform/style/TavStyleExport.h"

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
