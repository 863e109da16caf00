#pragma once

#include "platform/icon/TavroIconExport.h"

#include <QColor>
#include <QFont>
#include <QMargins>
#include <QPixmap>

/// The icon font "TavroIconfont": one glyph a code point in the private-use area.
namespace TavroIcon {

/// The font's family name, after loading the font into the application on first use.
/// Needs a QGuiApplication; without the font it still answers the name and logs why.
TAVROICON_EXPORT QString fontFamily();

/// The icon font at a size in pixels.
TAVROICON_EXPORT QFont font(int pixelSize);

/// One glyph in a colour, centred in a square of `size` logical pixels less the margins,
/// drawn at the application's device pixel ratio.
TAVROICON_EXPORT QPixmap Pixmap(uint code, const QColor& color, int size,
                                const QMargins& margins = QMargins());

} // namespace TavroIcon
