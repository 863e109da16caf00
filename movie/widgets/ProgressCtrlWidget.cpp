/*
 * Builds the panel of controls for the progress overlay, each bound to one playback setting. The
 * check box, slider and colour buttons come from shared helpers that take the setting's key, its
 * config field and a common callback. The two style buttons are wired by hand, since they share
 * one integer setting. Changes leave through the owner label's sigConfigUpdated.
 */
#include "movie/widgets/ProgressCtrlWidget.h"

#include "movie/TavMovieConfig.h"
#include "movie/widgets/TavSettingControls.h"
#include "platform/widget/ColorSelectButton.h"
#include "platform/widget/TavSlider.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {
constexpr uint kProgressGlyph = 0xE6A1;
// These numbers serve both as button ids and as the stored display mode, so changing them would
// alter the meaning of saved settings.
constexpr int kTextStyle = 0;
constexpr int kBarStyle = 1;
constexpr int kRowSpacing = 6;
constexpr int kSmallest = 12;
constexpr int kLargest = 48;

QHBoxLayout* fixedRow() {
    auto* row = new QHBoxLayout;
    row->setSpacing(kRowSpacing);
    row->setContentsMargins(0, 0, 0, 0);
    return row;
}

QLabel* rowLabel(const QString& text, const char* name, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setContentsMargins(0, 0, 0, 0);
    return label;
}
} // namespace

using namespace TavSettingControls;

FloatPlaneProgressCtrl::FloatPlaneProgressCtrl(ProgressCtrlWidget* owner)
    : TavSettingsPanel(owner) {
    QVBoxLayout* box = useBox();
    QWidget* central = centralWidget();
    // One callback is shared by all the controls. It holds the plain owner pointer, so the label
    // must be alive whenever a control reports a change.
    const Written written = [owner] { emit owner->sigConfigUpdated(); };
    TavMovieConfig& c = gTavMovieConfig;

    QCheckBox* show = boolBox(tr("Show progress"), "TavMovie.playback.progress.enable",
                              c.playbackProgressEnable, written, central);
    show->setObjectName(QStringLiteral("progressCheckBox"));
    box->addWidget(show);

    QHBoxLayout* styleRow = fixedRow();
    styleRow->addWidget(rowLabel(tr("Countdown Style"), "progressSectionLabel", central));
    auto* text = new QRadioButton(tr("Text"), central);
    auto* bar = new QRadioButton(tr("Progress Bar"), central);
    for (QRadioButton* radio : {text, bar}) {
        radio->setObjectName(QStringLiteral("progressRadioButton"));
        styleRow->addWidget(radio);
    }
    // The group supplies the ids that are written as the setting. It appears in no layout; its
    // parent, the panel, keeps it alive.
    auto* styleGroup = new QButtonGroup(this);
    // The initial choice treats a stored mode other than 0 as the bar. setChecked() does not raise
    // idClicked, so building the panel writes no style.
    styleGroup->addButton(text, kTextStyle);
    styleGroup->addButton(bar, kBarStyle);
    (c.playbackProgressDisplayMode != kTextStyle ? bar : text)->setChecked(true);
    // Without a back end the style is not written at all and nothing is reported.
    connect(styleGroup, &QButtonGroup::idClicked, this, [written](int id) {
        if (!gTavMovieConfigIO)
            return;
        // idClicked also comes when the style already chosen is clicked again, so written() can
        // report an unchanged mode.
        write(QStringLiteral("TavMovie.playback.progress.displayMode"),
              gTavMovieConfig.playbackProgressDisplayMode, id);
        written();
    });
    box->addLayout(styleRow);

    QHBoxLayout* sizeRow = fixedRow();
    sizeRow->addWidget(rowLabel(tr("Font Size"), "progressFontSizeLabel", central));
    TavSlider* size = intSlider(kSmallest, kLargest, "TavMovie.playback.progress.size",
                                c.playbackProgressSize, written, central);
    size->setObjectName(QStringLiteral("slidSize"));
    sizeRow->addWidget(size);
    box->addLayout(sizeRow);

    auto* colourRow = new QHBoxLayout;
    colourRow->addWidget(colorButton(tr("Foreground"), "TavMovie.playback.progress.fgColor",
                                     c.playbackProgressFgColor, written, central));
    colourRow->addWidget(colorButton(tr("Background"), "TavMovie.playback.progress.bgColor",
                                     c.playbackProgressBgColor, written, central));
    addSpacedRow(colourRow);
    box->addLayout(colourRow);
}

ProgressCtrlWidget::ProgressCtrlWidget(QWidget* parent)
    : LabelWidthFloatPanel(parent) {
    setObjectName(QStringLiteral("ProgressCtrlWidget"));
    setText(QString(QChar(kProgressGlyph)));
    setPanel(new FloatPlaneProgressCtrl(this));
}
