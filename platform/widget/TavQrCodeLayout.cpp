#include "platform/widget/TavQrCodeLayout.h"

namespace {
/// Modules of white space that readers expect around a code.
constexpr int kQuietZoneModules = 4;
} // namespace

TavQrCodeLayout tavQrCodeLayout(int moduleCount, int squarePixels) {
    TavQrCodeLayout layout;
    if (moduleCount <= 0 || squarePixels <= 0)
        return layout;
    const int total = moduleCount + 2 * kQuietZoneModules;
    layout.moduleCount = moduleCount;
    layout.modulePixels = squarePixels / total > 0 ? squarePixels / total : 1;
    layout.margin = kQuietZoneModules * layout.modulePixels;
    layout.side = total * layout.modulePixels;
    // A fifth of the side hides 4 % of the modules; level High repairs 30 %, level Low 7 %.
    layout.logoPixels = moduleCount * layout.modulePixels / 5;
    return layout;
}
