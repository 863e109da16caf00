#pragma once

#include "platform/icon/TavroIconExport.h"

#include <QLabel>

/// A label that shows one glyph of the icon font in its foreground colour, which a style sheet
/// sets with `color`. Background, border and padding come from the style sheet as for any label.
class TAVROICON_EXPORT TavIconLabel : public QLabel {
    Q_OBJECT
    Q_PROPERTY(int iconSize READ glyphSize WRITE setIconSize)
public:
    explicit TavIconLabel(QWidget* parent = nullptr);

    void setIconChar(const QChar& glyph);
    QChar iconChar() const { return mGlyph; }
    /// The glyph's size in pixels.
    void setIconSize(int pixels);
    int glyphSize() const { return mGlyphSize; }
    /// Room around the glyph, in pixels, inside the label's frame.
    void setPadding(int pixels);
    int padding() const { return mPadding; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QChar mGlyph;
    int mGlyphSize = 16;
    int mPadding = 0;
};
