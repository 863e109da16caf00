#pragma once

#include "movie/TavMovieExport.h"

#include <QPushButton>

/// The record button: its glyph is its state (record when idle, stop while recording). A click
/// changes the glyph and reports the new state; the host starts or stops the recorder.
class TAVMOVIE_EXPORT TavRecordButton : public QPushButton {
    Q_OBJECT
public:
    explicit TavRecordButton(QWidget* parent = nullptr);
    /// False only while the button shows the record glyph alone.
    bool isRecording() const;
    /// Shows the state; emits nothing.
    void setRecording(bool recording);

signals:
    void sigRecordStateChanged(bool isRecording);
};

/// The pause button: its glyph is its state (pause while running, play while paused).
class TAVMOVIE_EXPORT TavRecordPauseButton : public QPushButton {
    Q_OBJECT
public:
    explicit TavRecordPauseButton(QWidget* parent = nullptr);
    /// False only while the button shows the pause glyph alone.
    bool isPause() const;
    /// Shows the state; emits nothing.
    void setPause(bool pause);

signals:
    void sigPauseStateChanged(bool isPause);
};
