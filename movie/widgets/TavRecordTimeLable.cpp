/*
 * One label serves two phases: the chosen delay as a negative time before a recording, and the
 * elapsed time during it. updateText picks the source by the recording flag, and tavRecordTimeText
 * picks the format by the sign. A choice in the delay list is written first and then shown.
 */
#include "movie/widgets/TavRecordTimeLable.h"

#include "movie/widgets/TavTimeTexts.h"

#include "movie/TavMovieConfig.h"
#include "movie/widgets/TavSettingControls.h"

namespace {
TavListPanel::Rows delayRows() {
    TavListPanel::Rows rows{{FloatPlaneRecordTime::tr("No delay"), 0}};
    for (int seconds : {1, 2, 3, 5, 10})
        rows.append({FloatPlaneRecordTime::tr("-%1s").arg(seconds), seconds});
    return rows;
}
} // namespace

QString tavRecordTimeText(int ms) {
    // Only the negative form leaves the minutes unpadded: -5000 reads -0:05, while 65000 reads
    // 01:05.
    if (ms < 0) {
        const int left = -ms;
        return QStringLiteral("-%1:%2").arg(left / 60000).arg((left / 1000) % 60, 2, 10, QLatin1Char('0'));
    }
    return QStringLiteral("%1:%2")
        .arg(ms / 60000, 2, 10, QLatin1Char('0'))
        .arg((ms / 1000) % 60, 2, 10, QLatin1Char('0'));
}

FloatPlaneRecordTime::FloatPlaneRecordTime(TavRecordTimeLable* owner)
    : TavListPanel(
          owner, QStringLiteral("RecordDelayListWidget"), delayRows(), gTavMovieConfig.recordDelay, true,
          ListInBox,
          [owner](const QVariant& value) {
              TavSettingControls::write(QStringLiteral("TavMovie.record.delay"), gTavMovieConfig.recordDelay,
                                        value.toInt());
              owner->updateText();
          },
          tr("Record delay"), true) {}

TavRecordTimeLable::TavRecordTimeLable(QWidget* parent)
    : LabelWidthFloatPanel(parent) {
    setObjectName(QStringLiteral("TavRecordTimeLable"));
    setAlignment(Qt::AlignCenter);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Minimum);
    updateText();
    mPanel = new FloatPlaneRecordTime(this);
    setPanel(mPanel);
}

void TavRecordTimeLable::setIsRecording(bool recording) {
    mIsRecording = recording;
    mPanel->setDisplayEnable(!recording);
    updateText();
}

void TavRecordTimeLable::setRecordTime(qint64 ms) {
    // Times from 1000 to 1999 share one text, so only the first of them refreshes the label.
    if (ms / 1000 == mRecordTime / 1000)
        return;
    mRecordTime = ms;
    updateText();
}

void TavRecordTimeLable::updateText() {
    // The delay is kept in seconds: 3 becomes -3000 and reads -0:03, while no delay gives 00:00.
    const int t = mIsRecording ? int(mRecordTime) : -1000 * gTavMovieConfig.recordDelay;
    setText(tavRecordTimeText(t));
}
