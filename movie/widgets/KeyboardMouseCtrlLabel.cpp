/*
 * Builds two check boxes tied to the recording settings and forwards their changes to a recorder.
 * A toggle first writes its setting, then reaches the recorder if one is set and recording, and
 * last leaves as sigConfigUpdated, which the label re-emits. The label's setRecorder hands the
 * recorder to the panel, which also decides there which boxes stay usable.
 */
#include "movie/widgets/KeyboardMouseCtrlLabel.h"

#include "movie/TavMovieConfig.h"
#include "movie/TavMultiTrackRecorder.h"
#include "movie/widgets/TavSettingControls.h"

#include <QCheckBox>
#include <QVBoxLayout>

namespace {
constexpr uint kKeyboardMouseGlyph = 0xE676;
} // namespace

FloatPlaneKeyboardMouseCtrl::FloatPlaneKeyboardMouseCtrl()
    : TavSettingsPanel(nullptr) {
    QVBoxLayout* box = useBox();
    QWidget* central = centralWidget();
    TavMovieConfig& c = gTavMovieConfig;
    // No callback is passed here, because the connections below do the reporting themselves, after
    // the recorder has been told.
    mKeyboard = TavSettingControls::boolBox(tr("Record Keyboard Actions"), "TavMovie.record.keyboard",
                                            c.recordKeyboard, nullptr, central);
    mMouse = TavSettingControls::boolBox(tr("Record Mouse Actions"), "TavMovie.record.mouse", c.recordMouse,
                                         nullptr, central);
    // After the setting is written: pass the change on to a running recording, then report it.
    connect(mKeyboard, &QCheckBox::stateChanged, this, [this](int state) {
        if (mRecorder && mRecorder->isRecording())
            mRecorder->setKeyboardRecordingEnabled(state == Qt::Checked);
        emit sigConfigUpdated();
    });
    connect(mMouse, &QCheckBox::stateChanged, this, [this](int state) {
        if (mRecorder && mRecorder->isRecording())
            mRecorder->setMouseRecordingEnabled(state == Qt::Checked);
        emit sigConfigUpdated();
    });
    box->addWidget(mKeyboard);
    box->addWidget(mMouse);
}

void FloatPlaneKeyboardMouseCtrl::setRecorder(TavMultiTrackRecorder* recorder) {
    mRecorder = recorder;
    // Evaluated once per call, not on each toggle, so a box that is on now can still be switched
    // off and on again. With keyboard on and mouse off, a recorder disables only the mouse box;
    // null enables both.
    for (QCheckBox* box : {mKeyboard, mMouse})
        box->setEnabled(!recorder || box->isChecked());
}

void FloatPlaneKeyboardMouseCtrl::beforeVisible(bool visible) {
    Q_UNUSED(visible)
}

KeyboardMouseCtrlLabel::KeyboardMouseCtrlLabel(QWidget* parent)
    : LabelWidthFloatPanel(parent) {
    setObjectName(QStringLiteral("KeyboardMouseCtrlLabel"));
    setText(QString(QChar(kKeyboardMouseGlyph)));
    auto* panel = new FloatPlaneKeyboardMouseCtrl;
    connect(panel, &FloatPlaneKeyboardMouseCtrl::sigConfigUpdated, this,
            &KeyboardMouseCtrlLabel::sigConfigUpdated);
    setPanel(panel);
}

void KeyboardMouseCtrlLabel::setRecorder(TavMultiTrackRecorder* recorder) {
    if (auto* switches = qobject_cast<FloatPlaneKeyboardMouseCtrl*>(panel()))
        switches->setRecorder(recorder);
}
