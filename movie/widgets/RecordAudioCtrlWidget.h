#pragma once

#include "movie/TavMovieExport.h"
#include "movie/widgets/TavSettingsPanel.h"
#include "platform/widget/LabelWidthFloatPanel.h"

#include <functional>

class QCheckBox;
class RecordAudioCtrlWidget;

/// The switches for recording system audio and the microphone.
class TAVMOVIE_EXPORT FloatPlaneRecordAudioCtrl : public TavSettingsPanel {
    Q_OBJECT
public:
    explicit FloatPlaneRecordAudioCtrl(RecordAudioCtrlWidget* owner);
    QCheckBox* systemAudioBox() const { return mSystemAudio; }
    QCheckBox* microphoneBox() const { return mMicrophone; }

protected:
    /// Checks the devices again before the panel is shown.
    void beforeVisible(bool visible) override;

private:
    QCheckBox* mSystemAudio;
    QCheckBox* mMicrophone;
    RecordAudioCtrlWidget* mOwner;
};

/// The label that opens the audio recording switches. A switch whose device (the default output
/// for system audio, the default input for the microphone) is missing is off and disabled; while a
/// recording runs both are locked. A click on a disabled switch says why.
class TAVMOVIE_EXPORT RecordAudioCtrlWidget : public LabelWidthFloatPanel {
    Q_OBJECT
public:
    explicit RecordAudioCtrlWidget(QWidget* parent = nullptr);

    /// False while a recording runs, true afterwards.
    void setAudioOptionsEnabled(bool enabled);
    /// Checks both devices again: a switch whose device came back is enabled (still off) unless
    /// the options are locked; one whose device went is switched off and disabled.
    void updateDeviceStatus();
    FloatPlaneRecordAudioCtrl* audioPanel() const { return mPanel; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void initializeDeviceStatus();
    /// Checks both devices now: a box whose device is missing takes the device-missing state, the
    /// others go to present.
    void forEachPresentBox(const std::function<void(QCheckBox*)>& present);
    void setDeviceMissing(QCheckBox* box, const QString& tip);
    void setFilterInstalled(QCheckBox* box, bool installed);
    QString missingTip(QCheckBox* box) const;

    FloatPlaneRecordAudioCtrl* mPanel;
    bool mOptionsLocked = false;
};
