// Which recorded picture each exported frame shows, how long each lasts and how long the sound
// goes on, in every format: recordings whose pictures carry their numbers, exported at several
// rates and trims, read back by ffmpeg (MP4, GIF, APNG), webpmux and Qt's image reader (WEBP).

#include "movie/TavMultiTrackRecorder.h"
#include "movie/export/TavPlaybackExportDialog.h"
#include "movie/playback/TavPlaybackTrackManager.h"
#include "tests/codec/CodecTestSupport.h"
#include "tests/movie/PlaybackTestSupport.h"
#include "tests/support/TavTestSupport.h"

#include <QDir>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>

namespace {

// ffmpeg's raw pictures carry no size, so shownByFfmpeg cuts the byte stream by this one: 160 * 96
// * 3 = 46080 bytes a picture. Recordings are made in the same size.
constexpr QSize kSize(160, 96);
// The order matters: a suffix's index is the format number given to the exporter, from 0 for MP4
// to 3 for WEBP.
const QStringList kSuffixes{"mp4", "gif", "apng", "webp"};

QString dir() {
    return TavTest::outputFolder("tst_export_times");
}

/// One picture of an exported file as a player shows it: its number, from when and for how long.
struct Shown {
    int picture = -1;
    double startMs = 0;
    double lengthMs = 0;
};

/// The pictures of a file that ffmpeg decodes, with the times that it gives them.
QVector<Shown> shownByFfmpeg(const QString& path) {
    // Times come from ffprobe and pixels from a separate run of ffmpeg; the two are matched by
    // index alone.
    const QJsonArray frames =
        QJsonDocument::fromJson(
            CodecTest::run("ffprobe",
                           {"-v", "error", "-select_streams", "v:0", "-show_entries",
                            "frame=best_effort_timestamp_time,pkt_duration_time", "-of", "json", path}))
            .object()
            .value("frames")
            .toArray();
    // Passthrough keeps ffmpeg from repeating or dropping pictures to hold a steady rate, which
    // would break the match with ffprobe's list.
    const QByteArray pixels = CodecTest::run("ffmpeg", {"-v", "error", "-i", path, "-fps_mode", "passthrough",
                                                        "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
    const int bytes = kSize.width() * kSize.height() * 3;
    QVector<Shown> shown;
    // With unequal counts, pictures would be paired with the times of others. The empty result
    // makes the caller report that nothing was read.
    if (frames.size() != pixels.size() / bytes) {
        qWarning() << path << "has" << frames.size() << "frames and" << pixels.size() / bytes << "pictures";
        return shown;
    }
    for (int i = 0; i < frames.size(); ++i) {
        const QJsonObject frame = frames.at(i).toObject();
        // The image borrows the bytes of pixels instead of copying them, so it must not outlive
        // that array.
        const QImage picture(reinterpret_cast<const uchar*>(pixels.constData()) + qint64(i) * bytes,
                             kSize.width(), kSize.height(), kSize.width() * 3, QImage::Format_RGB888);
        shown.append({PlaybackTest::readCode(picture),
                      frame.value("best_effort_timestamp_time").toString().toDouble() * 1000,
                      frame.value("pkt_duration_time").toString().toDouble() * 1000});
    }
    return shown;
}

/// The pictures of a WEBP file that Qt's reader decodes, with the lengths that webpmux reads.
QVector<Shown> shownInWebp(const QString& path) {
    QVector<double> lengths;
    // Matches only the numbered rows of webpmux's frame table. After the number come width,
    // height, alpha and the two offsets, so the duration is at index 5.
    const QRegularExpression row("^\\s*\\d+:\\s+(.*)$");
    for (const QString& line : QString::fromLatin1(CodecTest::run("webpmux", {"-info", path})).split('\n')) {
        const QRegularExpressionMatch match = row.match(line);
        if (match.hasMatch())
            lengths.append(match.captured(1).split(' ', Qt::SkipEmptyParts).value(5).toDouble());
    }
    QImageReader reader(path, "webp");
    QVector<Shown> shown;
    // The table holds lengths and no start times, so a picture starts at the sum of the lengths
    // before it.
    double at = 0;
    for (int i = 0; i < lengths.size(); ++i) {
        // Each read moves on to the next picture of the animation.
        const QImage picture = reader.read();
        if (picture.isNull()) {
            qWarning() << path << "has" << lengths.size() << "frames, Qt reads" << i;
            return {};
        }
        shown.append({PlaybackTest::readCode(picture), at, lengths[i]});
        at += lengths[i];
    }
    return shown;
}

/// ffprobe's length of the first stream of a kind ("audio" or "video"), in ms; -1 without one.
double streamMs(const QString& path, const QString& kind) {
    // The first letter of the kind makes ffprobe's selector: "audio" becomes a:0, "video" becomes
    // v:0.
    const QJsonArray streams =
        QJsonDocument::fromJson(
            CodecTest::run("ffprobe", {"-v", "error", "-select_streams", kind.left(1) + ":0", "-show_entries",
                                       "stream=duration", "-of", "json", path}))
            .object()
            .value("streams")
            .toArray();
    return streams.isEmpty() ? -1 : streams.first().toObject().value("duration").toString().toDouble() * 1000;
}

// Text for a fault: "3@120+40" is picture 3, shown from 120 ms for 40 ms.
QString described(const QVector<Shown>& shown) {
    QStringList parts;
    for (const Shown& s : shown)
        parts << QString("%1@%2+%3").arg(s.picture).arg(s.startMs).arg(s.lengthMs);
    return parts.join(' ');
}

} // namespace

// Exports generated recordings and reads the files back. Writing and loading a recording is shared
// between rows: a row that asks for the same one as the row before gets the loaded recorder again.
class TestExportTimes : public QObject {
    Q_OBJECT
private slots:
    void eachFrameShowsItsPicture_data();
    void eachFrameShowsItsPicture();
    void emptyTrimLeavesTheFile_data();
    void emptyTrimLeavesTheFile();

private:
    /// A loaded recording of coded pictures, frames at fps over durationMs, with sound of soundMs.
    TavMultiTrackRecorder* recorderFor(int fps, int frames, qint64 durationMs, qint64 soundMs);
    // The name of the recording that mRecorder holds, which decides whether it can be used again.
    QString mLoaded;
    TavMultiTrackRecorder* mRecorder = nullptr;
};

// The name is made of all four parameters, as in "rec-25fps-150-6001ms-6081ms", so equal names
// mean equal recordings. Gives nullptr when the recording cannot be written or loaded.
TavMultiTrackRecorder* TestExportTimes::recorderFor(int fps, int frames, qint64 durationMs, qint64 soundMs) {
    const QString name = QString("rec-%1fps-%2-%3ms-%4ms").arg(fps).arg(frames).arg(durationMs).arg(soundMs);
    if (name == mLoaded)
        return mRecorder;
    PlaybackTest::Recording recording;
    recording.size = kSize;
    recording.fps = fps;
    recording.frames = frames;
    recording.durationMs = durationMs;
    recording.soundSeconds = soundMs / 1000.0;
    recording.coded = true;
    recording.keyboard = false;
    const QString folder = dir() + "/" + name;
    if (!PlaybackTest::write(folder, recording))
        return nullptr;
    // Ends the recorder that earlier rows were given, so a row must not keep the pointer beyond
    // its own run.
    delete mRecorder;
    mRecorder = new TavMultiTrackRecorder(this);
    if (!mRecorder->loadRecording(folder))
        return nullptr;
    mRecorder->playbackManager()->setProperty("trackDataDir", folder);
    mLoaded = name;
    return mRecorder;
}

// Each row's count is the number of whole export frames in the span, cut to the recording, but at
// least one. The first and last pictures follow from the time at which a frame starts: the picture
// number is that time * recordFps / 1000, rounded down.
void TestExportTimes::eachFrameShowsItsPicture_data() {
    QTest::addColumn<int>("recordFps");
    QTest::addColumn<int>("frames");
    QTest::addColumn<int>("durationMs");
    QTest::addColumn<int>("soundMs"); ///< what the sound files hold, a real recording's more
    QTest::addColumn<int>("exportFps");
    QTest::addColumn<int>("trimStart"); ///< -1 for the whole recording
    QTest::addColumn<int>("trimEnd");
    QTest::addColumn<QString>("formats");
    QTest::addColumn<int>("count"); ///< exported frames
    QTest::addColumn<int>("first"); ///< the first exported frame's picture
    QTest::addColumn<int>("last");
    const QString all = "mp4 gif apng webp";
    // A GIF cannot show a picture for less than 2/100 s, so it has no row whose pictures last one
    // frame at 60 fps.
    const QString noGif = "mp4 apng webp";
    // 6001 ms hold 150.025 frames at 25 fps, which makes 150; the odd millisecond must not add a
    // frame.
    QTest::newRow("25 fps, whole, at 25")
        << 25 << 150 << 6001 << 6081 << 25 << -1 << -1 << all << 150 << 0 << 149;
    QTest::newRow("25 fps, a trim to the whole recording")
        << 25 << 150 << 6001 << 6081 << 25 << 0 << 6001 << all << 150 << 0 << 149;
    QTest::newRow("25 fps, trimmed to 1000..3000")
        << 25 << 150 << 6001 << 6081 << 25 << 1000 << 3000 << all << 50 << 25 << 74;
    // 5960 ms is where picture 149 starts, and the 41 ms left hold one frame of 40 ms.
    QTest::newRow("25 fps, its last 41 ms")
        << 25 << 150 << 6001 << 6081 << 25 << 5960 << 6001 << all << 1 << 149 << 149;
    // The end is cut to 6001, so 1001 ms remain: 25 frames, from picture 125 on.
    QTest::newRow("25 fps, a trim ending past the recording")
        << 25 << 150 << 6001 << 6081 << 25 << 5000 << 9000 << all << 25 << 125 << 149;
    // 10 ms are a quarter of a frame, yet a span that is not empty must give one.
    QTest::newRow("25 fps, a span shorter than a frame")
        << 25 << 150 << 6001 << 6081 << 25 << 1000 << 1010 << all << 1 << 25 << 25;
    // 360 frames share 150 pictures, so pictures repeat: frames 0 to 2 show picture 0, and frame
    // 3, at 50 ms, shows picture 1.
    QTest::newRow("25 fps at 60") << 25 << 150 << 6001 << 6081 << 60 << -1 << -1 << all << 360 << 0 << 149;
    QTest::newRow("1 fps at 25, six pictures of a second each")
        << 1 << 6 << 6000 << 6100 << 25 << -1 << -1 << all << 150 << 0 << 5;
    QTest::newRow("1 fps at 25, trimmed to 2000..4000")
        << 1 << 6 << 6000 << 6100 << 25 << 2000 << 4000 << all << 50 << 2 << 3;
    // The trim starts in the middle of picture 2. The last frame, 54, stands for 2500 + 2160 =
    // 4660 ms, which is in picture 4.
    QTest::newRow("1 fps at 25, trimmed to 2500..4700")
        << 1 << 6 << 6000 << 6100 << 25 << 2500 << 4700 << all << 55 << 2 << 4;
    // Pictures of 100 ms on frames of 40 ms last three and two frames by turns.
    QTest::newRow("10 fps at 25") << 10 << 60 << 6000 << 6100 << 25 << -1 << -1 << all << 150 << 0 << 59;
    QTest::newRow("24 fps at 30") << 24 << 120 << 5000 << 5100 << 30 << -1 << -1 << all << 150 << 0 << 119;
    QTest::newRow("60 fps at 60") << 60 << 360 << 6000 << 6100 << 60 << -1 << -1 << noGif << 360 << 0 << 359;
    QTest::newRow("60 fps at 60, trimmed to 1000..1500")
        << 60 << 360 << 6000 << 6100 << 60 << 1000 << 1500 << noGif << 30 << 60 << 89;
    // Here pictures are left out. The last frame stands for 5960 ms, and 5960 * 60 / 1000 = 357.6,
    // so it shows picture 357 and not the last one, 359.
    QTest::newRow("60 fps at 25") << 60 << 360 << 6000 << 6100 << 25 << -1 << -1 << all << 150 << 0 << 357;
    // The frames stand for 1000, 2000, 3000 and 4000 ms: pictures 30, 60, 90 and 120.
    QTest::newRow("30 fps at 1, trimmed to 1000..5000")
        << 30 << 180 << 6000 << 6100 << 1 << 1000 << 5000 << all << 4 << 30 << 120;
    // 1960 ms falls in picture 58 (58.8) and the next frame, at about 1977 ms, in picture 59. 41
    // ms hold 2.46 frames, so there is no third.
    QTest::newRow("30 fps at 60, its last 41 ms")
        << 30 << 60 << 2001 << 2101 << 60 << 1960 << 2001 << all << 2 << 58 << 59;
    // From 4000 ms on there are only 1200 ms of sound for 2000 ms of picture, and the exported
    // sound must still last as long as the picture. Only MP4 has its sound checked.
    QTest::newRow("sound that ends before the pictures")
        << 25 << 150 << 6001 << 5200 << 25 << 4000 << 6001 << "mp4" << 50 << 100 << 149;
}

// Exports the row's span once per format, reads each file back and compares it with what the frame
// rates call for. The checks run from coarse to fine: end pictures, frame count, length, delays,
// each frame's picture and, for MP4, the sound.
void TestExportTimes::eachFrameShowsItsPicture() {
    QFETCH(int, recordFps);
    QFETCH(int, frames);
    QFETCH(int, durationMs);
    QFETCH(int, soundMs);
    QFETCH(int, exportFps);
    QFETCH(int, trimStart);
    QFETCH(int, trimEnd);
    QFETCH(QString, formats);
    QFETCH(int, count);
    QFETCH(int, first);
    QFETCH(int, last);
    TavMultiTrackRecorder* recorder = recorderFor(recordFps, frames, durationMs, soundMs);
    QVERIFY(recorder);
    PlaybackTest::MessageBoxAnswerer boxes;
    // A trimStart of -1, the whole recording, counts from 0.
    const qint64 start = std::max(trimStart, 0);
    // Frame i stands for the time start + i / exportFps and shows the last picture taken by then.
    const auto expected = [&](int i) {
        // Whole numbers keep a frame that falls exactly on a picture's start from being rounded to
        // the one before. With start 2500, 1 fps and export at 25, frame 12 gives 74500 / 25000 =
        // 2 and frame 13 gives 75500 / 25000 = 3. The cap holds the last picture to the end.
        return int(std::min<qint64>((start * exportFps + qint64(i) * 1000) * recordFps / (1000 * exportFps),
                                    frames - 1));
    };
    const double playMs = count * 1000.0 / exportFps;
    // Every format is judged, and what each got wrong is told together.
    QStringList faults;
    // Returns the fault as text, empty for none, since a QVERIFY in here could not leave the test
    // and would hide the formats that follow.
    const auto judge = [&](const QString& suffix) -> QString {
        const int format = int(kSuffixes.indexOf(suffix));
        const QString path =
            QString("%1/%2.%3").arg(dir(), QTest::currentDataTag(), suffix).replace(' ', '_');
        // An older run's file must not pass for this export's result.
        QFile::remove(path);
        if (!recorder->exportToVideoWithTrim(path, format, trimStart, trimEnd, 0, exportFps))
            return "not exported: " + recorder->lastError() + boxes.texts.join(' ');
        const QVector<Shown> shown = format == 3 ? shownInWebp(path) : shownByFfmpeg(path);
        const QString seen = described(shown);
        if (shown.isEmpty())
            return "nothing read";
        if (shown.first().picture != first || shown.last().picture != last)
            return QString("pictures %1 to %2, not %3 to %4: %5")
                .arg(shown.first().picture)
                .arg(shown.last().picture)
                .arg(first)
                .arg(last)
                .arg(seen);
        // Only MP4 is held to the exact number of frames. The other formats may show a repeated
        // picture as one longer frame, which the look at each frame's time below allows.
        if (format == 0 && shown.size() != count)
            return QString("%1 frames, not %2: %3").arg(shown.size()).arg(count).arg(seen);
        // The file lasts its frames, to the millisecond; a GIF to its hundredths, and its last
        // picture no shorter than the 2/100 s that readers show.
        const double lengthMs = shown.last().startMs + shown.last().lengthMs;
        // Two frames at 60 fps last 33.3 ms, which rounds to 30; if the last picture starts at 20
        // ms, the file must last 40.
        const double wantedMs =
            format == 1 ? std::max(std::round(playMs / 10) * 10, shown.last().startMs + 20) : playMs;
        if (qAbs(lengthMs - wantedMs) > 0.5)
            return QString("%1 ms long, not %2: %3").arg(lengthMs).arg(wantedMs).arg(seen);
        // Browsers keep an APNG's delays in whole milliseconds.
        for (const Shown& s : shown) {
            // The small margin takes up the error of turning decimal seconds into a double; a
            // delay of 33.333 ms still fails.
            if (format == 2 && qAbs(s.lengthMs - std::round(s.lengthMs)) > 1e-6)
                return QString("a delay of %1 ms: %2").arg(s.lengthMs).arg(seen);
        }
        for (int i = 0; i < count; ++i) {
            // Looked at in the middle of the frame's time, which a GIF's hundredths leave in it.
            const double at = (i + 0.5) * 1000 / exportFps;
            int onShow = -1;
            // Pictures are in order of time, so the last one that has started by then is on show.
            // The value stays -1 when none has.
            for (const Shown& s : shown) {
                if (s.startMs <= at)
                    onShow = s.picture;
            }
            if (onShow != expected(i))
                return QString("frame %1 shows %2, not %3: %4").arg(i).arg(onShow).arg(expected(i)).arg(seen);
        }
        if (format == 0) {
            // A file without a sound stream gives -1, which is too far from any row's length to
            // pass. Otherwise the sound may differ by one frame's time.
            const double soundLengthMs = streamMs(path, "audio");
            if (qAbs(soundLengthMs - playMs) > 1000.0 / exportFps)
                return QString("%1 ms of sound to %2 ms of picture").arg(soundLengthMs).arg(playMs);
        }
        return QString();
    };
    for (const QString& suffix : formats.split(' ')) {
        // The list of all pictures can be very long, so each format's fault is cut to 600
        // characters.
        if (const QString fault = judge(suffix); !fault.isEmpty())
            faults << suffix + ": " + fault.left(600);
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join("\n")));
}

// Spans that hold nothing of a recording of 3000 ms: reversed, of no length, or starting at its
// end or later. The end itself is outside, so 3000 to 4000 is empty too.
void TestExportTimes::emptyTrimLeavesTheFile_data() {
    QTest::addColumn<int>("trimStart");
    QTest::addColumn<int>("trimEnd");
    QTest::addColumn<QString>("suffix");
    QTest::newRow("reversed, MP4") << 2000 << 1000 << "mp4";
    QTest::newRow("reversed, GIF") << 2000 << 1000 << "gif";
    QTest::newRow("empty at the start") << 0 << 0 << "mp4";
    QTest::newRow("empty in the middle") << 1000 << 1000 << "gif";
    QTest::newRow("starting at the end") << 3000 << 4000 << "apng";
    QTest::newRow("wholly past the end, MP4") << 5000 << 9000 << "mp4";
    QTest::newRow("wholly past the end, WEBP") << 5000 << 9000 << "webp";
}

// Exports a good file first, then asks for an empty span at the same path: the export must be
// refused before it touches the file that is there.
void TestExportTimes::emptyTrimLeavesTheFile() {
    QFETCH(int, trimStart);
    QFETCH(int, trimEnd);
    QFETCH(QString, suffix);
    // 75 pictures at 25 fps last 3000 ms, the length named in the expected message.
    TavMultiTrackRecorder* recorder = recorderFor(25, 75, 3000, 3100);
    QVERIFY(recorder);
    PlaybackTest::MessageBoxAnswerer boxes;
    const QString path = dir() + "/kept." + suffix;
    QFile::remove(path);
    const int format = int(kSuffixes.indexOf(suffix));
    QVERIFY2(recorder->exportToVideoWithTrim(path, format, -1, -1, 0, 25), qPrintable(recorder->lastError()));
    const QByteArray before = PlaybackTest::readAll(path);
    QVERIFY(!before.isEmpty());
    // Made after the good export, so that it counts the refusal's signal alone.
    QSignalSpy errors(recorder, &TavMultiTrackRecorder::recordingError);
    QVERIFY(!recorder->exportToVideoWithTrim(path, format, trimStart, trimEnd, 0, 25));
    QCOMPARE(errors.size(), 1);
    const QString expected =
        QString("The trim %1 to %2 ms holds nothing of the recording, which lasts 3000 ms")
            .arg(QString::number(trimStart), QString::number(trimEnd));
    QCOMPARE(errors.first().first().toString(), expected);
    QCOMPARE(recorder->lastError(), expected);
    QVERIFY(PlaybackTest::readAll(path) == before);
    // The recorder reports by signal and lastError, without a box. The empty list also lets the
    // comparison below prove that the dialog shows exactly one.
    QVERIFY(boxes.texts.isEmpty());
    // Handed straight to the export dialog, the same span is refused there, with the same words.
    ExportParams params;
    params.format = format;
    params.outputPath = path;
    params.manager = recorder->playbackManager();
    params.trimStartMs = trimStart;
    params.trimEndMs = trimEnd;
    QVERIFY(!TavPlaybackExportDialog::exportWithDialog(params, nullptr));
    QCOMPARE(boxes.texts, QStringList{expected});
    QVERIFY(PlaybackTest::readAll(path) == before);
}

// Needs a full application with widgets, because the export dialog and its message boxes are
// widgets.
QTEST_MAIN(TestExportTimes)
#include "tst_export_times.moc"
