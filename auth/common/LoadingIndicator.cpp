#include "auth/common/LoadingIndicator.h"

#include <QPainter>
#include <QTimer>

LoadingIndicator::LoadingIndicator(QWidget* parent)
    : QWidget(parent)
    , timer(new QTimer(this)) {
    timer->setInterval(1000 / fps);
    connect(timer, &QTimer::timeout, this, &LoadingIndicator::advance);
    timer->start();
    setFixedSize(indicatorSize, indicatorSize);
}

LoadingIndicator::~LoadingIndicator() {
    timer->stop();
}

void LoadingIndicator::setColor(const QColor& newColor) {
    color = newColor;
    update();
}

void LoadingIndicator::setIndicatorSize(int size) {
    indicatorSize = size;
    setFixedSize(size, size);
    update();
}

void LoadingIndicator::setLineWidth(int width) {
    lineWidth = width;
    update();
}

void LoadingIndicator::advance() {
    angle -= angleStep;
    if (angle < 0)
        angle += 360;
    update();
}

void LoadingIndicator::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int side = qMin(width(), height());
    const qreal inset = lineWidth / 2.0;
    // The square starts on whole pixels; only the pen's inset may fall between them.
    const int left = (width() - side) / 2;
    const int top = (height() - side) / 2;
    const QRectF square = QRectF(left, top, side, side).adjusted(inset, inset, -inset, -inset);

    QPen pen(trackColor, lineWidth, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(pen);
    painter.drawArc(square, 0, 360 * 16);

    pen.setColor(color);
    painter.setPen(pen);
    painter.drawArc(square, (angle - 90) * 16, 45 * 16);
}
