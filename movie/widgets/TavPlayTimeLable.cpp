/*
 * Shows the play time, followed by a slash and the duration once that is above zero. The duration
 * starts at -1, so a new label reads 00:00.
 */
#include "movie/widgets/TavPlayTimeLable.h"

#include "movie/widgets/TavTimeTexts.h"

namespace {
QString minutesSeconds(qint64 ms) {
    // Cuts to whole seconds: 61999 ms gives 1 minute and 61 - 60 = 1 second, so 01:01.
    const qint64 minutes = ms / 60000;
    return QStringLiteral("%1:%2")
        .arg(minutes, 2, 10, QLatin1Char('0'))
        .arg(ms / 1000 - minutes * 60, 2, 10, QLatin1Char('0'));
}
} // namespace

QString tavPlayTimeText(qint64 playTimeMs, qint64 durationMs) {
    if (durationMs <= 0)
        return minutesSeconds(playTimeMs);
    return minutesSeconds(playTimeMs) + QLatin1Char('/') + minutesSeconds(durationMs);
}

TavPlayTimeLable::TavPlayTimeLable(QWidget* parent)
    : QLabel(parent) {
    setAlignment(Qt::AlignCenter);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Minimum);
    updateText();
}

void TavPlayTimeLable::setDuration(qint64 ms) {
    mDurationMs = ms;
    updateText();
}

void TavPlayTimeLable::setPlayTime(qint64 ms) {
    // Skipped times are not stored, which is harmless to the text because it drops the
    // milliseconds.
    if (ms / 1000 == mPlayTimeMs / 1000)
        return;
    mPlayTimeMs = ms;
    updateText();
}

void TavPlayTimeLable::updateText() {
    setText(tavPlayTimeText(mPlayTimeMs, mDurationMs));
}
