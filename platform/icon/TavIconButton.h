#pragma once

#include "platform/icon/TavroIconExport.h"

#include <QColor>
#include <QPushButton>

/// A push button that shows one glyph of the icon font. Its colours and glyph size are
/// properties, so a style sheet sets them with qproperty- declarations; the background and
/// border come from the style sheet as for any button.
class TAVROICON_EXPORT TavIconButton : public QPushButton {
    Q_OBJECT
    Q_PROPERTY(QColor iconColor READ iconColor WRITE setIconColor)
    Q_PROPERTY(QColor hoverColor READ hoverColor WRITE setHoverColor)
    Q_PROPERTY(QColor pressedColor READ pressedColor WRITE setPressedColor)
    Q_PROPERTY(QColor checkedColor READ checkedColor WRITE setCheckedColor)
    Q_PROPERTY(int iconSize READ glyphSize WRITE setIconSize)
public:
    explicit TavIconButton(QWidget* parent = nullptr);

    void setIconChar(const QChar& glyph);
    QChar iconChar() const { return mGlyph; }

    /// The glyph's size in pixels.
    void setIconSize(int pixels);
    int glyphSize() const { return mGlyphSize; }

    QColor iconColor() const { return mIconColor; }
    void setIconColor(const QColor& color);
    /// Colours for hover, press and the checked state; an invalid colour falls back to iconColor.
    QColor hoverColor() const { return mHoverColor; }
    void setHoverColor(const QColor& color);
    QColor pressedColor() const { return mPressedColor; }
    void setPressedColor(const QColor& color);
    QColor checkedColor() const { return mCheckedColor; }
    void setCheckedColor(const QColor& color);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor currentColor() const;

    QChar mGlyph;
    int mGlyphSize = 16;
    QColor mIconColor;
    QColor mHoverColor;
    QColor mPressedColor;
    QColor mCheckedColor;
};
