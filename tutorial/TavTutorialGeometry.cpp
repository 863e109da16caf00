/*
 * Works out the tutorial dialog's layout as plain numbers in dialog coordinates, so positions on
 * the panel include the shadow margin.
 */
#include "tutorial/TavTutorialGeometry.h"

#include <QtMath>

TavTutorialGeometry TavTutorialGeometry::at(double r) {
    TavTutorialGeometry g;
    g.ratio = r;
    g.margin = int(24 * r);
    g.panel = QSize(int(864 * r), int(646 * r));
    g.dialog = g.panel + QSize(2 * g.margin, 2 * g.margin);
    const int m = g.margin;
    const int w = g.panel.width();
    const int h = g.panel.height();

    g.closeSide = int(40 * r);
    g.closeIconSize = int(24 * r);
    // At ratio 1 the left edge is 24 + 864 - 40 - 8 = 840.
    g.closePosition = QPoint(int(m + w - g.closeSide - 8 * r), m);

    g.arrowSide = int(32 * r);
    g.arrowIconSize = int(16 * r);
    const int arrowY = int(m + h - g.arrowSide - 36 * r);
    g.leftArrowPosition = QPoint(int(m + 70 * r), arrowY);
    g.rightArrowPosition = QPoint(g.leftArrowPosition.x() + g.arrowSide + int(8 * r), arrowY);

    // Rounded, unlike the cut lengths above: ratio 1.2 gives 10 and 5, where cutting would give 9
    // and 4.
    g.dotSide = qRound(8 * r);
    g.dotRadius = qRound(4 * r);
    g.dotSpacing = int(5 * r);
    return g;
}

QPoint TavTutorialGeometry::dotRowPosition(const QSize& rowSize) const {
    return QPoint(margin + (panel.width() - rowSize.width()) / 2,
                  int(margin + panel.height() - rowSize.height() - 24 * ratio));
}
