#include "movie/record/TavRecordTrack.h"

TavRecordTrack::TavRecordTrack(const QRect& area, const QString& folder)
    : QObject(nullptr)
    , mArea(area)
    , mFolder(folder) {}

TavRecordTrack::~TavRecordTrack() = default;

void TavRecordTrack::onFrame(int) {}

void TavRecordTrack::start() {}

void TavRecordTrack::pause() {}

void TavRecordTrack::setArea(const QRect& area) {
    mArea = area;
}
