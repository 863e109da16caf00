#pragma once

#include "movie/TavMovieExport.h"
#include "movie/TavMultiTrackRecorder.h"
#include "movie/widgets/TavSettingsPanel.h"
#include "platform/widget/LabelWidthFloatPanel.h"

#include <QPointer>

class QCheckBox;

/// The switches for recording keyboard and mouse actions; while the recorder records, a change
/// reaches it at once.
class TAVMOVIE_EXPORT FloatPlaneKeyboardMouseCtrl : public TavSettingsPanel {
    Q_OBJECT
public:
    FloatPlaneKeyboardMouseCtrl();

    /// A recorder that is deleted later counts as none.
    void setRecorder(TavMultiTrackRecorder* recorder);
    TavMultiTrackRecorder* recorder() const { return mRecorder; }
    QCheckBox* keyboardBox() const { return mKeyboard; }
    QCheckBox* mouseBox() const { return mMouse; }

signals:
    void sigConfigUpdated();

protected:
    void beforeVisible(bool visible) override;

private:
    QCheckBox* mKeyboard;
    QCheckBox* mMouse;
    QPointer<TavMultiTrackRecorder> mRecorder;
};

/// The label that opens the keyboard and mouse switches.
class TAVMOVIE_EXPORT KeyboardMouseCtrlLabel : public LabelWidthFloatPanel {
    Q_OBJECT
public:
    explicit KeyboardMouseCtrlLabel(QWidget* parent = nullptr);

    /// The recorder whose live capture the switches change, or null. With a recorder a switch that
    /// is off cannot be switched on; one that is on can be switched off and on again.
    void setRecorder(TavMultiTrackRecorder* recorder);

signals:
    void sigConfigUpdated();
};
