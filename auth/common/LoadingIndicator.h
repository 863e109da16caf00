#pragma once

#include <QColor>
#include <QWidget>

class QTimer;

/// A spinner: a short arc that turns clockwise over a full circle, from construction until
/// destruction. Pages show and hide it; it paints into whatever size the widget has.
class LoadingIndicator : public QWidget {
public:
    explicit LoadingIndicator(QWidget* parent = nullptr);
    ~LoadingIndicator() override;

    void setColor(const QColor& color);
    /// Fixes the widget to size x size.
    void setIndicatorSize(int size);
    void setLineWidth(int width);

    /// Start angle of the arc in degrees, 0 to 359.
    int currentAngle() const { return angle; }
    /// One step of the animation, as the timer makes it.
    void advance();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor color = QColor(QStringLiteral("#3388ff"));
    QColor trackColor = QColor(QStringLiteral("#E0E0E0"));
    int lineWidth = 4;
    int indicatorSize = 20;
    int angle = 0;
    int angleStep = 5;
    int fps = 60;
    QTimer* timer = nullptr;
};
