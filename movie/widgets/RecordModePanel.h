#pragma once

#include "movie/TavMovieExport.h"
#include "movie/widgets/TavSettingsPanel.h"

/// The recording mode chooser that the host opens from a button of its own; the choice is only
/// reported: storing it is the host's.
class TAVMOVIE_EXPORT RecordModePanel : public TavRadioPanel {
    Q_OBJECT
public:
    explicit RecordModePanel(QAbstractButton* button);
    /// Checks the mode's radio without reporting it; an unknown mode changes nothing.
    void setSelectedMode(int mode);

signals:
    void sigRecordModeSelected(int mode);

private:
    /// A choice closes the panel and is reported.
    void initModeWidget();
};
