#pragma once

#include "movie/TavMovieExport.h"
#include "movie/widgets/TavSettingsPanel.h"
#include "platform/widget/LabelWidthFloatPanel.h"

class PlaySpeedLabel;

/// The playback speeds on offer, from 0.2 to 2.
class TAVMOVIE_EXPORT FloatPlanePlaySpeed : public TavListPanel {
    Q_OBJECT
public:
    explicit FloatPlanePlaySpeed(PlaySpeedLabel* owner);
};

/// The label that shows the playback speed and opens its list; the speed is reported, not stored
/// as a setting.
class TAVMOVIE_EXPORT PlaySpeedLabel : public LabelWidthFloatPanel {
    Q_OBJECT
public:
    explicit PlaySpeedLabel(QWidget* parent = nullptr);
    double getSpeed() const { return mSpeed; }
    /// Shows the speed; emits nothing and leaves the list as it is.
    void setSpeed(double speed);

signals:
    /// The user picked a speed.
    void sigSpeedChanged(double speed);

private:
    double mSpeed = 1.0;
};
