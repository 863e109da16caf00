/*
 * Changes the tempo of a WAV file by decoding it to floats, passing them through TavTimeStretch
 * and writing the result as a new PCM file. process() does it all in one call: it checks the
 * input, reads the sound into memory, stretches it, converts it back to integers and writes header
 * and body together. Refusals made through fail() return false and leave their reason in
 * lastError(), without a processingFinished signal. A speed that counts as 1 takes a shorter way,
 * a plain file copy.
 */
#include "movie/audio/TavAudioSpeedProcessor.h"

#include "movie/audio/TavTimeStretch.h"
#include "movie/format/TavWavChunks.h"
#include "movie/format/TavWavHeader.h"

#include <QFile>
#include <QtEndian>

#include <cmath>

namespace {

constexpr double kSpeedTolerance = 1e12;
constexpr int kMaxBlockAlign = 0xFFFF;
/// The sound is stretched in memory, as floats, and its result must fit in one QByteArray at a
/// quarter of the speed.
constexpr qint64 kMaxDataBytes = qint64(1) << 28;

float readSample(const char* p, int bits) {
    switch (bits) {
    // 8-bit samples are unsigned around 128: 0 becomes -1, 128 becomes 0 and 255 becomes about
    // 0.992.
    case 8:
        return (quint8(*p) - 128) / 128.0f;
    case 16:
        return qFromLittleEndian<qint16>(p) / 32768.0f;
    case 32:
        return qFromLittleEndian<float>(p);
    default:
        return 0.0f;
    }
}

} // namespace

TavAudioSpeedProcessor::TavAudioSpeedProcessor(QObject* parent)
    : QObject(parent) {}

bool TavAudioSpeedProcessor::isUnitSpeed(double speed) {
    // Leaves room for rounding in computed speeds: 1 + 5e-13 gives about 0.5, within the limit of
    // 1, while 1.001 gives about 1e9 and is a real change.
    return std::abs(speed - 1.0) * kSpeedTolerance <= std::min(std::abs(speed), 1.0);
}

bool TavAudioSpeedProcessor::fail(const QString& error) {
    mLastError = error;
    return false;
}

bool TavAudioSpeedProcessor::process(const QString& input, double speed, const QString& output) {
    mLastError.clear();
    if (input.isEmpty() || output.isEmpty())
        return fail(QStringLiteral("Input or output path is empty"));
    if (speed <= 0)
        return fail(QStringLiteral("Invalid speed factor"));
    if (isUnitSpeed(speed)) {
        // QFile::copy() does not overwrite, so an existing output has to go first.
        QFile::remove(output);
        const bool copied = QFile::copy(input, output);
        if (!copied)
            mLastError = QStringLiteral("Failed to copy input file");
        emit processingFinished(copied);
        return copied;
    }

    QFile in(input);
    if (!in.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("Cannot open WAV file: ") + input);
    const QByteArray head = in.read(TavWavHeader::kSize);
    if (head.size() < TavWavHeader::kSize)
        return fail(QStringLiteral("Invalid WAV file: header too short"));
    if (!(head.startsWith("RIFF") || head.startsWith("RF64")) || head.mid(8, 4) != "WAVE")
        return fail(QStringLiteral("Not a valid WAV file"));
    TavWavChunks chunks;
    const TavWavChunks::Result scanned = TavWavChunks::scan(in, chunks);
    if (!chunks.hasData || chunks.dataSize <= 0)
        return fail(QStringLiteral("No audio data found in WAV file"));
    // The format comes from the "fmt " chunk; a file without a usable one has no frames to read.
    const int channels = scanned == TavWavChunks::Result::Ok ? chunks.channels : 0;
    const int bits = chunks.bitsPerSample;
    // 16-bit stereo gives 4. A width below 8 bits gives 0, which the next check refuses before
    // anything is divided by it.
    const int frameBytes = channels * (bits / 8);
    if (frameBytes <= 0 || chunks.sampleRate == 0 || chunks.dataSize < frameBytes)
        return fail(QStringLiteral("No audio frames found"));
    // readSample knows these three sizes; any other would come out as silence.
    if (bits != 8 && bits != 16 && bits != 32)
        return fail(QStringLiteral("Unsupported bits per sample: %1").arg(bits));
    // The output's block align is 16 bits wide.
    if (channels * (bits == 8 ? 1 : 2) > kMaxBlockAlign)
        return fail(QStringLiteral("Unsupported channel count: %1").arg(channels));
    if (chunks.dataSize > kMaxDataBytes)
        return fail(QStringLiteral("The audio is too long to change its speed"));
    in.seek(chunks.dataOffset);
    const QByteArray data = in.read(chunks.dataSize);
    if (data.isEmpty())
        return fail(QStringLiteral("Empty input audio data"));

    // Counted from the bytes actually read, which can be fewer than the chunk declares. A partial
    // frame at the end is dropped.
    const qint64 frames = data.size() / frameBytes;
    std::vector<float> samples(static_cast<size_t>(frames * channels));
    const int sampleBytes = bits / 8;
    for (qint64 i = 0; i < frames * channels; ++i)
        samples[size_t(i)] = readSample(data.constData() + i * sampleBytes, bits);
    const std::vector<float> stretched = TavTimeStretch::stretchAll(
        samples, channels, speed, [this](int percent) { emit progressChanged(percent); });
    // Marks the end of the stretch; conversion and writing still follow and can still fail.
    emit progressChanged(100);

    // 8- and 16-bit keep their size; 32-bit becomes 16-bit, scaled down when its peak is over 1.
    const int outBits = bits == 8 ? 8 : 16;
    float scale = 1.0f;
    // Float samples may lie beyond 1. With a peak of 2.0 the scale is 0.5, so the loudest sample
    // meets full scale instead of being clipped. Infinite and NaN samples are left out of the
    // peak, which they would spoil, and are written as 0 below.
    if (bits == 32) {
        float peak = 0.0f;
        for (float v : stretched) {
            if (std::isfinite(v))
                peak = std::max(peak, std::abs(v));
        }
        scale = peak > 1.0f ? 1.0f / peak : 1.0f;
    }
    QByteArray body;
    body.reserve(int(qint64(stretched.size()) * outBits / 8));
    for (float v : stretched) {
        if (outBits == 8) {
            // Maps -1 to 0, 0 to 127 and 1 to 255.
            body.append(char(quint8(std::trunc((v + 1.0f) * 127.5f))));
        } else {
            const float value = std::isfinite(v) ? v * scale : 0.0f;
            // 16-bit input is not scaled, so a stretched sample beyond full scale is held at the
            // limit here; the cast alone could not represent it.
            const qint16 s = qint16(std::min(32767.0f, std::max(-32768.0f, std::trunc(value * 32767.0f))));
            char raw[2];
            qToLittleEndian(s, raw);
            body.append(raw, 2);
        }
    }

    TavWavHeader header;
    header.formatTag = TavWavHeader::kPcm;
    header.channels = quint16(channels);
    // The sample rate stays that of the input: the change of speed lies in the number of frames.
    header.samplesPerSecond = chunks.sampleRate;
    header.bitsPerSample = quint16(outBits);
    header.blockAlign = quint16(channels * outBits / 8);
    // For 16-bit stereo at 44100 Hz the block align is 4 and this is 176400.
    header.averageBytesPerSecond = chunks.sampleRate * header.blockAlign;
    header.dataBytes = body.size();
    // Opened after the checks and the stretch, so a refusal before this point leaves an existing
    // output file as it was.
    QFile out(output);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return fail(QStringLiteral("Cannot create output WAV file: ") + output);
    const QByteArray bytes = header.toBytes() + body;
    // A short count, as on a full disk, is reported as a failure.
    if (out.write(bytes) != bytes.size()) {
        out.close();
        return fail(QStringLiteral("Failed to write complete WAV file"));
    }
    out.close();
    emit processingFinished(true);
    return true;
}
