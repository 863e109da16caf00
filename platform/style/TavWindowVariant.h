#pragma once

class QWidget;

/// Asks the window system to draw the window's frame in its dark or light variant.
/// Does nothing where the window system has no such notion.
void tavSetWindowVariant(QWidget* window, bool dark);
