/*
 * Two toggle buttons that keep their state in their text. A click derives the new state from the
 * glyph, lets the setter swap glyph and tooltip together, and then emits the signal. The setters
 * emit nothing themselves, so the host can mirror the recorder without starting a loop.
 */
#include "movie/widgets/TavRecordButton.h"

namespace {
const QString kRecordGlyph = QString(QChar(0xE62F));
const QString kStopGlyph = QString(QChar(0xE692));
const QString kPauseGlyph = QString(QChar(0xE622));
const QString kPlayGlyph = QString(QChar(0xE624));
} // namespace

TavRecordButton::TavRecordButton(QWidget* parent)
    : QPushButton(parent) {
    setObjectName(QStringLiteral("PlayPauseButton"));
    setFlat(true);
    setText(kRecordGlyph);
    setToolTip(tr("Record"));
    connect(this, &QPushButton::clicked, this, [this] {
        // Read before the text changes: the record glyph means idle, so this click asks for a
        // recording.
        const bool recording = text() == kRecordGlyph;
        setRecording(recording);
        emit sigRecordStateChanged(recording);
    });
}

bool TavRecordButton::isRecording() const {
    return text() != kRecordGlyph;
}

void TavRecordButton::setRecording(bool recording) {
    if (recording == isRecording())
        return;
    setText(recording ? kStopGlyph : kRecordGlyph);
    setToolTip(recording ? tr("Stop") : tr("Record"));
}

TavRecordPauseButton::TavRecordPauseButton(QWidget* parent)
    : QPushButton(parent) {
    setObjectName(QStringLiteral("TavRecordPauseButton"));
    setFlat(true);
    setText(kPauseGlyph);
    setToolTip(tr("Pause"));
    connect(this, &QPushButton::clicked, this, [this] {
        setPause(text() == kPauseGlyph);
        // Read after setPause, so the signal carries the new state.
        emit sigPauseStateChanged(isPause());
    });
}

bool TavRecordPauseButton::isPause() const {
    return text() != kPauseGlyph;
}

void TavRecordPauseButton::setPause(bool pause) {
    if (pause == isPause())
        return;
    setText(pause ? kPlayGlyph : kPauseGlyph);
    setToolTip(pause ? tr("Resume") : tr("Pause"));
}
