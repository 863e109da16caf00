#include "movie/TavMovieUI.h"

#include "movie/TavMultiTrackRecorder.h"
#include "movie/export/TavPlaybackExportDialog.h"

struct TavMovieUI::Private {};

TavMovieUI::TavMovieUI(QObject* parent)
    : QObject(parent)
    , d(new Private) {}

TavMovieUI::~TavMovieUI() {
    delete d;
}

TavMultiTrackRecorder* TavMovieUI::createMultiTrackRecorder() {
    return new TavMultiTrackRecorder(this);
}

QString TavMovieUI::version() {
    return QStringLiteral("2.0.0-multitrack");
}

QString TavMovieUI::createTrimmedAudioFile(const QString& audioPath, int startMs, int endMs,
                                           const QString& outputPath) {
    return TavPlaybackExportDialog::createTrimmedAudioFile(audioPath, startMs, endMs, outputPath);
}
