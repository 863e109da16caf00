/*
 * Keeps a glyph and its colours, and paints the glyph over the normal button drawing. The setters
 * only store a value and schedule a repaint; the colour is chosen afresh at each paint from the
 * button's state at that moment.
 */
#include "platform/icon/TavIconButton.h"

#include "platform/icon/TavGlyphPainter.h"

#include <QPainter>

TavIconButton::TavIconButton(QWidget* parent)
    : QPushButton(parent) {
    setFlat(true);
}

void TavIconButton::setIconChar(const QChar& glyph) {
    mGlyph = glyph;
    update();
}

void TavIconButton::setIconSize(int pixels) {
    mGlyphSize = qMax(1, pixels);
    // The size hint depends on the glyph size, so layouts must be told to ask for it again.
    updateGeometry();
    update();
}

void TavIconButton::setIconColor(const QColor& color) {
    mIconColor = color;
    update();
}

void TavIconButton::setHoverColor(const QColor& color) {
    mHoverColor = color;
    update();
}

void TavIconButton::setPressedColor(const QColor& color) {
    mPressedColor = color;
    update();
}

void TavIconButton::setCheckedColor(const QColor& color) {
    mCheckedColor = color;
    update();
}

QSize TavIconButton::sizeHint() const {
    // Half the glyph size is added as room around it, rounded down: 16 gives 24, 15 gives 22.
    const int side = mGlyphSize + mGlyphSize / 2;
    return QSize(side, side);
}

QColor TavIconButton::currentColor() const {
    const QColor base = mIconColor.isValid() ? mIconColor : palette().color(QPalette::ButtonText);
    if (!isEnabled()) {
        QColor disabled = base;
        // Scales the colour's own alpha, so one at 0.5 drops to 0.2.
        disabled.setAlphaF(base.alphaF() * 0.4);
        return disabled;
    }
    // Order sets priority: pressed, checked, hover. An unset colour falls through to the next
    // state that applies, so a checked button held down without a pressed colour shows its checked
    // colour.
    if (isDown() && mPressedColor.isValid())
        return mPressedColor;
    if (isChecked() && mCheckedColor.isValid())
        return mCheckedColor;
    if (underMouse() && mHoverColor.isValid())
        return mHoverColor;
    return base;
}

void TavIconButton::paintEvent(QPaintEvent* event) {
    // The button draws its background and border; the glyph replaces its text.
    QPushButton::paintEvent(event);
    if (mGlyph.isNull())
        return;
    QPainter painter(this);
    tavDrawGlyph(painter, rect(), mGlyph.unicode(), mGlyphSize, currentColor());
}
