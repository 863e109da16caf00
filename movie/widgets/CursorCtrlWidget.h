#pragma once

#include "movie/TavMovieExport.h"
#include "movie/widgets/TavSettingsPanel.h"
#include "platform/widget/LabelWidthFloatPanel.h"

class CursorCtrlWidget;

/// The cursor panel: whether the recorded cursor is drawn and which clicks and wheel turns get an
/// effect.
class TAVMOVIE_EXPORT FloatPlaneCursorCtrl : public TavSettingsPanel {
    Q_OBJECT
public:
    /// withActions builds the click and wheel boxes beside "Show cursor".
    FloatPlaneCursorCtrl(CursorCtrlWidget* owner, bool withActions);
};

/// The label that opens the cursor panel.
class TAVMOVIE_EXPORT CursorCtrlWidget : public LabelWidthFloatPanel {
    Q_OBJECT
public:
    /// The click and wheel boxes are built only when both flags are true.
    CursorCtrlWidget(bool showActionButtons, bool showWheel, QWidget* parent = nullptr);

signals:
    void sigConfigUpdated();
};
