/*
 * Encodes a text once, in setQrCode, into a grid of modules that paintEvent redraws in full each
 * time. Painting takes its sizes from tavQrCodeLayout, draws into an image in device pixels and
 * then puts that image on the widget. A size of 0 means that there is no code, and the widget then
 * stays plain white.
 */
#include "platform/widget/TavQrCodeWidget.h"

#include "platform/widget/TavQrCodeLayout.h"

#include <qrcodegen/qrcodegen.hpp>

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QtDebug>

#include <exception>
#include <vector>

struct TavQrCodeWidget::Private {
    QString text;
    QPixmap logo;
    int size = 0;              // modules a side
    std::vector<bool> modules; // row by row
};

TavQrCodeWidget::TavQrCodeWidget(QSize size, QWidget* parent)
    : QWidget(parent)
    , d(new Private) {
    setFixedSize(size);
    // paintEvent covers the whole widget with an opaque image, so Qt need not clear the background
    // first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

TavQrCodeWidget::~TavQrCodeWidget() = default;

void TavQrCodeWidget::setLogo(const QPixmap& logo) {
    d->logo = logo;
    update();
}

void TavQrCodeWidget::setQrCode(const QString& text, Ecc level) {
    d->text = text;
    d->size = 0;
    d->modules.clear();
    // Forces the level into the library's range of 0 to 3, so 7 becomes 3 (High).
    const auto ecc = static_cast<qrcodegen::QrCode::Ecc>(qBound(0, int(level), 3));
    try {
        const QByteArray utf8 = text.toUtf8();
        const qrcodegen::QrCode code = qrcodegen::QrCode::encodeText(utf8.constData(), ecc);
        d->size = code.getSize();
        d->modules.resize(size_t(d->size) * size_t(d->size));
        for (int y = 0; y < d->size; ++y)
            for (int x = 0; x < d->size; ++x)
                d->modules[size_t(y) * size_t(d->size) + size_t(x)] = code.getModule(x, y);
    } catch (const std::exception& error) {
        qWarning() << "[TavQrCodeWidget] Cannot encode the text:" << error.what();
        d->size = 0;
        d->modules.clear();
    }
    update();
}

QString TavQrCodeWidget::text() const {
    return d->text;
}

int TavQrCodeWidget::moduleCount() const {
    return d->size;
}

void TavQrCodeWidget::paintEvent(QPaintEvent*) {
    const qreal ratio = devicePixelRatioF();
    const QSize devSize(qRound(width() * ratio), qRound(height() * ratio));
    QImage image(devSize, QImage::Format_RGB32);
    image.fill(Qt::white);

    const TavQrCodeLayout layout = tavQrCodeLayout(d->size, qMin(devSize.width(), devSize.height()));
    if (layout.moduleCount > 0) {
        QPainter painter(&image);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        // Centres the code with its quiet zone, then steps over the zone to the first module. With
        // 25 modules in a 200-pixel square, a module takes 6 pixels, the margin 24 and the side
        // 198, so both coordinates are 1 + 24 = 25.
        const QPoint origin((devSize.width() - layout.side) / 2 + layout.margin,
                            (devSize.height() - layout.side) / 2 + layout.margin);
        const int m = layout.modulePixels;
        for (int y = 0; y < d->size; ++y) {
            for (int x = 0; x < d->size; ++x) {
                if (d->modules[size_t(y) * size_t(d->size) + size_t(x)])
                    painter.drawRect(origin.x() + x * m, origin.y() + y * m, m, m);
            }
        }
        if (!d->logo.isNull() && layout.logoPixels > 0) {
            // A white plate one module wider than the logo keeps the nearest modules apart from it.
            const int plate = layout.logoPixels + 2 * m;
            // In the same example the logo is 30 pixels and the plate 42, which starts at 25 +
            // (150 - 42) / 2 = 79.
            const QRect plateRect(origin.x() + (d->size * m - plate) / 2,
                                  origin.y() + (d->size * m - plate) / 2, plate, plate);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setBrush(Qt::white);
            painter.drawRoundedRect(plateRect, m, m);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            const QRect logoRect = plateRect.adjusted(m, m, -m, -m);
            // A logo that is not square fills only one dimension of logoRect; the offsets below
            // centre it in the other.
            const QPixmap scaled =
                d->logo.scaled(logoRect.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
            painter.drawPixmap(logoRect.x() + (logoRect.width() - scaled.width()) / 2,
                               logoRect.y() + (logoRect.height() - scaled.height()) / 2, scaled);
        }
    }
    // Set only after the drawing: a painter on an image with a ratio scales its coordinates, and
    // the modules would no longer match device pixels.
    image.setDevicePixelRatio(ratio);
    QPainter(this).drawImage(QPointF(0, 0), image);
}
