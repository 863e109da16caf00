#pragma once

#include "platform/widget/TavWidgetExport.h"

/// Where a QR code of some modules goes in a square of device pixels.
struct TavQrCodeLayout {
    int moduleCount = 0;  ///< modules a side, without the quiet zone; 0 draws nothing
    int modulePixels = 0; ///< device pixels a module, at least 1
    int margin = 0;       ///< the quiet zone in device pixels, on each side
    int side = 0;         ///< code and quiet zone, device pixels; at most the square's side
    int logoPixels = 0;   ///< side of the logo in the middle, device pixels
};

/// Modules of whole device pixels, as large as fit together with a quiet zone of four modules;
/// the logo covers at most a fifth of the code's side, which its error correction repairs.
TAVWIDGET_EXPORT TavQrCodeLayout tavQrCodeLayout(int moduleCount, int squarePixels);
