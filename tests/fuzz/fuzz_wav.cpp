// WAV files: any bytes read without harm by the header reader and the chunk walk, played at another
// speed by the speed processor, which writes a WAV file that the chunk walk reads again, and merged
// with a copy of themselves as two recording segments, RIFF or RF64.
#include "movie/audio/TavAudioSpeedProcessor.h"
#include "movie/audio/TavWavMerge.h"
#include "movie/format/TavWavChunks.h"
#include "movie/format/TavWavHeader.h"
#include "tests/fuzz/FuzzSupport.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {
constexpr double kSpeed = 1.5;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TavFuzz::silenceQtLog();
    QByteArray bytes = TavFuzz::bytesOf(data, size);
    TavWavHeader header;
    if (TavWavHeader::fromBytes(bytes, header))
        header.durationMs();

    // The buffer reads straight from bytes, which must stay alive and unchanged while it is open.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    TavWavChunks chunks;
    if (TavWavChunks::scan(buffer, chunks) == TavWavChunks::Result::Ok) {
        TavFuzz::check(chunks.dataOffset >= 0 && chunks.dataSize >= 0 &&
                           chunks.dataOffset + chunks.dataSize <= bytes.size(),
                       "the sound lies inside the file");
        chunks.bytesPerFrame();
    }

    // One folder serves every input of the process, so files of the previous input are still there
    // and must be truncated or removed before use.
    static QTemporaryDir folder;
    const QString input = folder.filePath(QStringLiteral("in.wav"));
    const QString output = folder.filePath(QStringLiteral("out.wav"));
    {
        // The block closes the file, so that all its bytes are on disk before the processor opens
        // it by path.
        QFile file(input);
        TavFuzz::check(file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                           file.write(bytes) == bytes.size(),
                       "the input file is written");
    }
    // Without this, an output left by an earlier input could be taken for this one's.
    QFile::remove(output);
    TavAudioSpeedProcessor processor;
    // The processor may refuse any input; only an output it reports as written is checked.
    if (processor.process(input, kSpeed, output)) {
        QFile written(output);
        TavFuzz::check(written.open(QIODevice::ReadOnly), "the processed file opens");
        TavWavChunks result;
        TavFuzz::check(TavWavChunks::scan(written, result) == TavWavChunks::Result::Ok,
                       "the processed file is a WAV file");
    }

    const QStringList segments{folder.filePath(QStringLiteral("a_part1.wav")),
                               folder.filePath(QStringLiteral("a_part2.wav"))};
    // QFile::copy does not overwrite, so segments kept by an earlier failed merge have to go
    // first.
    for (const QString& segment : segments) {
        QFile::remove(segment);
        TavFuzz::check(QFile::copy(input, segment), "a segment is written");
    }
    const QString merged = folder.filePath(QStringLiteral("a.wav"));
    if (TavWavMerge::merge(segments, merged, TavWavMerge::systemAudioTexts())) {
        // A RIFF segment's sound follows its 44 bytes; an RF64 one's lies where its chunks say.
        const bool rf64 = bytes.startsWith("RF64");
        const qint64 soundOffset = rf64 ? chunks.dataOffset : TavWavHeader::kSize;
        QFile result(merged);
        TavWavHeader joined;
        // The header's size is taken from the merged file itself, as it need not be of the
        // segments' kind. If it cannot be read, the size for the input's kind is used.
        const qint64 headerSize =
            result.open(QIODevice::ReadOnly) &&
                    TavWavHeader::fromBytes(result.read(TavWavHeader::kRf64Size), joined)
                ? joined.size()
                : (rf64 ? TavWavHeader::kRf64Size : TavWavHeader::kSize);
        // Both segments are copies of the input, hence the factor 2: a RIFF input of 1044 bytes
        // has 1000 bytes of sound, so under a 44-byte header the merged file must have 2044.
        TavFuzz::check(bytes.size() >= TavWavHeader::kSize &&
                           result.size() == headerSize + 2 * (bytes.size() - soundOffset),
                       "the merged file holds one header and both segments' sound");
        TavFuzz::check(!QFile::exists(segments[0]) && !QFile::exists(segments[1]),
                       "merged segments are removed");
    } else {
        // The two segments go or stay together: a merge that fails may not have removed even one.
        TavFuzz::check(QFile::exists(segments[0]) && QFile::exists(segments[1]),
                       "a failed merge keeps its segments");
    }
    return 0;
}
