/*
 * Turns a newly checked recording mode radio into a closed panel and one signal; the ids 0 and 1
 * follow the order of the labels.
 */
#include "movie/widgets/RecordModePanel.h"

#include "movie/TavMovieConfig.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QSignalBlocker>

RecordModePanel::RecordModePanel(QAbstractButton* button)
    : TavRadioPanel(button, tr("Recording Mode"), {tr("Normal Recording"), tr("Quick Recording")},
                    gTavMovieConfig.recordMode) {
    initModeWidget();
}

void RecordModePanel::initModeWidget() {
    connect(buttonGroup(), &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        // A switch also toggles the old radio off, which must not be reported.
        if (!checked)
            return;
        hideManual();
        emit sigRecordModeSelected(id);
    });
}

void RecordModePanel::setSelectedMode(int mode) {
    QAbstractButton* radio = buttonGroup()->button(mode);
    if (!radio)
        return;
    // Blocking the group silences idToggled, yet the other radio is still unchecked.
    const QSignalBlocker blocker(buttonGroup());
    radio->setChecked(true);
}
