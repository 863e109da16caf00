#pragma once

#include "platform/widget/TavWidgetExport.h"

#include <QPixmap>
#include <QWidget>

#include <memory>

/// A QR code painted dark on white, whatever the theme, with a quiet zone of four modules and
/// every module a whole number of device pixels, so that a camera or a scanner reads it at any
/// pixel ratio. An optional logo covers the middle; the code's error correction makes up for it.
class TAVWIDGET_EXPORT TavQrCodeWidget : public QWidget {
    Q_OBJECT
public:
    /// Error-correction levels: the share of damaged modules that a reader can repair.
    enum Ecc {
        Low = 0,      ///< about 7 %
        Medium = 1,   ///< about 15 %
        Quartile = 2, ///< about 25 %
        High = 3,     ///< about 30 %
    };

    /// The widget keeps the given size (logical pixels).
    TavQrCodeWidget(QSize size, QWidget* parent = nullptr);
    ~TavQrCodeWidget() override;

    /// The picture in the middle; a null pixmap removes it.
    void setLogo(const QPixmap& logo);
    /// Encodes the text (UTF-8). A text too long for any QR code leaves the widget white and logs why.
    void setQrCode(const QString& text, Ecc level);

    QString text() const;
    /// Modules a side, without the quiet zone; 0 when nothing is encoded.
    int moduleCount() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};
