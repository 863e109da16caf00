// "frame_indexes.dat": any bytes read without harm; a table that was read is written and read back unchanged.
#include "movie/format/TavFrameIndexFile.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QVector<qint32> entries;
    qint32 bad = 0;
    // A refused input is a valid outcome: the run ends here and bad goes unexamined.
    if (TavFrameIndexFile::fromBytes(TavFuzz::bytesOf(data, size), entries, &bad) !=
        TavFrameIndexFile::ReadResult::Ok)
        return 0;
    TavFuzz::check(!entries.isEmpty() && entries.size() <= TavFrameIndexFile::kMaxEntries,
                   "a table read holds 1 .. kMaxEntries entries");

    // Stays unpadded, so its last entry is the reference for the padding check below.
    QVector<qint32> again;
    TavFuzz::check(TavFrameIndexFile::fromBytes(TavFrameIndexFile::toBytes(entries), again) ==
                           TavFrameIndexFile::ReadResult::Ok &&
                       again == entries,
                   "a written table reads back unchanged");
    // Five entries give a count of 8, three of them padding; a full table passes kMaxEntries here,
    // after its last write. The non-empty check above makes last() valid.
    const int count = entries.size() + 3;
    TavFrameIndexFile::padTo(entries, count);
    TavFuzz::check(entries.size() == count && entries.last() == again.last(),
                   "padding repeats the last entry");
    return 0;
}
