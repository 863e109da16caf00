#pragma once

#include "movie/TavMovieExport.h"
#include "movie/widgets/TavSettingsPanel.h"
#include "platform/widget/LabelWidthFloatPanel.h"

class ProgressCtrlWidget;

/// The progress overlay panel: shown or not, as a time text or a bar, its size and colours.
class TAVMOVIE_EXPORT FloatPlaneProgressCtrl : public TavSettingsPanel {
    Q_OBJECT
public:
    explicit FloatPlaneProgressCtrl(ProgressCtrlWidget* owner);
};

/// The label that opens the progress overlay panel.
class TAVMOVIE_EXPORT ProgressCtrlWidget : public LabelWidthFloatPanel {
    Q_OBJECT
public:
    explicit ProgressCtrlWidget(QWidget* parent = nullptr);

signals:
    void sigConfigUpdated();
};
