/*
 * Stores a track's name and folder, and reports it visible unless a subclass overrides that.
 */
#include "movie/playback/TavPlaybackTrack.h"

TavPlaybackTrack::TavPlaybackTrack(const QString& name, const QString& folder)
    : mName(name)
    , mFolder(folder) {}

TavPlaybackTrack::~TavPlaybackTrack() = default;

bool TavPlaybackTrack::isVisible() const {
    return true;
}
