#pragma once

#include "movie/TavMovieExport.h"

#include <QLabel>

/// A label with the play time and the duration.
class TAVMOVIE_EXPORT TavPlayTimeLable : public QLabel {
    Q_OBJECT
public:
    explicit TavPlayTimeLable(QWidget* parent = nullptr);
    void setDuration(qint64 ms);
    /// Updates the text only when the whole second changes.
    void setPlayTime(qint64 ms);

private:
    void updateText();

    qint64 mDurationMs = -1;
    qint64 mPlayTimeMs = 0;
};
