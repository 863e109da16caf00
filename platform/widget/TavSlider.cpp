/*
 * Wraps a QSlider that holds the range, the value and the tick setting; the methods here pass
 * through to it, and its changes are sent on as doubles.
 */
#include "platform/widget/TavSlider.h"

#include <QHBoxLayout>
#include <QSlider>

#include <algorithm>

namespace {
// Tick marks every tenth of the range.
constexpr int kTickParts = 10;
} // namespace

TavSlider::TavSlider(QWidget* parent)
    : QWidget(parent)
    , mSlider(new QSlider(Qt::Horizontal, this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(mSlider);
    mSlider->setFocusPolicy(Qt::StrongFocus);
    mSlider->setTickPosition(QSlider::TicksBelow);
    // Focus given to the wrapper goes to the inner slider, which handles the keys.
    setFocusProxy(mSlider);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(mSlider, &QSlider::valueChanged, this, [this](int value) { emit valueChanged(double(value)); });
    setRange(0, 100);
}

void TavSlider::setRange(int minimum, int maximum) {
    mSlider->setRange(minimum, maximum);
    // Reads the limits back because QSlider raises a maximum that lies below the minimum. A range
    // of 0 to 100 gives steps of 10; 0 to 5 would give 0, so it is raised to 1.
    const int span = std::max(1, (mSlider->maximum() - mSlider->minimum()) / kTickParts);
    mSlider->setPageStep(span);
    mSlider->setTickInterval(span);
}

int TavSlider::minimum() const {
    return mSlider->minimum();
}

int TavSlider::maximum() const {
    return mSlider->maximum();
}

void TavSlider::setValue(int value) {
    mSlider->setValue(value);
}

int TavSlider::value() const {
    return mSlider->value();
}

void TavSlider::setTicksVisible(bool visible) {
    mSlider->setTickPosition(visible ? QSlider::TicksBelow : QSlider::NoTicks);
}

bool TavSlider::ticksVisible() const {
    return mSlider->tickPosition() != QSlider::NoTicks;
}
