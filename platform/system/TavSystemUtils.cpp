#include "platform/system/TavSystemUtils.h"

#include <QWidget>

void SetWindowTopmost(QWidget* window, bool topmost, int windowType) {
    Q_UNUSED(windowType)
    if (!window || window->testAttribute(Qt::WA_WState_Created) == false) {
        if (window)
            window->setWindowFlag(Qt::WindowStaysOnTopHint, topmost);
        return;
    }
    if (window->windowFlags().testFlag(Qt::WindowStaysOnTopHint) == topmost)
        return;
    // Changing a flag hides a shown window; show it again where it was.
    const bool visible = window->isVisible();
    window->setWindowFlag(Qt::WindowStaysOnTopHint, topmost);
    if (visible)
        window->show();
}
