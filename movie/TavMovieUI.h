#pragma once

#include "movie/TavMovieExport.h"

#include <QObject>
#include <QString>

class TavMultiTrackRecorder;

/// The entry object of the recording library: it hands out recorders, which die with it.
class TAVMOVIE_EXPORT TavMovieUI : public QObject {
    Q_OBJECT
public:
    explicit TavMovieUI(QObject* parent = nullptr);
    ~TavMovieUI() override;

    /// A new recorder, a child of this object.
    TavMultiTrackRecorder* createMultiTrackRecorder();
    static QString version();
    /// Writes [startMs, endMs) of an audio file as the sound of an MP4 at outputPath; returns
    /// outputPath, or an empty text when it failed.
    static QString createTrimmedAudioFile(const QString& audioPath, int startMs, int endMs,
                                          const QString& outputPath);

private:
    struct Private;
    Private* d;
};
