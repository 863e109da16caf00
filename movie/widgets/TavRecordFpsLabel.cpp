/*
 * Shows the recording frame rate and offers a list to change it. A choice comes back through the
 * callback given to the list panel, which writes the configuration field and its setting and then
 * refreshes the label.
 */
#include "movie/widgets/TavRecordFpsLabel.h"

#include "movie/TavMovieConfig.h"
#include "movie/widgets/TavSettingControls.h"

namespace {
TavListPanel::Rows fpsRows() {
    TavListPanel::Rows rows;
    // A current rate outside these four, such as 30, leaves no row selected.
    for (int fps : {5, 16, 24, 60})
        rows.append({QStringLiteral("%1FPS").arg(fps), fps});
    return rows;
}
} // namespace

FloatPlaneFps::FloatPlaneFps(TavRecordFpsLabel* owner)
    : TavListPanel(owner, QStringLiteral("RecordFpsListWidget"), fpsRows(), gTavMovieConfig.recordFps, true,
                   ListInBox, [owner](const QVariant& value) {
                       TavSettingControls::write(QStringLiteral("TavMovie.record.fps"),
                                                 gTavMovieConfig.recordFps, value.toInt());
                       // Must follow the write, since updateText reads the field.
                       owner->updateText();
                   }) {}

TavRecordFpsLabel::TavRecordFpsLabel(QWidget* parent)
    : LabelWidthFloatPanel(parent) {
    setObjectName(QStringLiteral("TavRecordFpsLabel"));
    setAlignment(Qt::AlignCenter);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Minimum);
    updateText();
    mPanel = new FloatPlaneFps(this);
    setPanel(mPanel);
}

void TavRecordFpsLabel::updateText() {
    setText(QStringLiteral("%1FPS").arg(gTavMovieConfig.recordFps));
}
