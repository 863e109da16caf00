/*
 * Makes and plays test tones through command-line tools, and measures the WAV files that come of
 * it. The tool calls share one blocking process runner, which turns a failed run into false and a
 * warning with the tool's error text. loudSpans needs no tool: it reads the header, measures the
 * samples in windows of 10 ms and joins loud windows into spans.
 */
#include "tests/movie/SoundTestSupport.h"

#include "movie/TavMultiTrackRecorder.h"
#include "movie/format/TavWavHeader.h"

#include <QDebug>
#include <QFile>
#include <QProcess>

#include <cmath>

namespace SoundTest {

namespace {
constexpr int kWindowMs = 10;
constexpr double kLoudRms = 2000.0; // of 32767
constexpr qint64 kGapMs = 100;      // quieter windows inside a tone do not split it

// A program that cannot be started also ends in false, since waitForFinished fails at once. One
// run may take 30 s, which bounds the length of a tone that play can wait for.
bool run(const QString& program, const QStringList& arguments, QByteArray* output = nullptr) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000) || process.exitCode() != 0) {
        qWarning() << program << arguments << "failed:" << process.readAllStandardError();
        return false;
    }
    if (output)
        *output = process.readAllStandardOutput();
    return true;
}
} // namespace

void setUpSoundRecording(TavMultiTrackRecorder& recorder, const QString& folder) {
    TavMultiTrackRecorder::RecordConfig config;
    config.outputDir = folder;
    config.recordSystemAudio = config.recordMicrophone = true;
    recorder.setRecordConfig(config);
    recorder.setRecordArea(QRect(0, 0, 320, 240));
}

bool makeTone(const QString& path, int hertz, double seconds) {
    return run("sox", {"-n", "-r", "44100", "-c", "2", "-b", "16", path, "synth", QString::number(seconds),
                       "sine", QString::number(hertz), "vol", "0.5"});
}

bool play(const QString& path, const QString& sink) {
    return run("paplay", {"--device=" + sink, path});
}

qint64 soxDurationMs(const QString& path) {
    QByteArray output;
    if (!run("soxi", {"-D", path}, &output))
        return -1;
    return qRound64(output.trimmed().toDouble() * 1000);
}

QList<QPair<qint64, qint64>> loudSpans(const QString& path) {
    QList<QPair<qint64, qint64>> spans;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return spans;
    TavWavHeader header;
    if (!TavWavHeader::fromBytes(file.read(TavWavHeader::kSize), header) || header.bitsPerSample != 16 ||
        header.formatTag != TavWavHeader::kPcm)
        return spans;
    const QByteArray data = file.readAll();
    const int frame = header.blockAlign;
    // At 44100 Hz a window is 441 frames.
    const int window = int(header.samplesPerSecond) * kWindowMs / 1000;
    const auto* samples = reinterpret_cast<const qint16*>(data.constData());
    const qint64 frames = data.size() / frame;
    // A rest shorter than a window at the end of the file is not measured.
    for (qint64 start = 0; start + window <= frames; start += window) {
        double sum = 0;
        for (qint64 i = start; i < start + window; ++i) {
            // Only the first channel counts: a stereo frame of 4 bytes holds 2 samples, so frame i
            // starts at sample 2 * i.
            const double s = samples[i * (frame / 2)];
            sum += s * s;
        }
        if (std::sqrt(sum / window) < kLoudRms)
            continue;
        const qint64 at = start * 1000 / header.samplesPerSecond;
        // After a span that ends at 150 ms, a loud window at 250 ms extends it to 260; one at 260
        // ms opens a new span.
        if (!spans.isEmpty() && at - spans.last().second <= kGapMs)
            spans.last().second = at + kWindowMs;
        else
            spans.append({at, at + kWindowMs});
    }
    return spans;
}

} // namespace SoundTest
