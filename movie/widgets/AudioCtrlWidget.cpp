/*
 * Lets the user mute or amplify the recording's system audio and microphone during playback.
 * Handing over a playback manager makes the label ask its voice track which sounds exist, has the
 * panel rebuild its sections to match, and then shows or hides the label. Each section's controls
 * start from the global settings, write changes back under a key of their own, and make the label
 * emit sigConfigUpdated.
 */
#include "movie/widgets/AudioCtrlWidget.h"

#include "movie/TavMovieConfig.h"
#include "movie/playback/TavPlaybackTrackManager.h"
#include "movie/playback/TavPlaybackVoiceTrack.h"
#include "movie/widgets/TavSettingControls.h"
#include "platform/icon/TavIconButton.h"
#include "platform/widget/TavSlider.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>

namespace {
constexpr uint kSoundOn = 0xECA6;
constexpr uint kSoundOff = 0xECA9;
constexpr int kMuteSide = 24;
constexpr int kLargestGain = 500;
constexpr int kSliderWidth = 100;
constexpr int kGainLabelWidth = 40;
// A section takes two rows of the grid.
constexpr int kSectionRows = 2;

// Which audio files the loaded recording has; false when it has no voice track.
bool recordingAudio(TavPlaybackTrackManager* manager, bool& systemAudio, bool& microphone) {
    const TavPlaybackVoiceTrack* voice = manager->voiceTrack();
    if (!voice)
        return false;
    systemAudio = voice->hasSystemAudio();
    microphone = voice->hasMicrophone();
    return true;
}
} // namespace

using namespace TavSettingControls;

FloatPlaneAudioCtrl::FloatPlaneAudioCtrl(AudioCtrlWidget* owner)
    : TavSettingsPanel(nullptr)
    , mGrid(useGrid())
    , mOwner(owner) {}

void FloatPlaneAudioCtrl::updateSections(bool systemAudio, bool microphone) {
    // Both flags start out false, so a first recording without audio also returns here and leaves
    // the grid empty.
    if (systemAudio == mHasSystemAudio && microphone == mHasMicrophone)
        return;
    mHasSystemAudio = systemAudio;
    mHasMicrophone = microphone;
    // Deleting a layout item does not delete its widget, so the widget goes first. Taking index 0
    // until null empties the grid, since the remaining items move up.
    while (QLayoutItem* item = mGrid->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    TavMovieConfig& c = gTavMovieConfig;
    // With both tracks the system section takes rows 0 and 1 and the microphone rows 2 and 3; a
    // microphone alone starts at row 0.
    int row = 0;
    if (systemAudio) {
        addSection(row, tr("System Audio"), QStringLiteral("system"), c.playbackAudioSystemMuted,
                   c.playbackAudioSystemGain);
        row += kSectionRows;
    }
    if (microphone)
        addSection(row, tr("Microphone"), QStringLiteral("microphone"), c.playbackAudioMicrophoneMuted,
                   c.playbackAudioMicrophoneGain);
    updateQSS();
}

// The handlers connected here keep muted and gain by reference after this returns, so both must
// refer to settings that outlive the controls, as the fields of the global configuration do.
void FloatPlaneAudioCtrl::addSection(int row, const QString& title, const QString& group, bool& muted,
                                     int& gain) {
    QWidget* central = centralWidget();
    AudioCtrlWidget* owner = mOwner;
    auto* label = new QLabel(title, central);
    label->setObjectName(QStringLiteral("audioSectionLabel"));
    mGrid->addWidget(label, row, 0, 1, 2);

    auto* mute = new TavIconButton(central);
    mute->setObjectName(QStringLiteral("audioMuteButton"));
    mute->setCheckable(true);
    mute->setFixedSize(kMuteSide, kMuteSide);
    mute->setToolTip(tr("Mute"));
    // The state is set before the handler is connected, so building a section neither writes the
    // setting nor emits a change. The slider below follows the same order.
    mute->setChecked(muted);
    mute->setIconChar(QChar(muted ? kSoundOff : kSoundOn));
    const QString mutedKey = QStringLiteral("TavMovie.playback.audio.%1.muted").arg(group);
    connect(mute, &TavIconButton::toggled, mute, [mute, mutedKey, &muted, owner](bool checked) {
        mute->setIconChar(QChar(checked ? kSoundOff : kSoundOn));
        write(mutedKey, muted, checked);
        emit owner->sigConfigUpdated();
    });
    mGrid->addWidget(mute, row + 1, 0);

    auto* gainRow = new QWidget(central);
    auto* rowLayout = new QHBoxLayout(gainRow);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    auto* slider = new TavSlider(gainRow);
    slider->setRange(0, kLargestGain);
    slider->setValue(gain);
    slider->setMinimumWidth(kSliderWidth);
    auto* value = new QLabel(QStringLiteral("%1%").arg(gain), gainRow);
    value->setObjectName(QStringLiteral("audioGainLabel"));
    value->setMinimumWidth(kGainLabelWidth);
    value->setAlignment(Qt::AlignCenter);
    const QString gainKey = QStringLiteral("TavMovie.playback.audio.%1.gain").arg(group);
    connect(slider, &TavSlider::valueChanged, value, [value, gainKey, &gain, owner](double moved) {
        // The slider reports a double and the setting is whole percent: the fraction is cut off,
        // so 149.8 is shown and stored as 149.
        const int n = int(moved);
        value->setText(QStringLiteral("%1%").arg(n));
        write(gainKey, gain, n);
        emit owner->sigConfigUpdated();
    });
    rowLayout->addWidget(slider);
    rowLayout->addWidget(value);
    mGrid->addWidget(gainRow, row + 1, 1);
}

AudioCtrlWidget::AudioCtrlWidget(QWidget* parent)
    : LabelWidthFloatPanel(parent) {
    setObjectName(QStringLiteral("AudioCtrlWidget"));
    setText(QString(QChar(kSoundOn)));
    setPanel(new FloatPlaneAudioCtrl(this));
}

void AudioCtrlWidget::setPlaybackManager(TavPlaybackTrackManager* manager) {
    mManager = manager;
    bool systemAudio = false;
    bool microphone = false;
    // Without a manager or a voice track both flags stay false.
    const bool voice = manager && recordingAudio(manager, systemAudio, microphone);
    // A manager without a voice track still gets here, with both flags false, which removes the
    // sections of the recording before it.
    if (auto* audioPanel = qobject_cast<FloatPlaneAudioCtrl*>(panel()); audioPanel && manager)
        audioPanel->updateSections(systemAudio, microphone);
    setVisible(voice && (systemAudio || microphone));
}
