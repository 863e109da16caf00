/*
 * Puts the progress bar above a row with the play/pause button and the time label. Calls from the
 * host go down to these children, and the label text is rebuilt from the stored play time and
 * duration. Signals from the children are passed on unchanged. The button keeps no separate flag:
 * its text is its state.
 */
#include "movie/widgets/TavPlayCtrlWidget.h"

#include "movie/widgets/TavTimeTexts.h"

#include "movie/widgets/PlayProgressBar.h"
#include "movie/widgets/TavSettingControls.h"
#include "platform/style/TavStyle.h"
#include "platform/style/TavStyleTheme.h"

#include <QCursor>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <cmath>

namespace {
// The two glyphs must differ, because isPlay recognises the state by comparing the text.
const QString kPlayGlyph = QString(QChar(0xE624));
const QString kPauseGlyph = QString(QChar(0xE622));

QString minutesSeconds(qint64 ms) {
    // Rounds to the nearest second before splitting off the minutes, so 59500 ms becomes 60 s and
    // reads 01:00. Minutes are not carried into hours: 3600000 ms reads 60:00.
    const qint64 s = qint64(std::floor(ms / 1000.0 + 0.5));
    return QStringLiteral("%1:%2").arg(s / 60, 2, 10, QLatin1Char('0')).arg(s % 60, 2, 10, QLatin1Char('0'));
}
} // namespace

QString tavPlayBarTimeText(qint64 playTimeMs, qint64 durationMs) {
    return minutesSeconds(playTimeMs) + QLatin1Char('/') + minutesSeconds(durationMs);
}

PlayPauseButton::PlayPauseButton(QWidget* parent)
    : QPushButton(parent) {
    setObjectName(QStringLiteral("PlayPauseButton"));
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    setText(kPlayGlyph);
    connect(this, &QPushButton::clicked, this, [this] {
        // The state flips before the signal, so a receiver can put it back with setPlay without
        // causing another signal.
        setPlay(!isPlay());
        emit sigPlay(isPlay());
    });
}

bool PlayPauseButton::isPlay() const {
    return text() == kPauseGlyph;
}

void PlayPauseButton::setPlay(bool play) {
    if (play != isPlay())
        setText(play ? kPauseGlyph : kPlayGlyph);
}

struct TavPlayCtrlWidget::Private {
    QVBoxLayout* layout = nullptr;
    QHBoxLayout* row = nullptr;
    PlayProgressBar* bar = nullptr;
    QLabel* time = nullptr;
    // Both times are kept because each setter brings only one of them while the label needs both.
    int durationMs = 0;
    int playTimeMs = 0;
    PlayPauseButton* button = nullptr;
};

TavPlayCtrlWidget::TavPlayCtrlWidget(QWidget* parent)
    : QFrame(parent)
    , d(std::make_unique<Private>()) {
    setObjectName(QStringLiteral("TavPlayCtrlWidget"));
    updateQSS();
    d->layout = new QVBoxLayout(this);
    d->bar = new PlayProgressBar(this);
    d->layout->addWidget(d->bar);
    d->row = new QHBoxLayout;
    d->row->setContentsMargins(0, 0, 0, 0);
    d->button = new PlayPauseButton(this);
    d->time = new QLabel(QStringLiteral("00:00/00:00"), this);
    d->time->setObjectName(QStringLiteral("playTimeLabel"));
    d->row->addWidget(d->button);
    d->row->addWidget(d->time);
    d->row->addStretch();
    d->layout->addLayout(d->row);
    connect(d->button, &PlayPauseButton::sigPlay, this, &TavPlayCtrlWidget::sigPlayPause);
    // The label is not touched here; it follows a seek once setPlayTime is called.
    connect(d->bar, &PlayProgressBar::sigPlayTimeChanged, this, &TavPlayCtrlWidget::sigPlayTimeChanged);
    connect(d->bar, &PlayProgressBar::sigPlayRangeChanged, this, &TavPlayCtrlWidget::sigPlayRangeChanged);
}

TavPlayCtrlWidget::~TavPlayCtrlWidget() = default;

void TavPlayCtrlWidget::setDuration(qint64 ms) {
    d->durationMs = int(ms);
    d->bar->setDuration(int(ms));
    updateTimeText();
}

void TavPlayCtrlWidget::setPlayTime(qint64 ms) {
    d->playTimeMs = int(ms);
    d->bar->setPlayTime(int(ms));
    updateTimeText();
}

void TavPlayCtrlWidget::setPlayButtonState(bool playing) {
    d->button->setPlay(playing);
}

PlayProgressBar* TavPlayCtrlWidget::progressBar() const {
    return d->bar;
}

PlayPauseButton* TavPlayCtrlWidget::playButton() const {
    return d->button;
}

void TavPlayCtrlWidget::updateTimeText() {
    d->time->setText(tavPlayBarTimeText(d->playTimeMs, d->durationMs));
}

void TavPlayCtrlWidget::updateQSS() {
    const double ratio = getPixelRatio(QCursor::pos());
    // mPixelRatio starts at 1.0, so without mStyled the first call at ratio 1.0 would return
    // before applying the sheet.
    if (mStyled && ratio == mPixelRatio)
        return;
    mStyled = true;
    mPixelRatio = ratio;
    AppleStyleParams params;
    params.files = QStringList{TavSettingControls::sheetPath()};
    params.pixelRatio = ratio;
    TavStyleTheme::instance()->appleStyleTo(this, params);
}
