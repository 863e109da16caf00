#pragma once

#include <QPoint>

class QMouseEvent;
class QWidget;

/// Moves a frameless window while the left mouse button is held on it.
class TavWindowDrag {
public:
    /// A left-button press keeps the cursor's and the window's positions and accepts the event.
    void press(QWidget* window, QMouseEvent* event);
    /// A move with the left button held moves the window by the cursor's way since the press.
    void move(QWidget* window, QMouseEvent* event);

private:
    QPoint mPressGlobal;
    QPoint mPressWindow;
};
