/*
 * Builds the panel that sets how the recorded cursor is shown in playback. Its check boxes are
 * bound to fields of the global configuration and share one callback, which makes the owning label
 * emit sigConfigUpdated.
 */
#include "movie/widgets/CursorCtrlWidget.h"

#include "movie/TavMovieConfig.h"
#include "movie/widgets/TavSettingControls.h"

#include <QCheckBox>
#include <QGridLayout>

namespace {
constexpr uint kCursorGlyph = 0xE64C;
constexpr int kLeft = 1;
constexpr int kRight = 2;
constexpr int kMiddle = 4;
} // namespace

using namespace TavSettingControls;

FloatPlaneCursorCtrl::FloatPlaneCursorCtrl(CursorCtrlWidget* owner, bool withActions)
    : TavSettingsPanel(nullptr) {
    QGridLayout* grid = useGrid();
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    QWidget* central = centralWidget();
    const Written written = [owner] { emit owner->sigConfigUpdated(); };
    TavMovieConfig& c = gTavMovieConfig;

    QCheckBox* show =
        boolBox(tr("Show cursor"), "TavMovie.playback.mouse.enable", c.playbackMouseEnable, written, central);
    show->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Spans both columns, above the pairs of boxes that may follow.
    grid->addWidget(show, 0, 0, 1, 2);
    if (!withActions)
        return;
    const QString mask = QStringLiteral("TavMovie.playback.mouse.showActionButton");
    // The three click boxes share this one integer, each with a bit of its own: left and middle
    // together make 1 + 4 = 5. The bits must stay distinct powers of two, or one box would change
    // another's choice. The wheel has a separate setting.
    int& buttons = c.playbackMouseShowActionButton;
    grid->addWidget(maskBox(tr("Left click"), mask, buttons, kLeft, written, central), 1, 0);
    grid->addWidget(maskBox(tr("Right click"), mask, buttons, kRight, written, central), 1, 1);
    grid->addWidget(maskBox(tr("Middle click"), mask, buttons, kMiddle, written, central), 2, 0);
    grid->addWidget(
        boolBox(tr("Wheel"), "TavMovie.playback.mouse.showWheel", c.playbackMouseShowWheel, written, central),
        2, 1);
}

CursorCtrlWidget::CursorCtrlWidget(bool showActionButtons, bool showWheel, QWidget* parent)
    : LabelWidthFloatPanel(parent) {
    setObjectName(QStringLiteral("CursorCtrlWidget"));
    setText(QString(QChar(kCursorGlyph)));
    setPanel(new FloatPlaneCursorCtrl(this, showActionButtons && showWheel));
}
