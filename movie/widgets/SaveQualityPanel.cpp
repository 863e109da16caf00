/*
 * Stores the clicked export quality in the shared configuration before the panel closes and the
 * signal goes out, so receivers already read the new value there.
 */
#include "movie/widgets/SaveQualityPanel.h"

#include "movie/TavMovieConfig.h"

#include <QAbstractButton>
#include <QButtonGroup>

SaveQualityPanel::SaveQualityPanel(QAbstractButton* button)
    : TavRadioPanel(button, tr("Export Quality"),
                    {tr("Economy Quality"), tr("Standard Quality"), tr("Original Quality")},
                    gTavMovieConfig.exportQuality) {
    initQualityWidget();
}

void SaveQualityPanel::initQualityWidget() {
    // idClicked also comes for the radio already checked.
    connect(buttonGroup(), &QButtonGroup::idClicked, this, [this](int id) {
        gTavMovieConfig.exportQuality = id;
        hideManual();
        emit qualitySelected(id);
    });
}
