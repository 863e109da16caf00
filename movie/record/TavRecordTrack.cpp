/*
 * Gives tracks their defaults: frames, start and pause do nothing, setArea stores the rectangle,
 * and stop is left to subclasses.
 */
#include "movie/record/TavRecordTrack.h"

TavRecordTrack::TavRecordTrack(const QRect& area, const TavFolder& folder)
    : QObject(nullptr)
    , mArea(area)
    , mFolder(folder.path())
    , mFiles(folder) {}

TavRecordTrack::~TavRecordTrack() = default;

void TavRecordTrack::onFrame(int) {}

void TavRecordTrack::start() {}

void TavRecordTrack::pause() {}

void TavRecordTrack::setArea(const QRect& area) {
    mArea = area;
}
