#pragma once

#include <QPoint>
#include <QSize>

/// Where the tutorial dialog puts its pieces at a pixel ratio: design sizes times the ratio.
struct TavTutorialGeometry {
    double ratio;
    /// Room for the shadow around the visible panel.
    int margin;
    /// The visible panel.
    QSize panel;
    QSize dialog;
    int closeSide;
    int closeIconSize;
    QPoint closePosition;
    int arrowSide;
    int arrowIconSize;
    QPoint leftArrowPosition;
    QPoint rightArrowPosition;
    int dotSide;
    int dotRadius;
    int dotSpacing;

    static TavTutorialGeometry at(double ratio);
    /// The dot row's top-left for the row's size.
    QPoint dotRowPosition(const QSize& rowSize) const;
};
