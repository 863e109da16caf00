#pragma once

#include "movie/TavMovieExport.h"
#include "movie/widgets/TavSettingsPanel.h"
#include "platform/widget/LabelWidthFloatPanel.h"

class TavRecordTimeLable;

/// The delays before a recording starts: none, 1, 2, 3, 5 or 10 seconds.
class TAVMOVIE_EXPORT FloatPlaneRecordTime : public TavListPanel {
    Q_OBJECT
public:
    explicit FloatPlaneRecordTime(TavRecordTimeLable* owner);
};

/// The label that shows the delay before a recording and, while recording, the recorded time; the
/// delay list opens from it while no recording runs.
class TAVMOVIE_EXPORT TavRecordTimeLable : public LabelWidthFloatPanel {
    Q_OBJECT
public:
    explicit TavRecordTimeLable(QWidget* parent = nullptr);

    /// While recording the label shows the recorded time and the delay list does not open.
    void setIsRecording(bool recording);
    /// Updates the text only when the whole second changes.
    void setRecordTime(qint64 ms);
    void updateText();

private:
    FloatPlaneRecordTime* mPanel;
    bool mIsRecording = false;
    qint64 mRecordTime = 0;
};
