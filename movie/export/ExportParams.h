#pragma once

#include <QString>
#include <functional>

class TavPlaybackTrackManager;

/// One export request: what to write, from which recording, and how.
struct ExportParams {
    int format = 0; ///< 0 MP4, 1 GIF, 2 APNG, 3 WEBP
    int fps = 25;
    int quality = 90; ///< 0..100
    double speed = 1.0;
    QString outputPath;
    QString trackDataDir; ///< recording folder whose "Voice" folder gives an MP4 its sound
    TavPlaybackTrackManager* manager = nullptr;
    int trimStartMs = -1; ///< used only when both trim values are >= 0
    int trimEndMs = -1;
    bool showAutoExitOption = false;
    bool autoExitChecked = false;
    std::function<void(bool)> autoExitCallback;
};
