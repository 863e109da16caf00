#pragma once

#include "movie/TavMovieExport.h"

#include <QFrame>
#include <QPushButton>

#include <memory>

class PlayProgressBar;

/// The play bar's play/pause button: its glyph is its state (play while paused, pause while playing).
class TAVMOVIE_EXPORT PlayPauseButton : public QPushButton {
    Q_OBJECT
public:
    explicit PlayPauseButton(QWidget* parent = nullptr);
    /// True only while the button shows the pause glyph alone.
    bool isPlay() const;
    /// Shows the state; emits nothing.
    void setPlay(bool play);

signals:
    /// After a click, with the new state.
    void sigPlay(bool play);
};

/// The play bar: the progress bar with its trim anchors above a play/pause button and the time. It
/// shows what the host tells it and reports the user's clicks, seeks and trims; it styles itself
/// and its children with the recorder controls' sheet.
class TAVMOVIE_EXPORT TavPlayCtrlWidget : public QFrame {
    Q_OBJECT
public:
    explicit TavPlayCtrlWidget(QWidget* parent = nullptr);
    ~TavPlayCtrlWidget() override;

    /// Also resets the progress bar's range and play time.
    void setDuration(qint64 ms);
    void setPlayTime(qint64 ms);
    /// Mirrors whether playback runs; emits nothing.
    void setPlayButtonState(bool playing);

    PlayProgressBar* progressBar() const;
    PlayPauseButton* playButton() const;

signals:
    void sigPlayPause(bool isPlaying);
    /// The progress bar's time, in ms.
    void sigPlayTimeChanged(int playTimeSecond);
    void sigPlayRangeChanged(int start, int end, int type);

private:
    /// Applies the sheet on the first call and whenever the ratio under the cursor has changed.
    void updateQSS();
    void updateTimeText();

    double mPixelRatio = 1.0;
    bool mStyled = false;
    struct Private;
    std::unique_ptr<Private> d;
};
