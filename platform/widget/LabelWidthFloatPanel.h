#pragma once

#include "platform/widget/FloatPanel.h"
#include "platform/widget/TavWidgetExport.h"

#include <QLabel>
#include <QPointer>

/// A label that opens a floating panel: a click on it (or Space or Return while it has the focus)
/// opens the panel next to it, and a second click closes it. A panel without a parent is owned by
/// the label and deleted with it; a panel with a parent belongs to that parent. GUI thread only.
class TAVWIDGET_EXPORT LabelWidthFloatPanel : public QLabel {
    Q_OBJECT
public:
    explicit LabelWidthFloatPanel(QWidget* parent = nullptr);
    ~LabelWidthFloatPanel() override;

    /// Makes this label the panel's attach parent. Call once; a later call forgets the earlier
    /// panel (deleting it when the label owned it).
    void setPanel(FloatPanel* panel);
    FloatPanel* panel() const { return mPanel; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void releasePanel();

    QPointer<FloatPanel> mPanel;
    bool mOwnsPanel = false;
};
