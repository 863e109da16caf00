/*
 * Keeps the light and dark values of the theme variables side by side in one constant table and
 * serves them as two hashes keyed by variable name. column() copies one side of the table into a
 * hash; tavThemeValues() runs it once for each side and from then on hands out references to the
 * same two hashes.
 */
#include "platform/style/TavThemeValues.h"

namespace {

// Values stay text because a row may hold a font family as well as a colour.
struct ThemeRow {
    const char* name;
    const char* light;
    const char* dark;
};

// Every variable that a sheet of the project uses. Keep both columns readable against the
// ColorBg0 and surface/surface backgrounds of their own column.
const ThemeRow kRows[] = {
    {"FontMain", "Inter", "Inter"},
    {"ColorFg0", "#1f2329", "#e8eaed"},
    {"ColorFg1", "#646a73", "#a2a7af"},
    {"ColorMain", "#2f6fed", "#4c8dff"},
    {"ColorMainHover", "#2860d6", "#6aa0ff"},
    {"ColorMainPress", "#2152b8", "#3b78e7"},
    {"ColorDanger", "#d93a3f", "#e5484d"},
    {"ColorDangerHover", "#c2292e", "#f0676b"},
    {"ColorBg0", "#ffffff", "#1f2023"},
    {"ColorBg1", "#f6f7f9", "#26282c"},
    {"ColorBg2", "#eef0f3", "#2e3035"},
    {"ColorBg3", "#e4e7eb", "#373a40"},
    {"ColorBg3Border", "#d5d9df", "#45484f"},
    {"ColorBg3Hover", "#e9ebef", "#3a3d44"},
    {"ColorBg3Press", "#d5d9df", "#464a52"},
    {"ColorDisable", "#a8aeb7", "#6b7078"},
    {"ColorDisableBack", "#f0f1f3", "#2a2c30"},
    {"ColorDisableBorder", "#e1e4e8", "#3a3d42"},
    {"surface/surface", "#ffffff", "#2a2c31"},
    {"surface/surface-tertiary", "#f3f4f6", "#34373d"},
    {"foreground/foreground", "#1f2329", "#ecedef"},
    {"foreground/muted", "#646a73", "#a2a7af"},
    {"accent/accent", "#2f6fed", "#4c8dff"},
    {"accent/accent-hover", "#2860d6", "#6aa0ff"},
    {"white/white", "#ffffff", "#ffffff"},
    {"form-field/bg", "#eef0f3", "#34363b"},
    {"form-field/bg-hover", "#e4e7eb", "#3d4046"},
    {"success/success-soft", "#e8f6ee", "#1e3a2b"},
    {"success/success-soft-foreground", "#1e8e4e", "#5fd394"},
};

// Of two rows with the same name the later one wins, since insert() replaces the earlier value.
QHash<QString, QString> column(bool dark) {
    QHash<QString, QString> values;
    for (const ThemeRow& row : kRows)
        values.insert(QString::fromLatin1(row.name), QString::fromLatin1(dark ? row.dark : row.light));
    return values;
}

} // namespace

// Both hashes are built on the first call, whichever theme it asks for. Only 1 selects dark:
// "ColorMain" gives "#4c8dff" for 1, and "#2f6fed" for 0 or any other number.
const QHash<QString, QString>& tavThemeValues(int themeType) {
    static const QHash<QString, QString> light = column(false);
    static const QHash<QString, QString> dark = column(true);
    return themeType == 1 ? dark : light;
}
