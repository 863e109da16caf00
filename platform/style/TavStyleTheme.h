#pragma once

#include "platform/style/TavStyleExport.h"

#include <QColor>
#include <QObject>
#include <QStringList>

class QWidget;

/// What appleStyleTo applies, and how.
struct TAVSTYLE_EXPORT AppleStyleParams {
    /// Style-sheet files, resource or file paths, joined in this order.
    QStringList files;
    /// The factor for sca(n) and Npt; 0 or less means the factor of the widget's screen.
    double pixelRatio = 0.0;
    /// Puts the application's base look (buttons, check boxes, fields, menus, progress bars) in
    /// front of the files: what a window or dialog of its own needs.
    bool baseLook = true;
    /// 1 styles with the light theme whatever the current one (for sheets that hold fixed dark
    /// text colours); 0 uses the current theme.
    int themeOverride = 0;
};

/// The process-wide style-sheet engine: themes, their variables and colours.
///
/// A sheet may use three things beyond Qt's own syntax:
/// - `var(name)`: the current theme's value of name (an unknown name is a logged warning);
/// - `sca(n)`: n design pixels times the pixel ratio, rounded to whole pixels;
/// - `Npt`: read as N design pixels times the pixel ratio, not as points, so that a sheet's sizes
///   do not depend on the screen's dots per inch twice.
class TAVSTYLE_EXPORT TavStyleTheme : public QObject {
    Q_OBJECT
public:
    enum ThemeType { Light = 0, Dark = 1 };

    static TavStyleTheme* instance();

    /// Reads the files of params, expands them and sets the result as the widget's style sheet.
    void appleStyleTo(QWidget* widget, AppleStyleParams params);

    /// Expands one sheet for a ratio and theme; the engine's whole text transformation.
    QString expand(const QString& sheet, double pixelRatio, int themeType) const;

    /// The value of a theme variable ("ColorMain", "foreground/muted"); empty when unknown.
    QString value(const QString& name, int themeType) const;
    QString value(const QString& name) const { return value(name, mThemeType); }
    /// The colour of a theme variable in the current theme; invalid when it is not a colour.
    QColor getColor(const QString& name) const;
    /// Every variable that the themes define.
    QStringList variableNames() const;

    /// Changes the current theme for everything styled from now on.
    void setTheme(ThemeType theme);

    /// Gives a dialog's title bar the look of the current theme, where the window system allows.
    void setWindowTitleStyle(QWidget* window);

    /// The current theme (ThemeType). Read it directly; change it through setTheme().
    int mThemeType = Light;

signals:
    void sigThemeChanged(int themeType);

private:
    explicit TavStyleTheme(QObject* parent = nullptr);
};
