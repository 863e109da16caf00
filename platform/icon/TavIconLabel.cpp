#include "platform/icon/TavIconLabel.h"

#include "platform/icon/TavGlyphPainter.h"

#include <QPainter>

TavIconLabel::TavIconLabel(QWidget* parent)
    : QLabel(parent) {}

void TavIconLabel::setIconChar(const QChar& glyph) {
    mGlyph = glyph;
    update();
}

void TavIconLabel::setIconSize(int pixels) {
    mGlyphSize = qMax(1, pixels);
    updateGeometry();
    update();
}

void TavIconLabel::setPadding(int pixels) {
    mPadding = qMax(0, pixels);
    updateGeometry();
    update();
}

QSize TavIconLabel::sizeHint() const {
    // The frame and any style-sheet border and padding lie between rect() and contentsRect().
    const QSize frame = rect().size() - contentsRect().size();
    const int side = mGlyphSize + 2 * mPadding;
    return QSize(side, side) + frame.expandedTo(QSize(0, 0));
}

void TavIconLabel::paintEvent(QPaintEvent* event) {
    // The label draws its frame and background; its text stays empty.
    QLabel::paintEvent(event);
    if (mGlyph.isNull())
        return;
    QPainter painter(this);
    tavDrawGlyph(painter, contentsRect(), mGlyph.unicode(), mGlyphSize, palette().color(foregroundRole()));
}
