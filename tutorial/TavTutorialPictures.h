#pragma once

#include <QString>

/// Which of a picture's three files (x1, x1.5, x2) suits a screen's device pixel ratio.
namespace TavTutorialPictures {

/// The feature pages' choice: below 1.1 "x1.webp", below 1.6 "x1.5.webp", else "x2.webp".
QString featureSuffix(double devicePixelRatio);
/// The welcome page's choice: from 1.75 "x2.webp", from 1.25 "x1.5.webp", else "x1.webp".
QString welcomeSuffix(double devicePixelRatio);
/// Qt's own device pixel ratio of the primary screen, 1 without a screen.
double primaryDevicePixelRatio();

} // namespace TavTutorialPictures
