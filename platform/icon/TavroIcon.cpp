#include "platform/icon/TavroIcon.h"

#include "platform/icon/TavGlyphPainter.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QPainter>

namespace TavroIcon {

QString fontFamily() {
    static const QString family = [] {
        const int id = QFontDatabase::addApplicationFont(QStringLiteral(":/TavroIcon/TavroIconfont.ttf"));
        if (id < 0)
            qWarning("[TavroIcon] The icon font could not be loaded");
        return QStringLiteral("TavroIconfont");
    }();
    return family;
}

QFont font(int pixelSize) {
    QFont iconFont(fontFamily());
    iconFont.setPixelSize(qMax(1, pixelSize));
    iconFont.setStyleStrategy(QFont::NoFontMerging);
    return iconFont;
}

QPixmap Pixmap(uint code, const QColor& color, int size, const QMargins& margins) {
    const qreal dpr = qApp ? qApp->devicePixelRatio() : 1.0;
    const int side = qMax(1, size);
    QPixmap pixmap(QSize(side, side) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);

    const QRect box = QRect(0, 0, side, side).marginsRemoved(margins);
    QPainter painter(&pixmap);
    tavDrawGlyph(painter, box, code, qMin(box.width(), box.height()), color);
    return pixmap;
}

} // namespace TavroIcon

void tavDrawGlyph(QPainter& painter, const QRect& box, uint code, int pixelSize, const QColor& color) {
    painter.save();
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(TavroIcon::font(pixelSize));
    painter.setPen(color);
    painter.drawText(box, Qt::AlignCenter, QString::fromUcs4(&code, 1));
    painter.restore();
}
