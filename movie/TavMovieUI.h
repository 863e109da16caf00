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

private:
    struct Private;
    Private* d;
};
