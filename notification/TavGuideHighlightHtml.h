#pragma once

#include <QColor>
#include <QRegularExpression>
#include <QString>

/// The label text that shows a highlight: a leading bold part in `foreground` with weight 700 and
/// the rest in `muted`, or the whole text muted; both parts HTML-escaped.
inline QString tavGuideHighlightHtml(const QString& text, const QColor& foreground, const QColor& muted) {
    static const QRegularExpression leadingBold(QStringLiteral("^\\s*<b>(.*)</b>(.*)$"),
                                                QRegularExpression::DotMatchesEverythingOption);
    const QString f = foreground.name(QColor::HexRgb);
    const QString m = muted.name(QColor::HexRgb);
    const QRegularExpressionMatch match = leadingBold.match(text);
    if (match.hasMatch()) {
        return QStringLiteral(
                   "<span style=\"color:%1; font-weight:700;\">%2</span><span style=\"color:%3;\">%4</span>")
            .arg(f, match.captured(1).toHtmlEscaped(), m, match.captured(2).toHtmlEscaped());
    }
    return QStringLiteral("<span style=\"color:%1;\">%2</span>").arg(m, text.toHtmlEscaped());
}
