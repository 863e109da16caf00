#pragma once

#include "movie/TavMovieExport.h"
#include "movie/widgets/TavSettingsPanel.h"

/// The export quality chooser that the host opens from a button of its own; the choice goes into
/// TavMovieConfig::exportQuality (which has no settings key) and is reported.
class TAVMOVIE_EXPORT SaveQualityPanel : public TavRadioPanel {
    Q_OBJECT
public:
    explicit SaveQualityPanel(QAbstractButton* button);

signals:
    void qualitySelected(int quality);

private:
    /// A choice is stored, closes the panel and is reported.
    void initQualityWidget();
};
