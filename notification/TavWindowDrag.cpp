/*
 * Derives each window position from the pair saved at the press, so rounding or skipped move
 * events add up to no drift.
 */
#include "notification/TavWindowDrag.h"

#include <QMouseEvent>
#include <QWidget>

void TavWindowDrag::press(QWidget* window, QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    mPressGlobal = event->globalPos();
    mPressWindow = window->pos();
    event->accept();
}

void TavWindowDrag::move(QWidget* window, QMouseEvent* event) {
    // Move events carry no button of their own, so the held buttons are tested.
    if (!(event->buttons() & Qt::LeftButton))
        return;
    window->move(mPressWindow + event->globalPos() - mPressGlobal);
    event->accept();
}
