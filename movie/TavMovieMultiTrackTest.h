#pragma once

#include "movie/TavMovieExport.h"

#include <QObject>
#include <QString>

/// Quick checks that the recording library is wired up. None records or touches the disk.
class TAVMOVIE_EXPORT TavMovieMultiTrackTest : public QObject {
    Q_OBJECT
public:
    explicit TavMovieMultiTrackTest(QObject* parent = nullptr);
    ~TavMovieMultiTrackTest() override;

    /// A text report of the library's features.
    static QString getFeatureInfo();
    static bool testBasicFunctionality();
    static bool testMultiTrackRecording();
    static bool testUIComponents();
};
