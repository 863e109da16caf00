/*
 * Turns style sheet templates into plain Qt style sheets for one theme and one pixel ratio, and
 * sets them on widgets. appleStyleTo joins the sheets, then expand fills in theme values and
 * scales sizes. The result is fixed text: setTheme only stores the theme and emits a signal, so a
 * widget keeps its old colours until it is styled again.
 */
#include "platform/style/TavStyleTheme.h"

#include "platform/icon/TavroIcon.h"
#include "platform/style/TavStyle.h"
#include "platform/style/TavThemeValues.h"
#include "platform/style/TavWindowVariant.h"

#include <QFile>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

const QString kBaseLook = QStringLiteral(":/TavStyle/TavBase.qss");

// An unreadable file yields an empty string after the warning, so the other sheets of the same
// call still apply.
QString readSheet(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning("[TavStyleTheme] Cannot read the style sheet %s: %s", qPrintable(path),
                 qPrintable(file.errorString()));
        return QString();
    }
    return QString::fromUtf8(file.readAll());
}

// Rounds to whole pixels, halves away from zero: 5 at ratio 1.5 is 7.5 and gives 8. Only positive
// sizes are raised to 1; zero stays 0 and negative sizes stay negative.
QString scaled(double designPixels, double ratio) {
    long pixels = std::lround(designPixels * ratio);
    // A hairline stays visible however small the ratio.
    if (designPixels > 0 && pixels < 1)
        pixels = 1;
    return QString::number(pixels);
}

// One pass from left to right: the text between matches is copied as it is, and inserted text is
// not searched again within the pass.
template <typename Replace>
QString replaceAll(const QString& text, const QRegularExpression& pattern, Replace replace) {
    QString result;
    result.reserve(text.size());
    int last = 0;
    for (auto it = pattern.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        result += text.midRef(last, match.capturedStart() - last);
        result += replace(match);
        last = match.capturedEnd();
    }
    result += text.midRef(last);
    return result;
}

} // namespace

TavStyleTheme::TavStyleTheme(QObject* parent)
    : QObject(parent) {}

TavStyleTheme* TavStyleTheme::instance() {
    static TavStyleTheme* theme = new TavStyleTheme(qApp);
    return theme;
}

QString TavStyleTheme::value(const QString& name, int themeType) const {
    return tavThemeValues(themeType).value(name);
}

QColor TavStyleTheme::getColor(const QString& name) const {
    return QColor(value(name));
}

QStringList TavStyleTheme::variableNames() const {
    // The names come from the light table alone, and are sorted because a hash has no dependable
    // order.
    QStringList names = tavThemeValues(Light).keys();
    names.sort();
    return names;
}

void TavStyleTheme::setTheme(ThemeType theme) {
    if (mThemeType == theme)
        return;
    // Stored before the signal goes out, so that a receiver which restyles its widgets at once
    // gets the new theme.
    mThemeType = theme;
    emit sigThemeChanged(theme);
}

QString TavStyleTheme::expand(const QString& sheet, double pixelRatio, int themeType) const {
    static const QRegularExpression variable(QStringLiteral("var\\(\\s*([^()\\s]+)\\s*\\)"));
    static const QRegularExpression sca(QStringLiteral("sca\\(\\s*(-?\\d+(?:\\.\\d+)?)\\s*\\)"));
    // The look-behind leaves a number alone when it is part of a name, a colour or a negative
    // value: 10pt matches, -3pt does not.
    static const QRegularExpression points(QStringLiteral("(?<![\\w#.-])(\\d+(?:\\.\\d+)?)pt\\b"));
    const double ratio = pixelRatio > 0 ? pixelRatio : 1.0;
    const QHash<QString, QString>& values = tavThemeValues(themeType);

    // Variables go first, so a theme value may itself contain sca() or pt sizes. A var() inside a
    // value stays unexpanded, and an unknown name becomes empty text.
    QString text = replaceAll(sheet, variable, [&values](const QRegularExpressionMatch& match) {
        const auto it = values.constFind(match.captured(1));
        if (it != values.constEnd())
            return *it;
        qWarning("[TavStyleTheme] Unknown style variable: %s", qPrintable(match.captured(1)));
        return QString();
    });
    // Only the number is replaced and the unit after it stays: sca(8)px at ratio 1.5 becomes 12px.
    text = replaceAll(text, sca, [ratio](const QRegularExpressionMatch& match) {
        return scaled(match.captured(1).toDouble(), ratio);
    });
    return replaceAll(text, points, [ratio](const QRegularExpressionMatch& match) {
        return scaled(match.captured(1).toDouble(), ratio) + QStringLiteral("px");
    });
}

void TavStyleTheme::appleStyleTo(QWidget* widget, AppleStyleParams params) {
    if (!widget)
        return;
    // Sheets name the icon font by its family, so it must be known before Qt resolves them.
    TavroIcon::fontFamily();

    QString sheet;
    // The base look comes first, so that at equal specificity the rules of the listed files win.
    // The line break keeps one file's last line apart from the next file's first.
    if (params.baseLook)
        sheet += readSheet(kBaseLook) + QLatin1Char('\n');
    for (const QString& path : qAsConst(params.files))
        sheet += readSheet(path) + QLatin1Char('\n');

    const double ratio = params.pixelRatio > 0 ? params.pixelRatio : getPixelRatio(widget);
    // Only the value 1 forces the light theme; any other follows the current one.
    const int theme = params.themeOverride == 1 ? Light : mThemeType;
    widget->setStyleSheet(expand(sheet, ratio, theme));
}

void TavStyleTheme::setWindowTitleStyle(QWidget* window) {
    if (!window)
        return;
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, getColor(QStringLiteral("ColorBg0")));
    palette.setColor(QPalette::WindowText, getColor(QStringLiteral("ColorFg0")));
    window->setPalette(palette);
    tavSetWindowVariant(window, mThemeType == Dark);
}
