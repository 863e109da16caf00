// The mouse folder's three JSON files: any bytes read without harm by each reader; the cursor
// shapes that were read are written and read back unchanged.
#include "movie/format/TavMouseTrackFiles.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cmath>

// Rejected input is a normal result and ends the run with 0; only a reader that accepted the bytes
// has its writer called.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = TavFuzz::bytesOf(data, size);
    QList<TavMouseEventRecord> events;
    if (TavMouseTrackFiles::movesFromBytes(bytes, events))
        TavMouseTrackFiles::movesToBytes(events);
    // The same list goes in again, so the clicks reader starts with whatever the moves reader left
    // in it.
    if (TavMouseTrackFiles::clicksFromBytes(bytes, events))
        TavMouseTrackFiles::clicksToBytes(events);

    QList<TavCursorEntry> cursors;
    if (!TavMouseTrackFiles::cursorsFromBytes(bytes, cursors))
        return 0;
    QList<TavCursorEntry> again;
    // The sizes are compared first because the loop below indexes both lists with one counter.
    TavFuzz::check(TavMouseTrackFiles::cursorsFromBytes(TavMouseTrackFiles::cursorsToBytes(cursors), again) &&
                       again.size() == cursors.size(),
                   "written cursor shapes read back");
    for (int i = 0; i < cursors.size(); ++i) {
        TavFuzz::check(again[i].id == cursors[i].id && again[i].image == cursors[i].image &&
                           again[i].hotspot == cursors[i].hotspot,
                       "a cursor shape survives a round trip");
        // JSON has no NaN or infinity, and NaN differs even from itself, so only a finite ratio
        // can be compared.
        if (std::isfinite(cursors[i].devicePixelRatio))
            TavFuzz::check(again[i].devicePixelRatio == cursors[i].devicePixelRatio,
                           "a cursor's ratio survives a round trip");
    }
    return 0;
}
