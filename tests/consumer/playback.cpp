// What a host does with the playback manager that the recorder lends. Exits 0 when the manager of
// the loaded folder takes the folder as "trackDataDir", tells its length and frame rate, and has
// the signal sigFrameChanged(int), both by name and by its address.
#include "movie/TavMovieUI.h"
#include "movie/TavMultiTrackRecorder.h"
#include "movie/playback/TavPlaybackTrackManager.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    if (argc < 2)
        return 2;
    const QString folder = QString::fromLocal8Bit(argv[1]);
    TavMovieUI ui;
    TavMultiTrackRecorder* recorder = ui.createMultiTrackRecorder();
    if (!recorder->loadRecording(folder) || !recorder->playbackManager()) {
        std::fputs("tavro-playback-host: the folder did not load\n", stderr);
        return 1;
    }
    TavPlaybackTrackManager* manager = recorder->playbackManager();
    manager->setProperty("trackDataDir", folder);
    if (manager->property("trackDataDir").toString() != folder ||
        !QObject::connect(manager, SIGNAL(sigFrameChanged(int)), &app, SLOT(quit())) ||
        !QObject::connect(manager, &TavPlaybackTrackManager::sigFrameChanged, &app, &QApplication::quit)) {
        std::fputs("tavro-playback-host: the manager's signals and properties are not there\n", stderr);
        return 1;
    }
    if (manager->fps() != TavPlaybackTrackManager::kDefaultFps || manager->voiceTrack()) {
        std::fputs("tavro-playback-host: an empty folder does not load with the defaults\n", stderr);
        return 1;
    }
    return 0;
}
