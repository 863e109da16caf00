#pragma once

#include "movie/TavMovieExport.h"
#include "movie/widgets/TavSettingsPanel.h"
#include "platform/widget/LabelWidthFloatPanel.h"

class AudioCtrlWidget;
class QGridLayout;
class TavPlaybackTrackManager;

/// The audio playback panel: a section with a mute button and a gain slider for each audio track
/// that the loaded recording has.
class TAVMOVIE_EXPORT FloatPlaneAudioCtrl : public TavSettingsPanel {
    Q_OBJECT
public:
    explicit FloatPlaneAudioCtrl(AudioCtrlWidget* owner);

    /// Builds the sections wanted, from the current settings, unless they are built already; the
    /// widgets of sections no longer wanted are deleted.
    void updateSections(bool systemAudio, bool microphone);
    bool hasSystemAudio() const { return mHasSystemAudio; }
    bool hasMicrophone() const { return mHasMicrophone; }

private:
    void addSection(int row, const QString& title, const QString& group, bool& muted, int& gain);

    QGridLayout* mGrid;
    bool mHasSystemAudio = false;
    bool mHasMicrophone = false;
    AudioCtrlWidget* mOwner;
};

/// The label with which the user mutes or amplifies the audio tracks of the loaded recording; it is
/// hidden when the recording has no audio.
class TAVMOVIE_EXPORT AudioCtrlWidget : public LabelWidthFloatPanel {
    Q_OBJECT
public:
    explicit AudioCtrlWidget(QWidget* parent = nullptr);

    /// Builds the panel's sections for the recording's audio tracks and shows or hides the label.
    /// A null manager hides the label and leaves the panel as it is. The manager is not kept for
    /// later use.
    void setPlaybackManager(TavPlaybackTrackManager* manager);

signals:
    void sigConfigUpdated();

private:
    TavPlaybackTrackManager* mManager = nullptr;
};
