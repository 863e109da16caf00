#pragma once

#include <QList>
#include <QWidget>

class QHBoxLayout;
class QPropertyAnimation;

/// A strip of text segments with a marker that slides behind the selected one. Its looks come
/// from the page's style sheet: the control itself, "QWidget#slider", and
/// "QLabel#segmentLabel[selected=true]".
class SegmentedControl : public QWidget {
    Q_OBJECT
public:
    explicit SegmentedControl(QWidget* parent = nullptr);

    void addSegment(const QString& text);
    int currentIndexValue() const { return currentIndex; }

public slots:
    void setCurrentIndex(int index);

signals:
    void currentIndexChanged(int index);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void addSegmentWidget(QWidget* widget);
    void updateSliderGeometry();
    void raiseSegments();
    int segmentIndexAt(const QPoint& point) const;
    QRect sliderTarget(int index) const;
    void repolish(int index, bool selected);

    int currentIndex = -1;
    QWidget* slider = nullptr;
    QHBoxLayout* layout = nullptr;
    QList<QWidget*> segments;
    QPropertyAnimation* animation = nullptr;
    double pixelRatio = 1.0;
};

/// Which segment owns the x position: each owns the band from halfway across the gap on its left
/// to halfway across the gap on its right, the first from 0 and the last to `width`. `edges` are
/// each segment's left edge and right edge plus one. No segments: -1; x in no band: the last.
int segmentBandIndex(const QList<QPair<int, int>>& edges, int width, int x);
