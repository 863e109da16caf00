#pragma once

#include "movie/TavMovieExport.h"
#include "movie/widgets/TavSettingsPanel.h"
#include "platform/widget/LabelWidthFloatPanel.h"

class KeyboardCtrlWidget;

/// The key-label panel: which kinds of keys get a label, the label's font size and colours.
class TAVMOVIE_EXPORT FloatPlaneKeyboardCtrl : public TavSettingsPanel {
    Q_OBJECT
public:
    explicit FloatPlaneKeyboardCtrl(KeyboardCtrlWidget* owner);
};

/// The label that opens the key-label panel.
class TAVMOVIE_EXPORT KeyboardCtrlWidget : public LabelWidthFloatPanel {
    Q_OBJECT
public:
    explicit KeyboardCtrlWidget(QWidget* parent = nullptr);

signals:
    void sigConfigUpdated();
};
