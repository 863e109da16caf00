#include "platform/widget/ColorSelectButton.h"

#include <QColorDialog>
#include <QPainter>

namespace {
// The swatch's side in design pixels, and the checkerboard's square behind translucent colours.
constexpr int kSwatch = 14;
constexpr int kChecker = 4;
} // namespace

ColorSelectButton::ColorSelectButton(QWidget* parent)
    : QPushButton(parent) {
    setCursor(Qt::PointingHandCursor);
    connect(this, &QPushButton::clicked, this, &ColorSelectButton::openDialog);
    updateSwatch();
}

void ColorSelectButton::setColor(const QColor& color) {
    mColor = color;
    updateSwatch();
}

void ColorSelectButton::openDialog() {
    if (mDialog) {
        mDialog->raise();
        mDialog->activateWindow();
        return;
    }
    auto* dialog = new QColorDialog(this);
    // The alpha channel first: a colour set before it loses its alpha.
    dialog->setOptions(QColorDialog::ShowAlphaChannel | QColorDialog::DontUseNativeDialog);
    dialog->setCurrentColor(mColor);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(text().isEmpty() ? tr("Select Color") : text());
    connect(dialog, &QColorDialog::colorSelected, this, [this](const QColor& picked) {
        if (!picked.isValid() || picked == mColor)
            return;
        setColor(picked);
        emit sigColorChanged(picked);
    });
    mDialog = dialog;
    dialog->open();
}

void ColorSelectButton::updateSwatch() {
    const qreal ratio = devicePixelRatioF();
    QPixmap swatch(QSize(kSwatch, kSwatch) * ratio);
    swatch.setDevicePixelRatio(ratio);
    swatch.fill(Qt::transparent);
    QPainter painter(&swatch);
    const QRect box(0, 0, kSwatch, kSwatch);
    for (int y = 0; y < kSwatch; y += kChecker) {
        for (int x = 0; x < kSwatch; x += kChecker)
            painter.fillRect(x, y, kChecker, kChecker, ((x + y) / kChecker) % 2 ? Qt::lightGray : Qt::white);
    }
    painter.fillRect(box, mColor);
    painter.setPen(QColor(0, 0, 0, 90));
    painter.drawRect(box.adjusted(0, 0, -1, -1));
    painter.end();
    setIcon(QIcon(swatch));
    setIconSize(QSize(kSwatch, kSwatch));
}
