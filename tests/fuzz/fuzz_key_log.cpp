// "keyboard.keymeta": any bytes read without harm; records that were read are written and read back
// unchanged, and turn into labels as playback turns them.
#include "movie/format/TavKeyLogFile.h"
#include "movie/playback/TavPlaybackKeyboardTrack.h"
#include "tests/fuzz/FuzzSupport.h"

#include <algorithm>

namespace {
/// Playback builds a label for every frame of the recording; a few seconds past the last key do here.
constexpr int kMaxFrames = 2000;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TavKeyLogFile::Header header;
    QVector<TavKeyRecord> records;
    if (TavKeyLogFile::fromBytes(TavFuzz::bytesOf(data, size), header, records) !=
        TavKeyLogFile::ReadResult::Ok)
        return 0;
    TavFuzz::check(records.size() == header.count, "as many records as the header counts");

    TavKeyLogFile::Header againHeader;
    QVector<TavKeyRecord> again;
    TavFuzz::check(TavKeyLogFile::fromBytes(TavKeyLogFile::toBytes(records, header.area), againHeader,
                                            again) == TavKeyLogFile::ReadResult::Ok &&
                       again == records && againHeader.area == header.area,
                   "written records read back unchanged");

    int lastFrame = 0;
    for (const TavKeyRecord& record : records)
        lastFrame = std::max(lastFrame, record.frame);
    TavPlaybackKeyboardTrack::Rules rules;
    rules.fps = header.frameRate > 0 ? header.frameRate : TavKeyLogFile::kFrameRateField;
    const int totalFrames = int(std::min<qint64>(qint64(lastFrame) + 1, kMaxFrames));
    const auto entries = TavPlaybackKeyboardTrack::buildLabels(records, totalFrames, rules);
    TavFuzz::check(entries.size() <= std::max(totalFrames, 0), "at most one label entry a frame");
    return 0;
}
