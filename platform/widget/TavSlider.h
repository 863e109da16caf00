#pragma once

#include "platform/widget/TavWidgetExport.h"

#include <QWidget>

class QSlider;

/// A horizontal slider of whole numbers that reports its value as a double. Arrow keys move it by
/// one, Page Up and Page Down by a tenth of the range, Home and End to its ends. GUI thread only.
class TAVWIDGET_EXPORT TavSlider : public QWidget {
    Q_OBJECT
public:
    explicit TavSlider(QWidget* parent = nullptr);

    /// Clamps the value into the new range (emitting valueChanged when that moves it).
    void setRange(int minimum, int maximum);
    int minimum() const;
    int maximum() const;
    /// Clamped into the range; emits valueChanged when the value changes.
    void setValue(int value);
    int value() const;
    /// Tick marks below the groove (shown unless hidden).
    void setTicksVisible(bool visible);
    bool ticksVisible() const;
    /// Qt's slider inside, for its look and for driving it in tests.
    QSlider* slider() const { return mSlider; }

signals:
    void valueChanged(double value);

private:
    QSlider* mSlider;
};
