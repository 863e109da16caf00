#pragma once

#include <QHash>
#include <QString>

/// The variables of the light (0) and the dark (1) theme, by name.
const QHash<QString, QString>& tavThemeValues(int themeType);
