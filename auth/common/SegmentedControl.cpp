#include "auth/common/SegmentedControl.h"

#include "platform/style/TavStyle.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QStyle>
#include <QStyleOption>
#include <QTimer>

namespace {
/// How long the marker takes to reach the new segment.
constexpr int kSlideMs = 350;
} // namespace

int segmentBandIndex(const QList<QPair<int, int>>& edges, int width, int x) {
    if (edges.isEmpty())
        return -1;
    if (edges.size() == 1)
        return 0;
    for (int i = 0; i < edges.size(); ++i) {
        const int left = i == 0 ? 0 : (edges[i - 1].second + edges[i].first) / 2;
        const int right = i == edges.size() - 1 ? width : (edges[i].second + edges[i + 1].first) / 2;
        if (x >= left && x < right)
            return i;
    }
    return edges.size() - 1;
}

SegmentedControl::SegmentedControl(QWidget* parent)
    : QWidget(parent) {
    pixelRatio = getPixelRatio(this);
    setAttribute(Qt::WA_StyledBackground);
    layout = new QHBoxLayout(this);
    layout->setSpacing(int(pixelRatio * 24));
    layout->setContentsMargins(0, 0, 0, 0);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
    // Reachable by Tab; the arrow keys move the selection (see eventFilter).
    setFocusPolicy(Qt::TabFocus);
    installEventFilter(this);

    slider = new QWidget(this);
    slider->setObjectName(QStringLiteral("slider"));
    slider->setAttribute(Qt::WA_StyledBackground);
    slider->setAttribute(Qt::WA_OpaquePaintEvent, false);
    slider->hide();

    animation = new QPropertyAnimation(slider, "geometry", this);
    animation->setDuration(kSlideMs);
    animation->setEasingCurve(QEasingCurve::InOutCubic);
    connect(animation, &QPropertyAnimation::valueChanged, this, [this] {
        update();
        slider->update();
        for (QWidget* segment : qAsConst(segments))
            segment->update();
    });
    connect(animation, &QPropertyAnimation::finished, this, [this] {
        raiseSegments();
        update();
    });
}

void SegmentedControl::addSegment(const QString& text) {
    auto* label = new QLabel(text, this);
    label->setAlignment(Qt::AlignCenter);
    label->setObjectName(QStringLiteral("segmentLabel"));
    label->setProperty("selected", false);
    addSegmentWidget(label);
}

void SegmentedControl::addSegmentWidget(QWidget* widget) {
    if (!widget)
        return;
    widget->setStyleSheet(widget->styleSheet() + QStringLiteral("background-color: transparent;"));
    widget->setAttribute(Qt::WA_StyledBackground);
    widget->setAttribute(Qt::WA_OpaquePaintEvent, false);
    layout->addWidget(widget);
    segments.append(widget);
    widget->installEventFilter(this);
    slider->lower();
    if (segments.size() == 1) {
        currentIndex = 0;
        repolish(0, true);
        QTimer::singleShot(0, this, [this] {
            updateSliderGeometry();
            slider->show();
            raiseSegments();
            update();
        });
    }
}

void SegmentedControl::repolish(int index, bool selected) {
    if (index < 0 || index >= segments.size())
        return;
    if (auto* label = qobject_cast<QLabel*>(segments[index])) {
        label->setProperty("selected", selected);
        label->style()->unpolish(label);
        label->style()->polish(label);
    }
}

QRect SegmentedControl::sliderTarget(int index) const {
    QRect target = segments[index]->geometry();
    target.moveTop((height() - target.height()) / 2);
    return target;
}

void SegmentedControl::setCurrentIndex(int index) {
    if (index < 0 || index >= segments.size() || index == currentIndex)
        return;
    const int old = currentIndex;
    currentIndex = index;
    repolish(old, false);
    repolish(index, true);
    if (old < 0 || !isVisible()) {
        updateSliderGeometry();
        slider->show();
    } else {
        animation->stop();
        slider->show();
        raiseSegments();
        animation->setStartValue(slider->geometry());
        animation->setEndValue(sliderTarget(index));
        animation->start();
        update();
    }
    emit currentIndexChanged(index);
}

void SegmentedControl::updateSliderGeometry() {
    if (currentIndex < 0 || currentIndex >= segments.size())
        return;
    slider->setGeometry(sliderTarget(currentIndex));
    raiseSegments();
    update();
}

void SegmentedControl::raiseSegments() {
    slider->lower();
    for (QWidget* segment : qAsConst(segments))
        segment->raise();
}

int SegmentedControl::segmentIndexAt(const QPoint& point) const {
    QList<QPair<int, int>> edges;
    for (QWidget* segment : segments)
        edges.append({segment->geometry().left(), segment->geometry().left() + segment->geometry().width()});
    return segmentBandIndex(edges, width(), point.x());
}

bool SegmentedControl::eventFilter(QObject* watched, QEvent* event) {
    if (watched == this && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Left || key == Qt::Key_Right) {
            setCurrentIndex(currentIndex + (key == Qt::Key_Left ? -1 : 1));
            return true;
        }
    }
    if (event->type() == QEvent::MouseButtonPress) {
        const int index = segments.indexOf(qobject_cast<QWidget*>(watched));
        if (index >= 0 && index != currentIndex) {
            setCurrentIndex(index);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void SegmentedControl::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        const int index = segmentIndexAt(event->pos());
        if (index >= 0 && index != currentIndex)
            setCurrentIndex(index);
    }
    QWidget::mousePressEvent(event);
}

void SegmentedControl::paintEvent(QPaintEvent*) {
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

void SegmentedControl::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (currentIndex >= 0)
        updateSliderGeometry();
}
