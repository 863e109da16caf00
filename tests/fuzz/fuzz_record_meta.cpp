// "TrackManager.meta": any bytes read without harm, and what was read is written and read back unchanged.
#include "movie/format/TavRecordMeta.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TavFuzz::silenceQtLog();
    TavRecordMeta meta;
    if (!TavRecordMeta::fromBytes(TavFuzz::bytesOf(data, size), meta))
        return 0;
    // Called for its arithmetic alone, with whatever duration, rate and frame count the bytes
    // gave; the result is dropped.
    TavRecordMeta::totalFramesFor(meta.duration, meta.fps, meta.actualRecordedFrames);

    TavRecordMeta again;
    TavFuzz::check(TavRecordMeta::fromBytes(meta.toBytes(), again), "written metadata reads");
    // The comparisons are exact, and they come in groups so that the message of a failed check
    // tells which kind of field changed.
    TavFuzz::check(again.recordArea == meta.recordArea && again.fps == meta.fps &&
                       again.totalFrames == meta.totalFrames &&
                       again.actualRecordedFrames == meta.actualRecordedFrames &&
                       again.duration == meta.duration && again.timestamp == meta.timestamp,
                   "metadata numbers and texts survive a round trip");
    TavFuzz::check(again.screenTrack == meta.screenTrack && again.mouseTrack == meta.mouseTrack &&
                       again.keyboardTrack == meta.keyboardTrack && again.systemAudio == meta.systemAudio &&
                       again.microphoneAudio == meta.microphoneAudio,
                   "track switches survive a round trip");
    // NaN never equals itself, so a ratio of NaN would fail this check even after a faithful round
    // trip. One ratio that is not finite skips the comparison of both.
    if (std::isfinite(meta.pixelRatio) && std::isfinite(meta.devicePixelRatio))
        TavFuzz::check(again.pixelRatio == meta.pixelRatio && again.devicePixelRatio == meta.devicePixelRatio,
                       "ratios survive a round trip");
    return 0;
}
