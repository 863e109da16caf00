/*
 * Keeps the two audio recording switches in step with the devices present and with the recording
 * lock. Each check starts from one device query: a missing device puts its box in the missing
 * state, and a present one gets the action the caller passes in. Boxes disabled here carry this
 * label as event filter, so that a click on them can be explained. The lock flag decides both
 * whether a returning device enables its box and which explanation appears.
 */
#include "movie/widgets/RecordAudioCtrlWidget.h"

#include "movie/TavMovieConfig.h"
#include "movie/widgets/TavSettingControls.h"
#include "notification/TavMsgBox.h"
#include "platform/audio/TavLoopbackCapture.h"

#include <QCheckBox>
#include <QEvent>
#include <QPointer>
#include <QVBoxLayout>

#include <utility>

namespace {
constexpr uint kSoundGlyph = 0xECA6;
} // namespace

FloatPlaneRecordAudioCtrl::FloatPlaneRecordAudioCtrl(RecordAudioCtrlWidget* owner)
    : TavSettingsPanel(nullptr)
    , mOwner(owner) {
    QVBoxLayout* box = useBox();
    QWidget* central = centralWidget();
    TavMovieConfig& c = gTavMovieConfig;
    mSystemAudio = TavSettingControls::boolBox(tr("Record System Audio"), "TavMovie.record.recordSystemAudio",
                                               c.recordSystemAudio, nullptr, central);
    mMicrophone =
        TavSettingControls::boolBox(tr("Record Microphone Audio"), "TavMovie.record.recordMicrophone",
                                    c.recordMicrophone, nullptr, central);
    box->addWidget(mSystemAudio);
    box->addWidget(mMicrophone);
}

void FloatPlaneRecordAudioCtrl::beforeVisible(bool visible) {
    // Devices may come and go while the panel is closed, so they are looked up when it opens and
    // not when it closes.
    if (visible && mOwner)
        mOwner->updateDeviceStatus();
}

RecordAudioCtrlWidget::RecordAudioCtrlWidget(QWidget* parent)
    : LabelWidthFloatPanel(parent) {
    setObjectName(QStringLiteral("RecordAudioCtrlWidget"));
    setText(QString(QChar(kSoundGlyph)));
    // The panel must exist before the device check, which reaches the boxes through mPanel.
    mPanel = new FloatPlaneRecordAudioCtrl(this);
    setPanel(mPanel);
    initializeDeviceStatus();
}

QString RecordAudioCtrlWidget::missingTip(QCheckBox* box) const {
    return box == mPanel->systemAudioBox() ? tr("No system audio device detected")
                                           : tr("No microphone device detected");
}

void RecordAudioCtrlWidget::setFilterInstalled(QCheckBox* box, bool installed) {
    // Removed first, so that it is installed once.
    box->removeEventFilter(this);
    if (installed)
        box->installEventFilter(this);
}

void RecordAudioCtrlWidget::setDeviceMissing(QCheckBox* box, const QString& tip) {
    box->setEnabled(false);
    // This also happens while the options are locked, since the missing state does not depend on
    // the lock.
    box->setChecked(false); // writes the setting false through the box
    box->setToolTip(tip);
    setFilterInstalled(box, true);
}

void RecordAudioCtrlWidget::initializeDeviceStatus() {
    // Boxes with a present device stay as built.
    forEachPresentBox([](QCheckBox*) {});
}

void RecordAudioCtrlWidget::forEachPresentBox(const std::function<void(QCheckBox*)>& present) {
    // One look at both devices: it is bounded, also when the sound server does not answer.
    const TavAudioDevices devices = TavDefaultAudioDevices();
    const std::pair<QCheckBox*, bool> boxes[] = {{mPanel->systemAudioBox(), devices.output},
                                                 {mPanel->microphoneBox(), devices.input}};
    for (const auto& [box, devicePresent] : boxes) {
        if (devicePresent)
            present(box);
        else
            setDeviceMissing(box, missingTip(box));
    }
}

void RecordAudioCtrlWidget::setAudioOptionsEnabled(bool enabled) {
    // Stored for later calls: updateDeviceStatus() must not enable a box during the lock, and
    // eventFilter() picks its message by it.
    mOptionsLocked = !enabled;
    // Unlocking enables only boxes whose device is present at that moment; the others end up in
    // the missing state.
    forEachPresentBox([this, enabled](QCheckBox* box) {
        box->setEnabled(enabled);
        box->setToolTip(enabled ? QString() : tr("Cannot modify during recording"));
        setFilterInstalled(box, !enabled);
    });
}

void RecordAudioCtrlWidget::updateDeviceStatus() {
    forEachPresentBox([this](QCheckBox* box) {
        // An enabled box needs no change. Under the lock, a box whose device came back stays
        // disabled until setAudioOptionsEnabled(true) looks again.
        if (mOptionsLocked || box->isEnabled())
            return;
        box->setEnabled(true);
        box->setToolTip(QString());
        setFilterInstalled(box, false);
    });
}

// A disabled check box ignores mouse presses, but an event filter sees them first, which makes it
// possible to answer the click here.
bool RecordAudioCtrlWidget::eventFilter(QObject* watched, QEvent* event) {
    QCheckBox* systemAudio = mPanel->systemAudioBox();
    QCheckBox* microphone = mPanel->microphoneBox();
    const bool ours = watched == systemAudio || watched == microphone;
    if (!ours || event->type() != QEvent::MouseButtonPress || static_cast<QCheckBox*>(watched)->isEnabled())
        return QObject::eventFilter(watched, event);

    // The lock goes first: during a recording, a box without a device also gets the recording
    // message.
    if (!mOptionsLocked) {
        const QString text =
            watched == systemAudio
                ? tr("No system audio playback device detected.\nPlease check your audio device "
                     "settings.")
                : tr("No microphone device detected.\nPlease check your audio device settings.");
        TavMsgBox::warning(this, tr("Device Not Available"), text, QMessageBox::Ok, QMessageBox::NoButton);
    } else if (!gTavMovieConfig.recordDontShowRecordingWarning) {
        // The host goes on while the box runs: it may end the recording (the answer still counts)
        // or delete this label, and the box with it, which is then not on the stack to free again.
        const QPointer<TavMsgBox> box = new TavMsgBox(this);
        box->setTitle(tr("Cannot Modify"));
        box->setMessage(
            tr("Cannot modify audio recording settings during recording.\nPlease stop recording first."));
        box->setMsgType(TavMsgBox::Error);
        box->setNotAskAgainVisible(true);
        box->setNotAskAgainText(tr("Don't show this message again"));
        box->setButton(TavMsgBox::Confirm, tr("OK"), TavMsgBox::Main);
        box->exec();
        // The box is a child of this label, so a null pointer can mean that the label is gone too;
        // no member may be used from here on.
        if (!box)
            return true;
        // Read before the delete, because the answer lives in the box.
        const bool notAskAgain = box->isNotAskAgain();
        delete box.data();
        if (notAskAgain)
            TavSettingControls::write(QStringLiteral("TavMovie.record.dontShowRecordingWarning"),
                                      gTavMovieConfig.recordDontShowRecordingWarning, true);
    }
    // The press counts as handled, even when the warning has been turned off and nothing is shown.
    return true;
}
