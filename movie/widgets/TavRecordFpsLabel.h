#pragma once

#include "movie/TavMovieExport.h"
#include "movie/widgets/TavSettingsPanel.h"
#include "platform/widget/LabelWidthFloatPanel.h"

class TavRecordFpsLabel;

/// The recording frame rates on offer: 5, 16, 24 and 60.
class TAVMOVIE_EXPORT FloatPlaneFps : public TavListPanel {
    Q_OBJECT
public:
    explicit FloatPlaneFps(TavRecordFpsLabel* owner);
};

/// The label that shows the recording frame rate and opens its list.
class TAVMOVIE_EXPORT TavRecordFpsLabel : public LabelWidthFloatPanel {
    Q_OBJECT
public:
    explicit TavRecordFpsLabel(QWidget* parent = nullptr);
    /// "%1FPS" with the current frame rate setting.
    void updateText();

private:
    FloatPlaneFps* mPanel;
};
