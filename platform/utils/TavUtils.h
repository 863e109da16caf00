#pragma once

#include "platform/utils/TavUtilsExport.h"

class QPoint;
class QScreen;

/// The screen whose geometry holds the point; null when none does.
TAVUTILS_EXPORT QScreen* TavScreenAt(const QPoint& point);
