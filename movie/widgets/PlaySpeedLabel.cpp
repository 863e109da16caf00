/*
 * Offers a fixed list of playback speeds; a pick updates the label first and is then signalled.
 */
#include "movie/widgets/PlaySpeedLabel.h"

namespace {
// One decimal is kept, so 1.0 reads "1.0X".
QString speedText(double speed) {
    return QString::number(speed, 'f', 1) + QStringLiteral("X");
}

TavListPanel::Rows speedRows() {
    TavListPanel::Rows rows;
    for (double speed : {0.2, 0.5, 0.8, 1.0, 1.2, 1.5, 1.8, 2.0})
        rows.append({speedText(speed), speed});
    return rows;
}
} // namespace

FloatPlanePlaySpeed::FloatPlanePlaySpeed(PlaySpeedLabel* owner)
    : TavListPanel(owner, QStringLiteral("PlaySpeedListWidget"), speedRows(), owner->getSpeed(), true,
                   ListInBox, [owner](const QVariant& value) {
                       // The label is updated before the signal, so receivers already get the new
                       // value from getSpeed().
                       const double speed = value.toDouble();
                       owner->setSpeed(speed);
                       emit owner->sigSpeedChanged(speed);
                   }) {}

PlaySpeedLabel::PlaySpeedLabel(QWidget* parent)
    : LabelWidthFloatPanel(parent) {
    setObjectName(QStringLiteral("PlaySpeedLabel"));
    // Set before the panel is built, because its constructor reads getSpeed() for the initial list
    // value.
    setSpeed(1.0);
    setPanel(new FloatPlanePlaySpeed(this));
}

void PlaySpeedLabel::setSpeed(double speed) {
    mSpeed = speed;
    setText(speedText(speed));
}
