/*
 * Links a label to one floating panel. setPanel registers the label as the panel's attach parent,
 * key presses toggle the panel, and releasePanel undoes the link on replacement or destruction.
 * mPanel turns null by itself when the panel is destroyed elsewhere, so each use checks it first.
 */
#include "platform/widget/LabelWidthFloatPanel.h"

#include "platform/widget/FloatPanel.h"

#include <QKeyEvent>

LabelWidthFloatPanel::LabelWidthFloatPanel(QWidget* parent)
    : QLabel(parent) {
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
}

LabelWidthFloatPanel::~LabelWidthFloatPanel() {
    releasePanel();
}

void LabelWidthFloatPanel::setPanel(FloatPanel* panel) {
    // Without this check, setting an owned panel again would delete it in releasePanel and then
    // store the dangling pointer.
    if (panel == mPanel)
        return;
    releasePanel();
    mPanel = panel;
    // A panel without a parent would outlive the label; one with a parent dies with that parent.
    mOwnsPanel = panel && !panel->parent();
    if (panel)
        panel->setAttachParentWidget(this);
}

void LabelWidthFloatPanel::releasePanel() {
    if (!mPanel)
        return;
    mPanel->setAttachParentWidget(nullptr);
    if (mOwnsPanel)
        delete mPanel.data();
    mPanel = nullptr;
    mOwnsPanel = false;
}

void LabelWidthFloatPanel::keyPressEvent(QKeyEvent* event) {
    const bool opens =
        event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (opens && mPanel) {
        if (mPanel->isVisible())
            mPanel->hideManual();
        else
            mPanel->popup();
        event->accept();
        return;
    }
    QLabel::keyPressEvent(event);
}
