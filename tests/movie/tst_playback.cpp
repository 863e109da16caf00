// The playback tracks, the effects, the player, the speed processor and the export dialog, on
// recording folders made for each case.

#include "movie/TavMovieUI.h"
#include "movie/TavMultiTrackRecorder.h"
#include "movie/audio/TavAmplifiedAudioPlayer.h"
#include "movie/audio/TavAudioSpeedProcessor.h"
#include "movie/export/TavExportPlan.h"
#include "movie/export/TavPlaybackExportDialog.h"
#include "movie/format/TavFrameIndexFile.h"
#include "movie/format/TavRecordFolder.h"
#include "movie/format/TavRecordMeta.h"
#include "movie/format/TavWavHeader.h"
#include "movie/playback/TavMouseButtonLottie.h"
#include "movie/playback/TavMouseWheelLottie.h"
#include "movie/playback/TavPlaybackCountdownTrack.h"
#include "movie/playback/TavPlaybackKeyboardTrack.h"
#include "movie/playback/TavPlaybackMouseTrack.h"
#include "movie/playback/TavPlaybackScreenTrack.h"
#include "movie/playback/TavPlaybackTrackManager.h"
#include "movie/playback/TavPlaybackVoiceTrack.h"
#include "notification/TavToastsMessage.h"
#include "platform/style/TavStyleTheme.h"
#include "tests/codec/CodecTestSupport.h"
#include "tests/movie/PlaybackTestSupport.h"
#include "tests/support/TavTestSupport.h"

#include <QCheckBox>
#include <QDir>
#include <QImageReader>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QWindow>
#include <QtEndian>
#include <QtTest>

#include <memory>
#include <sys/stat.h>

using PlaybackTest::Recording;
using Label = TavPlaybackKeyboardTrack::Label;
// The vector type has to be known to Qt's meta type system because keyLabels_data() uses it as a
// column type and keyLabels() fetches it again. The macro specialises a template in the global
// namespace, so it has to stand outside the anonymous namespace that follows.
Q_DECLARE_METATYPE(QVector<TavKeyRecord>)

namespace {

// The cases share this one folder, so two cases that run in the same process must not use the same
// file name for things that have to stay apart.
QString dir() {
    return TavTest::outputFolder("tst_playback");
}

// Writes a recording under the shared folder and returns its path. Data rows that pass the same
// name write to the same folder one after the other. A failed write only prints a warning and the
// path is returned all the same, so the case notices it at its own checks.
QString folderFor(const QString& name, const Recording& recording = Recording()) {
    const QString folder = dir() + "/" + name;
    if (!PlaybackTest::write(folder, recording))
        qWarning() << "Cannot write" << folder;
    return folder;
}

// A record without a button and with timestamp 0. The cursor id "arrow" is the one that the
// picture tests look up in cursor.json, so a test that changes it also changes which picture is
// drawn.
TavMouseEventRecord move(int frame, int x, int y, const QString& action = "move",
                         const QString& cursor = "arrow") {
    return {frame, x, y, action, QString(), cursor, 0, 0};
}

// A left button record at the fixed point 20, 20, the same place the tests give to their move() at
// frame 0, so the pointer does not jump when the press comes. The timestamp is in milliseconds and
// is passed apart from the frame, so the caller keeps the two in step where it matters.
TavMouseEventRecord button(int frame, const QString& action, qint64 timestamp) {
    return {frame, 20, 20, action, "left", "arrow", 0, timestamp};
}

/// A WAV file with a "fmt " chunk of the given bytes and a data chunk of data.
QByteArray wavWith(const QByteArray& fmt, const QByteArray& data) {
    // The size after "RIFF" counts everything behind it: with a 16-byte fmt chunk and 4000 bytes
    // of data that is 4 + 24 + 4008 = 4036, in a file of 4044 bytes. The sizes are written from
    // the content, so a test that wants a lying or cut header edits the result afterwards.
    QByteArray bytes = "RIFF";
    QByteArray body = "WAVE";
    // Appends id, little-endian size and content. No pad byte is added after an odd size, so the
    // content passed in should have an even length.
    const auto chunk = [&](const char* id, const QByteArray& content) {
        body += id;
        char size[4];
        qToLittleEndian<quint32>(quint32(content.size()), size);
        body += QByteArray(size, 4) + content;
    };
    // The order fixes the offsets the tests cut and patch at: with a 16-byte fmt chunk the data
    // chunk starts at byte 36, its size field at 40 and the samples at 44.
    chunk("fmt ", fmt);
    chunk("data", data);
    char size[4];
    qToLittleEndian<quint32>(quint32(body.size()), size);
    return bytes + QByteArray(size, 4) + body;
}

// Builds the 16 bytes of a plain fmt chunk. The byte rate and the frame size are derived from the
// other values: 2 channels of 16 bits at 44100 give 176400 bytes a second and 4 bytes a frame.
QByteArray fmtChunk(quint16 tag, quint16 channels, quint32 rate, quint16 bits) {
    QByteArray fmt(16, '\0');
    char* f = fmt.data();
    qToLittleEndian(tag, f);
    qToLittleEndian(channels, f + 2);
    qToLittleEndian(rate, f + 4);
    // In 64 bits: the rows with absurd values would overflow an int.
    qToLittleEndian(quint32(quint64(rate) * channels * bits / 8), f + 8);
    // Without the cast both operands would be promoted to int, and 65533 * 63199 = 4141620067 does
    // not fit in one. The quotient 517702508 is then cut to the 16 bits of the field, so for such
    // rows the stored frame size is not the real product.
    qToLittleEndian(quint16(quint64(channels) * bits / 8), f + 12);
    qToLittleEndian(bits, f + 14);
    return fmt;
}

// A new QImage holds whatever was in its memory, so it is filled before use. Tests compare painted
// images with a fresh blank of the same size, and the comparison also looks at the format, so both
// sides have to come from here or use the same format.
QImage blank(QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot whose name ends in _data
// fills the table for the slot of the same name without that ending, which then runs once per row.
// The column names and types in the first must match the QFETCH lines in the second, or the fetch
// fails at run time.
class TestPlayback : public QObject {
    Q_OBJECT
private slots:
    void recordingsThatAreRefused_data();
    void recordingsThatAreRefused();
    void countdownText_data();
    void countdownText();
    void countdownPaints();
    void exportPlan_data();
    void exportPlan();
    void effectTiming_data();
    void effectTiming();
    void lottieEffectsPaint();
    void cursorShown_data();
    void cursorShown();
    void cursorPictureStaysInItsFolder_data();
    void cursorPictureStaysInItsFolder();
    void pressShrinks();
    void clickEntryLastsItsFrames();
    void clicksAtOtherRates_data();
    void clicksAtOtherRates();
    void keyLabels_data();
    void keyLabels();
    void keyLabelsPaint();
    void keyLogZeroRate();
    void speedKeepsLength_data();
    void speedKeepsLength();
    void speedFailures_data();
    void speedFailures();
    void playerRefuses_data();
    void playerRefuses();
    void playerReadsAsNeeded();
    void playerGain();
    void managerReadsMetadata_data();
    void managerReadsMetadata();
    void switchedOffSourcesAreAbsent();
    void soundOfTheNewestRecording_data();
    void soundOfTheNewestRecording();
    void playbackClockRunsToTheEnd();
    void screenTrackMapsFrames();
    void completionPage_data();
    void completionPage();
    void completionToast();
    void exportLeavesTargetAlone_data();
    void exportLeavesTargetAlone();
    void requestsDuringExport_data();
    void requestsDuringExport();
    void dialogDeletedDuringExport_data();
    void dialogDeletedDuringExport();
    void secondExportShowsTheSame_data();
    void secondExportShowsTheSame();
    void recorderEntryPoints();
    void trimmedAudioFile();
    void exportModeFollowsTheUmask_data();
    void exportModeFollowsTheUmask();
};

// At 25 fps, frame 1524 is 60.96 s and shows as 01:00, so fractions are cut and not rounded. 90000
// frames are 3600 s, and only the part that reaches an hour gets the hour field. A negative frame
// counts as 0.
void TestPlayback::countdownText_data() {
    QTest::addColumn<int>("frame");
    QTest::addColumn<int>("total");
    QTest::addColumn<QString>("text");
    QTest::newRow("a minute in") << 1524 << 3000 << "01:00/02:00";
    QTest::newRow("an hour in all") << 0 << 90000 << "00:00/01:00:00";
    QTest::newRow("before the start") << -5 << 250 << "00:00/00:10";
}

void TestPlayback::countdownText() {
    QFETCH(int, frame);
    QFETCH(int, total);
    QFETCH(QString, text);
    QCOMPARE(TavPlaybackCountdownTrack::boxText(frame, total, 25.0), text);
}

// One image and one painter serve three paints in a row, so each step adds to what the last one
// left. The order matters: the call without a rate has to come first, while the image can still be
// compared with a blank one.
void TestPlayback::countdownPaints() {
    TavPlaybackCountdownTrack track(dir());
    track.setVideoRect(QRect(0, 0, 200, 60));
    QImage image = blank(QSize(200, 60));
    QPainter painter(&image);
    track.setTotalFrames(100);
    track.setFps(0);
    track.paint(&painter);
    QCOMPARE(image, blank(QSize(200, 60))); // no rate: nothing
    track.setFps(25);
    // Frame 50 of 100 puts the progress at one half, which the pixel checks of the bar below
    // depend on.
    track.setFrame(50);
    track.paint(&painter);
    QVERIFY(qAlpha(image.pixel(190, 50)) > 0); // the box in the corner
    QCOMPARE(qAlpha(image.pixel(10, 10)), 0);  // and nothing elsewhere
    // The bar is painted over the box from the step before. In a picture 200 wide its two colours
    // meet near x = 100, so x = 10 lies well inside the done part and x = 150 well inside the
    // rest. Row 57 is close to the lower edge at 60.
    track.setStyle(TavPlaybackCountdownTrack::ProgressBar);
    track.paint(&painter);
    painter.end();
    image.save(dir() + "/countdown.png");
    QCOMPARE(image.pixelColor(10, 57), QColor(0, 122, 255));    // done half
    QCOMPARE(image.pixelColor(150, 57), QColor(200, 200, 200)); // the rest
}

// An exported frame lasts 40 ms at 25 fps, and the expected values follow from that. The span from
// 2000 to 4000 ms holds 2000 / 40 = 50 frames, the first of them at 2000 * 25 / 1000 = 50 and the
// last at 99.
void TestPlayback::exportPlan_data() {
    QTest::addColumn<int>("recordFps");
    QTest::addColumn<int>("frames");
    QTest::addColumn<int>("durationMs");
    QTest::addColumn<int>("trimStart");
    QTest::addColumn<int>("trimEnd");
    QTest::addColumn<double>("speed");
    QTest::addColumn<int>("count"); ///< 0: the span holds nothing
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    // Exported at 25 fps.
    QTest::newRow("whole recording") << 25 << 250 << 10000 << -1 << -1 << 1.0 << 250 << 0 << 249;
    QTest::newRow("2000 to 4000 ms") << 25 << 250 << 10000 << 2000 << 4000 << 1.0 << 50 << 50 << 99;
    // A trim applies only when both ends are given. With -1 on one side the plan covers the whole
    // recording.
    QTest::newRow("only one trim value") << 25 << 250 << 10000 << -1 << 5000 << 1.0 << 250 << 0 << 249;
    // The end is cut back to the duration: from 2000 to 10000 ms are 8000 / 40 = 200 frames,
    // ending at the last recorded one, 249.
    QTest::newRow("end past the recording") << 25 << 250 << 10000 << 2000 << 60000 << 1.0 << 200 << 50 << 249;
    QTest::newRow("reversed span") << 25 << 250 << 10000 << 4000 << 2000 << 1.0 << 0 << 0 << 0;
    QTest::newRow("empty span") << 25 << 250 << 10000 << 3000 << 3000 << 1.0 << 0 << 0 << 0;
    QTest::newRow("starting at the end") << 25 << 250 << 10000 << 10000 << 12000 << 1.0 << 0 << 0 << 0;
    // 10 ms is a quarter of an exported frame, yet the span is not empty, so it still gives one
    // frame: number 25, which is the one at 1000 ms.
    QTest::newRow("shorter than a frame") << 25 << 250 << 10000 << 1000 << 1010 << 1.0 << 1 << 25 << 25;
    QTest::newRow("duration not known") << 25 << 250 << 0 << -1 << -1 << 1.0 << 250 << 0 << 249;
    // Each exported frame moves on by two recorded ones, so 250 become 125 and the last is 124 * 2
    // = 248.
    QTest::newRow("twice the speed") << 25 << 250 << 10000 << -1 << -1 << 2.0 << 125 << 0 << 248;
    // The span of 500 ms is 12.5 exported frames, cut to 12. It starts at 40001500 / 40 =
    // 1000037.5, cut to 1000037, and its last frame is at 1000048.5, cut to 1000048. Numbers of
    // this size show whether the arithmetic keeps the half frame.
    QTest::newRow("the last half second of a million frames")
        << 25 << 1000050 << 40002000 << 40001500 << 40002000 << 1.0 << 12 << 1000037 << 1000048;
    // A clock that ticked every 16 ms while it said 60 fps: its frames are spread over the duration.
    QTest::newRow("60 fps that ticked every 16 ms")
        << 60 << 312 << 5001 << -1 << -1 << 1.0 << 125 << 0 << 309;
}

// Both the emptiness and the count are checked, since callers can ask for either.
void TestPlayback::exportPlan() {
    QFETCH(int, recordFps);
    QFETCH(int, frames);
    QFETCH(int, durationMs);
    QFETCH(int, trimStart);
    QFETCH(int, trimEnd);
    QFETCH(double, speed);
    QFETCH(int, count);
    QFETCH(int, first);
    QFETCH(int, last);
    const TavExportPlan plan =
        TavExportPlan::make(frames, recordFps, durationMs, trimStart, trimEnd, speed, 25);
    QCOMPARE(plan.count, count);
    QCOMPARE(plan.holdsNothing(), count == 0);
    // An empty plan has no first or last frame to ask for, so the checks end here.
    if (count == 0)
        return;
    QCOMPARE(plan.frameAt(0), first);
    QCOMPARE(plan.frameAt(count - 1), last);
    // The playing time depends on the number of exported frames alone: 40 ms each at 25 fps,
    // whatever the speed was.
    QCOMPARE(plan.playMs(), count * 40.0);
    // The list may repeat a frame but must not step back.
    const QVector<int> shown = plan.frames();
    QVERIFY(std::is_sorted(shown.begin(), shown.end()));
}

// The effect's length is fixed in time and not in frames: 12 frames at 30 fps and 24 at 60 fps are
// both 400 ms, and the hold frame moves from 4 to 8 in the same way.
void TestPlayback::effectTiming_data() {
    QTest::addColumn<int>("fps");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("holdFrame");
    QTest::addColumn<int>("frameCount");
    QTest::newRow("press shrink at 30") << 30 << 6 << 4 << 12;
    QTest::newRow("press shrink at 60") << 60 << 6 << 8 << 24;
    QTest::newRow("no effect") << 30 << 0 << 0 << 0;
}

// The factory hands out objects the caller owns, hence the unique_ptr. Kind 0 is a real object
// with no frames, while a kind beyond the known ones, 7 for buttons or 2 for the wheel, gives
// null. Callers have to tell the two apart.
void TestPlayback::effectTiming() {
    QFETCH(int, fps);
    QFETCH(int, kind);
    QFETCH(int, holdFrame);
    QFETCH(int, frameCount);
    std::unique_ptr<TavMouseButtonLottie> effect(createButtonEffect(fps, kind));
    QVERIFY(effect);
    QCOMPARE(effect->holdFrame(), holdFrame);
    QCOMPARE(effect->frameCount(), frameCount);
    QVERIFY(!createButtonEffect(fps, 7));
    QVERIFY(!createWheelEffect(fps, 2));
    QCOMPARE(std::unique_ptr<TavMouseWheelLottie>(createWheelEffect(fps, 0))->frameCount(), 0);
}

void TestPlayback::lottieEffectsPaint() {
    // Every animated kind loads from the library's resources and draws into its square.
    QImage strip = blank(QSize(7 * 80, 80));
    // Painting the cells into one strip gives a picture for the eye. The checks themselves work on
    // the separate cells, because a blank cell would not show up in a comparison of the whole
    // strip.
    QPainter painter(&strip);
    for (int kind = TavMouseButtonLottie::Ray; kind <= TavMouseButtonLottie::Ripple; ++kind) {
        std::unique_ptr<TavMouseButtonLottie> effect(createButtonEffect(30, kind));
        QVERIFY(effect->frameCount() > 0);
        QImage cell = blank(QSize(80, 80));
        QPainter cellPainter(&cell);
        // The sample is taken a third of the way in, so that it comes from inside the animation
        // and not from its first or last frame. The 64-pixel square leaves a margin of 8 on each
        // side of the cell.
        effect->paint(&cellPainter, effect->frameCount() / 3, QRectF(8, 8, 64, 64), 0);
        cellPainter.end();
        QVERIFY2(cell != blank(QSize(80, 80)), qPrintable(QString("kind %1 drew nothing").arg(kind)));
        // Kind 1 goes to x = 0, so the button kinds fill the strip from the left and the two wheel
        // directions below take the cells at 400 and 480.
        painter.drawImage((kind - 1) * 80, 0, cell);
    }
    std::unique_ptr<TavMouseWheelLottie> wheel(createWheelEffect(30, TavMouseWheelLottie::Arrow));
    QVERIFY(wheel->frameCount() > 0);
    // Both directions are painted from the same animation frame into images of their own, so any
    // difference between them comes from the direction flag alone.
    QImage down = blank(QSize(80, 80));
    QImage up = blank(QSize(80, 80));
    QPainter downPainter(&down);
    wheel->paint(&downPainter, wheel->frameCount() / 2, QRectF(8, 8, 64, 64), true);
    downPainter.end();
    QPainter upPainter(&up);
    wheel->paint(&upPainter, wheel->frameCount() / 2, QRectF(8, 8, 64, 64), false);
    upPainter.end();
    QVERIFY(down != blank(QSize(80, 80)));
    QVERIFY(down != up); // turned half a circle
    painter.drawImage(5 * 80, 0, down);
    painter.drawImage(6 * 80, 0, up);
    painter.end();
    strip.save(dir() + "/effects.png");
}

// Each row places a single mouse record at frame 2 and asks about one later or earlier frame.
// Small areas use the fixed limits of 2000 and 1500 px for x and y; a recorded area larger than
// that raises the limit, which is why 2300 is drawn on a screen 2560 wide.
void TestPlayback::cursorShown_data() {
    QTest::addColumn<QSize>("area");
    QTest::addColumn<QPoint>("position");
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("frame");
    QTest::addColumn<bool>("drawn");
    QTest::newRow("inside a small area") << QSize(640, 480) << QPoint(300, 200) << "move" << 3 << true;
    QTest::newRow("beyond 2000 px, small area")
        << QSize(640, 480) << QPoint(2001, 10) << "move" << 3 << false;
    QTest::newRow("beyond 1500 px, small area")
        << QSize(640, 480) << QPoint(10, 1501) << "move" << 3 << false;
    QTest::newRow("beyond 2000 px on a wide screen")
        << QSize(2560, 1440) << QPoint(2300, 700) << "move" << 3 << true;
    QTest::newRow("beyond 1500 px on a tall screen")
        << QSize(1200, 1920) << QPoint(600, 1800) << "move" << 3 << true;
    QTest::newRow("hide record") << QSize(640, 480) << QPoint(30, 30) << "hide" << 3 << false;
    // Only the pair -1, -1 stands for no position. A single -1, as in the next row, is an ordinary
    // point just outside the edge and is drawn.
    QTest::newRow("at -1, -1") << QSize(640, 480) << QPoint(-1, -1) << "move" << 3 << false;
    QTest::newRow("at -1, 5") << QSize(640, 480) << QPoint(-1, 5) << "move" << 3 << true;
    // Frame 1 comes before the only record, so no position is known yet.
    QTest::newRow("before the first move") << QSize(640, 480) << QPoint(30, 30) << "move" << 1 << false;
}

void TestPlayback::cursorShown() {
    QFETCH(QSize, area);
    QFETCH(QPoint, position);
    QFETCH(QString, action);
    QFETCH(int, frame);
    QFETCH(bool, drawn);
    Recording recording;
    recording.mouse = {move(2, position.x(), position.y(), action)};
    const QString folder = folderFor("cursor", recording);
    TavPlaybackMouseTrack track(folder + "/Mouse");
    QVERIFY(track.errorText().isEmpty());
    // The limits for far-off positions depend on this area, so it is set before the frame is
    // chosen.
    track.setRecordArea(area);
    track.setFrame(frame);
    QCOMPARE(track.cursorDrawn(), drawn);
    QImage image = blank(QSize(64, 64));
    QPainter painter(&image);
    // Moves the recorded position to 20, 20, so that a small image can catch the cursor wherever
    // it is. For a position of 2300, 700 the painter is shifted by -2280, -680.
    painter.translate(-position + QPoint(20, 20));
    track.paint(&painter);
    painter.end();
    // The pixels must agree with cursorDrawn(), so a track that reports one thing and paints
    // another fails here.
    QCOMPARE(image != blank(QSize(64, 64)), drawn);
}

// Only a bare file name inside the cursors folder may be loaded. "ABSOLUTE" is a marker that the
// test replaces with a real path, since the path is not known when the table is built.
void TestPlayback::cursorPictureStaysInItsFolder_data() {
    QTest::addColumn<QString>("image");
    QTest::addColumn<bool>("loaded");
    QTest::newRow("plain file name") << "arrow.png" << true;
    QTest::newRow("parent folder") << "../arrow.png" << false;
    QTest::newRow("absolute path") << "ABSOLUTE" << false;
    QTest::newRow("sub-folder") << "sub/arrow.png" << false;
}

void TestPlayback::cursorPictureStaysInItsFolder() {
    QFETCH(QString, image);
    QFETCH(bool, loaded);
    const QString folder = folderFor("cursor-name");
    const QString mouse = folder + "/Mouse";
    // Real pictures are put at the places the refused names point to. Otherwise a refusal could
    // not be told from a file that is simply not there. The copies come first because the source
    // may be removed further down.
    QFile::copy(mouse + "/cursors/arrow.png", mouse + "/arrow.png");
    QDir().mkpath(mouse + "/cursors/sub");
    QFile::copy(mouse + "/cursors/arrow.png", mouse + "/cursors/sub/arrow.png");
    if (image == "ABSOLUTE")
        image = QFileInfo(mouse + "/arrow.png").absoluteFilePath();
    // With the picture in the cursors folder gone, a track that cut "../arrow.png" down to its
    // file name would find nothing either, and the row would still tell refusal from loading. The
    // first row keeps the picture because it is the one that must load.
    if (!loaded)
        QFile::remove(mouse + "/cursors/arrow.png"); // only the file outside remains
    QVERIFY(PlaybackTest::writeAll(mouse + "/cursor.json",
                                   TavMouseTrackFiles::cursorsToBytes({{"arrow", image, {0, 0}, 1.0}})));
    TavPlaybackMouseTrack track(mouse);
    // A refused picture leaves no entry for its id at all, so a mouse record that names this
    // cursor has nothing to draw.
    QCOMPARE(track.cursorIds().contains("arrow"), loaded);
    track.setFrame(0);
    QCOMPARE(track.cursorDrawn(), loaded);
}

// The press at frame 10 shrinks the cursor from 1.0 to 0.8 over 6 frames, and the release at 16
// lets it grow back over 6 more, so it is at full size again at 22. The timestamps fit the frames
// at 40 ms each: 10 * 40 = 400 and 16 * 40 = 640.
void TestPlayback::pressShrinks() {
    Recording recording;
    recording.mouse = {move(0, 20, 20), button(10, "click", 400), button(16, "release", 640)};
    TavPlaybackMouseTrack track(folderFor("shrink", recording) + "/Mouse");
    QVector<float> scales;
    // The frames are visited one by one because the shrink builds on the records passed on the
    // way. The index into scales is then the frame number.
    for (int frame = 0; frame <= 24; ++frame) {
        track.setFrame(frame);
        scales.append(track.shrinkScale());
    }
    QCOMPARE(scales[10], 1.0f);              // the press starts
    QVERIFY(qAbs(scales[13] - 0.9f) < 1e-4); // half way, eased
    QCOMPARE(scales[16], 0.8f);              // down after 6 frames, the release starts
    QVERIFY(scales[19] > 0.8f && scales[19] < 1.0f);
    QCOMPARE(scales[22], 1.0f); // back after 6 more
    QVERIFY(!track.shrinkActive());
    // Going back to the start must clear what the later frames set up, both the shrink and the
    // running click effects.
    track.setFrame(0);
    QVERIFY(!track.shrinkActive());
    QCOMPARE(track.effectEntryCount(), 0);
}

void TestPlayback::clickEntryLastsItsFrames() {
    Recording recording;
    // Held for 800 ms: the entry pauses at the effect's hold frame until the release.
    recording.mouse = {move(0, 20, 20), button(10, "click", 400), button(30, "release", 1200)};
    // On the heap, where fresh memory is seldom what the effects need by chance.
    auto track = std::make_unique<TavPlaybackMouseTrack>(folderFor("click-entry", recording) + "/Mouse");
    QVector<int> entries;
    // One count is taken per frame, 46 in all, which the three slices below split into 10 + 27 +
    // 9.
    for (int frame = 0; frame <= 45; ++frame) {
        track->setFrame(frame);
        entries.append(track->effectEntryCount());
    }
    // The press effect runs 12 frames at 30 fps and holds at its 4th: after the release its
    // remaining 7 frames play, and the entry ends.
    QCOMPARE(entries.mid(0, 10), QVector<int>(10, 0));
    // The entry lives from the press at 10 up to frame 36: held until the release at 30, then 7
    // more frames counting that one. From 37 on the list is empty.
    QCOMPARE(entries.mid(10, 27), QVector<int>(27, 1));
    QCOMPARE(entries.mid(37), QVector<int>(9, 0));
}

// The rows cover an export that skips recorded frames and one that shows them more than once. In
// the last row the press is in frame 0, where no earlier frame exists from which the track could
// step over it.
void TestPlayback::clicksAtOtherRates_data() {
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("repeat");
    QTest::addColumn<int>("press");
    QTest::addColumn<int>("release");
    // Press at 10 and release at 16: neither frame is a multiple of 3.
    QTest::newRow("every third frame skips press and release") << 3 << 1 << 10 << 16;
    QTest::newRow("every frame shown twice") << 1 << 2 << 10 << 16;
    QTest::newRow("every frame shown twice, a press in the first") << 1 << 2 << 0 << 6;
}

void TestPlayback::clicksAtOtherRates() {
    QFETCH(int, step);
    QFETCH(int, repeat);
    QFETCH(int, press);
    QFETCH(int, release);
    Recording recording;
    recording.mouse = {move(0, 20, 20), button(press, "click", 400), button(release, "release", 2000)};
    TavPlaybackMouseTrack track(folderFor("rates", recording) + "/Mouse");
    bool shrank = false;
    int maxEntries = 0;
    // With a step of 3 the visited frames are 9, 12, 15 and 18, so the press at 10 is first met at
    // 12 and the release at 16 at 18. The track has to look at the records between two visits and
    // not just at those of the visited frame.
    for (int frame = 0; frame <= 60; frame += step) {
        // Setting the same frame again must not handle its records a second time. If it did, the
        // press would add a second entry and maxEntries would reach 2.
        for (int r = 0; r < repeat; ++r) {
            track.setFrame(frame);
            // Full size is 1.0 and the smallest is 0.8, so anything under 0.95 means the shrink
            // has clearly begun.
            shrank |= track.shrinkScale() < 0.95f;
            maxEntries = std::max(maxEntries, track.effectEntryCount());
        }
    }
    QVERIFY(shrank);                // the press was seen
    QVERIFY(!track.shrinkActive()); // and so was the release
    QCOMPARE(track.shrinkScale(), 1.0f);
    QCOMPARE(maxEntries, 1); // handled once
}

// A record is a key, 1 for down or 0 for up, and a frame. The expected kinds are 1 for characters,
// 2 for other keys, 4 for a modifier alone, 8 for a combination and 0 for no label.
void TestPlayback::keyLabels_data() {
    QTest::addColumn<QVector<TavKeyRecord>>("records");
    QTest::addColumn<int>("frame");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("count");
    const QVector<TavKeyRecord> hello{
        {Qt::Key_H, 1, 0}, {Qt::Key_H, 0, 0}, {Qt::Key_E, 1, 1}, {Qt::Key_E, 0, 1}, {Qt::Key_L, 1, 2},
        {Qt::Key_L, 0, 2}, {Qt::Key_L, 1, 3}, {Qt::Key_L, 0, 3}, {Qt::Key_O, 1, 4}, {Qt::Key_O, 0, 4}};
    // Letters typed one after the other join into one label. The double L adds a second letter and
    // does not raise the count, which stays 1.
    QTest::newRow("typed word") << hello << 4 << "HELLO" << 1 << 1;
    const QVector<TavKeyRecord> copy{{Qt::Key_Control, 1, 0}, {Qt::Key_C, 1, 1}, {Qt::Key_C, 0, 2},
                                     {Qt::Key_C, 1, 3},       {Qt::Key_C, 0, 4}, {Qt::Key_Control, 0, 5}};
    // The same records give three labels as the frames go on: Ctrl alone at 0, the combination
    // when C joins it at 1, and a count of 2 when C goes down again at 3 with Ctrl still held.
    QTest::newRow("modifier alone") << copy << 0 << "Ctrl" << 4 << 1;
    QTest::newRow("combination") << copy << 1 << "Ctrl+C" << 8 << 1;
    QTest::newRow("combination repeated") << copy << 3 << "Ctrl+C" << 8 << 2;
    const QVector<TavKeyRecord> one{{Qt::Key_A, 1, 0}, {Qt::Key_A, 0, 0}};
    // A label stays for 3 s, which is 90 frames at the default rate of 30. For a key pressed at
    // frame 0, frame 90 is the last to show it and 91 the first without.
    QTest::newRow("still there after 3 s") << one << 90 << "A" << 1 << 1;
    QTest::newRow("gone after 3 s") << one << 91 << "" << 0 << 0;
    // Records with key 0 switch the capture: off at frame 0 and on again at frame 2. In between B
    // leaves no label, but Shift is remembered as held, so A at frame 3 becomes Shift+A.
    const QVector<TavKeyRecord> off{
        {0, 0, 0}, {Qt::Key_Shift, 1, 1}, {Qt::Key_B, 1, 1}, {0, 1, 2}, {Qt::Key_A, 1, 3}};
    QTest::newRow("capture off keeps only the modifiers") << off << 1 << "" << 0 << 0;
    QTest::newRow("modifier held from before capture") << off << 3 << "Shift+A" << 8 << 1;
    QTest::newRow("other key") << QVector<TavKeyRecord>{{Qt::Key_F5, 1, 0}} << 0 << "F5" << 2 << 1;
}

// The labels are built by a static function, so these rows need no recording on disk.
void TestPlayback::keyLabels() {
    QFETCH(QVector<TavKeyRecord>, records);
    QFETCH(int, frame);
    QFETCH(QString, text);
    QFETCH(int, kind);
    QFETCH(int, count);
    const QVector<TavPlaybackKeyboardTrack::Entry> entries =
        TavPlaybackKeyboardTrack::buildLabels(records, 200, TavPlaybackKeyboardTrack::Rules());
    const auto entry =
        std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.frame == frame; });
    // No label can be expressed in two ways: there is no entry for the frame, or there is one of
    // kind 0. Either is accepted, and the text and count are not looked at.
    if (kind == 0) {
        QVERIFY(entry == entries.end() || entry->label.kind == 0);
        return;
    }
    QVERIFY(entry != entries.end());
    QCOMPARE(entry->label.text, text);
    QCOMPARE(entry->label.kind, kind);
    QCOMPARE(entry->label.count, count);
}

void TestPlayback::keyLabelsPaint() {
    Recording recording;
    recording.size = QSize(320, 160);
    recording.keys = {{Qt::Key_H, 1, 0}, {Qt::Key_I, 1, 1}, {Qt::Key_Control, 1, 3},
                      {Qt::Key_S, 1, 4}, {Qt::Key_S, 0, 5}, {Qt::Key_S, 1, 6}};
    const QString folder = folderFor("keys", recording);
    TavPlaybackKeyboardTrack track(folder + "/Keyboard", 20, 1.0);
    QVERIFY(track.errorText().isEmpty());
    QVERIFY(!track.isVisible()); // nothing in the library shows the labels
    // The mask is what makes the track show anything. It leaves out the kind for a modifier alone,
    // so the Ctrl at frame 3 would not be drawn by itself.
    track.setKindMask(TavPlaybackKeyboardTrack::Characters | TavPlaybackKeyboardTrack::Combination);
    track.setFrame(6);
    QImage image(recording.size, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(90, 140, 90));
    // The copy shares its pixels with image until the painter starts writing, at which point image
    // gets its own. So before keeps the plain fill.
    const QImage before = image;
    QPainter painter(&image);
    track.paint(&painter);
    painter.end();
    image.save(dir() + "/key-labels.png");
    QVERIFY(image != before);
    // The labels stand at the bottom, centred: the top half is untouched.
    QCOMPARE(image.copy(0, 0, 320, 60), before.copy(0, 0, 320, 60));
    QVERIFY(image.pixel(160, 150) != before.pixel(160, 150));
}

void TestPlayback::keyLogZeroRate() {
    // A frame-rate field of 0 would divide by zero: the writer's rate stands in.
    const QString folder = folderFor("keys-zero-rate");
    QByteArray bytes = TavKeyLogFile::toBytes({{Qt::Key_A, 1, 0}}, QSize(100, 50));
    // The header holds the count of records at byte 4 and the frame rate at byte 8, both as
    // little-endian 32-bit numbers.
    qToLittleEndian<qint32>(0, bytes.data() + 8);
    QVERIFY(PlaybackTest::writeAll(folder + "/Keyboard/keyboard.keymeta", bytes));
    TavPlaybackKeyboardTrack track(folder + "/Keyboard", 200, 1.0);
    QVERIFY(track.errorText().isEmpty());
    // The only key goes down at frame 0. Its label lasts 3 s, so the last entry at 90 shows that
    // 30 was used in place of the 0.
    QCOMPARE(track.entries().last().frame, 90); // 3 s at the default 30
    // A count that the file cannot hold is a size error, not an allocation.
    qToLittleEndian<qint32>(0x7fffffff, bytes.data() + 4);
    QVERIFY(PlaybackTest::writeAll(folder + "/Keyboard/keyboard.keymeta", bytes));
    // A second track is needed because the file is read by the constructor; the first one keeps
    // the labels it has already built.
    TavPlaybackKeyboardTrack huge(folder + "/Keyboard", 200, 1.0);
    QVERIFY(huge.errorText().startsWith("TavPlaybackKeyboardTrack meta file size error: "));
}

// The 10 s tone should come out as 5 s at double speed and as 20 s at half speed. The two rows
// also differ in channels, so mono and stereo are both covered.
void TestPlayback::speedKeepsLength_data() {
    QTest::addColumn<double>("speed");
    QTest::addColumn<int>("channels");
    QTest::newRow("twice as fast, stereo") << 2.0 << 2;
    QTest::newRow("half as fast, mono") << 0.5 << 1;
    QTest::newRow("unchanged") << 1.0 << 2;
}

void TestPlayback::speedKeepsLength() {
    QFETCH(double, speed);
    QFETCH(int, channels);
    const QString input = dir() + "/speed-in.wav";
    const QString output = dir() + "/speed-out.wav";
    // A period of 128 frames puts the overlapping grains in phase at both speeds, so the level of
    // the result is that of the input unless the stretch scales it.
    QVERIFY(PlaybackTest::writeTone(input, 44100, channels, 10.0, 0.5, 44100.0 / 128));
    // The output already exists, so the run also shows that an old file is replaced.
    QVERIFY(PlaybackTest::writeAll(output, "old file"));
    TavAudioSpeedProcessor processor;
    QSignalSpy finished(&processor, &TavAudioSpeedProcessor::processingFinished);
    QVERIFY2(processor.process(input, speed, output), qPrintable(processor.lastError()));
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.first().first().toBool(), true);
    // At speed 1 the result must equal the input byte for byte, so the checks on length and level
    // are not needed.
    if (speed == 1.0) {
        QCOMPARE(PlaybackTest::readAll(output), PlaybackTest::readAll(input));
        return;
    }
    TavWavHeader header;
    // The first 44 bytes are the whole header of a plain WAV file, up to where the samples begin.
    QVERIFY(TavWavHeader::fromBytes(PlaybackTest::readAll(output).left(44), header));
    QCOMPARE(int(header.channels), channels);
    // The stretch works in blocks, so the length may be off by a little; 100 ms out of 5000 or
    // 20000 is allowed.
    QVERIFY2(qAbs(header.durationMs() - 10000 / speed) < 100,
             qPrintable(QString::number(header.durationMs())));
    // The level stays: a sine of amplitude 0.5 has an RMS of 0.354.
    const double level = PlaybackTest::rmsLevel(output);
    QVERIFY2(qAbs(level - 0.5 / std::sqrt(2.0)) < 0.02, qPrintable(QString::number(level)));
}

// The rows start from a good file and spoil one thing at a time. The good one has 4000 bytes of
// 4-byte frames, which is 1000 frames.
void TestPlayback::speedFailures_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<double>("speed");
    QTest::addColumn<QString>("error");
    const QByteArray tone = wavWith(fmtChunk(1, 2, 44100, 16), QByteArray(4000, '\1'));
    // 40 bytes end right after the id of the data chunk, 12 + 24 + 4, so the size field is missing
    // and the header is shorter than the 44 bytes a full one takes.
    QTest::newRow("40-byte file") << tone.left(40) << 2.0 << "Invalid WAV file: header too short";
    QTest::newRow("not RIFF") << QByteArray("RIFX") + tone.mid(4) << 2.0 << "Not a valid WAV file";
    QTest::newRow("speed 0") << tone << 0.0 << "Invalid speed factor";
    QTest::newRow("no channels") << wavWith(fmtChunk(1, 0, 44100, 16), QByteArray(4000, '\1')) << 2.0
                                 << "No audio frames found";
    QTest::newRow("empty data") << wavWith(fmtChunk(1, 2, 44100, 16), QByteArray()) << 2.0
                                << "No audio data found in WAV file";
    QTest::newRow("24 bits") << wavWith(fmtChunk(1, 2, 44100, 24), QByteArray(4000, '\1')) << 2.0
                             << "Unsupported bits per sample: 24";
    // A frame size past what an int holds: the sanitizers catch the overflow, the reader refuses.
    QTest::newRow("65533 channels of 63199 bits")
        << wavWith(fmtChunk(1, 65533, 44100, 63199), QByteArray(4000, '\1')) << 2.0
        << "No audio frames found";
    QTest::newRow("40000 channels, more than a block holds")
        << wavWith(fmtChunk(1, 40000, 44100, 16), QByteArray(80000, '\1')) << 2.0
        << "Unsupported channel count: 40000";
}

// The exact text is compared, as it tells which check stopped the file; a file refused for some
// other reason would fail the row.
void TestPlayback::speedFailures() {
    QFETCH(QByteArray, bytes);
    QFETCH(double, speed);
    QFETCH(QString, error);
    const QString input = dir() + "/speed-bad.wav";
    QVERIFY(PlaybackTest::writeAll(input, bytes));
    TavAudioSpeedProcessor processor;
    QVERIFY(!processor.process(input, speed, dir() + "/speed-bad-out.wav"));
    QCOMPARE(processor.lastError(), error);
}

// The messages show how far the reader got. Too few channels and a rate of 0 are both reported
// through the format tag, so the text names format 1 although the tag itself is the supported one.
void TestPlayback::playerRefuses_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("error");
    const QByteArray data(4000, '\0');
    QTest::newRow("fmt chunk of 14 bytes")
        << wavWith(fmtChunk(1, 2, 44100, 16).left(14), data) << "Invalid WAV file: fmt chunk too small";
    QTest::newRow("not RIFF") << QByteArray("JUNK") + wavWith(fmtChunk(1, 2, 44100, 16), data).mid(4)
                              << "Invalid WAV file: RIFF header not found";
    QTest::newRow("24 bits") << wavWith(fmtChunk(1, 2, 44100, 24), data) << "Unsupported bits per sample: 24";
    QTest::newRow("ADPCM") << wavWith(fmtChunk(2, 2, 44100, 16), data) << "Unsupported audio format: 2";
    QTest::newRow("no channels") << wavWith(fmtChunk(1, 0, 44100, 16), data) << "Unsupported audio format: 1";
    QTest::newRow("rate 0") << wavWith(fmtChunk(1, 2, 0, 16), data) << "Unsupported audio format: 1";
    // Byte 36 is where the data chunk begins, after 12 bytes of RIFF header and 24 of fmt chunk,
    // so the cut removes it whole.
    QTest::newRow("no data chunk") << wavWith(fmtChunk(1, 2, 44100, 16), data).left(36)
                                   << "Invalid WAV file: missing fmt or data chunk";
}

void TestPlayback::playerRefuses() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);
    const QString path = dir() + "/player-bad.wav";
    QVERIFY(PlaybackTest::writeAll(path, bytes));
    TavAmplifiedAudioPlayer player;
    QSignalSpy errors(&player, &TavAmplifiedAudioPlayer::errorOccurred);
    // A failed load reports in three ways that must agree: the return value, lastError() and one
    // signal. The signal is counted before the next load is tried, so that a second one could not
    // mix in.
    QVERIFY(!player.load(path));
    QCOMPARE(player.lastError(), error);
    QCOMPARE(errors.size(), 1);
    QVERIFY(!player.load(QString()));
    QCOMPARE(player.lastError(), QString("File path is empty"));
}

void TestPlayback::playerReadsAsNeeded() {
    const QString path = dir() + "/player-long.wav";
    QVERIFY(PlaybackTest::writeTone(path, 44100, 2, 60.0, 0.3));
    // A data size larger than the file holds: the sound ends where the file does.
    QByteArray bytes = PlaybackTest::readAll(path);
    char hugeSize[4];
    qToLittleEndian<quint32>(0xfffffff0u, hugeSize);
    // Bytes 40 to 43 are the size of the data chunk. The value put there is also too large for a
    // signed 32-bit number, so it tests the type the reader uses as well as the limit.
    bytes.replace(40, 4, hugeSize, 4);
    QVERIFY(PlaybackTest::writeAll(path, bytes));
    TavAmplifiedAudioPlayer player;
    QVERIFY2(player.load(path), qPrintable(player.lastError()));
    // The duration comes from the bytes the file really has, 60 s, and not from the size that the
    // header claims.
    QCOMPARE(player.duration(), qint64(60000));
    player.seek(1000);
    // After a seek some sound must be ready, but no more than three pieces of it. A player that
    // read the whole minute into memory would fail the second check.
    QVERIFY(player.bufferedBytes() > 0);
    QVERIFY2(player.bufferedBytes() <= 3 * TavAmplifiedAudioPlayer::kPieceBytes,
             qPrintable(QString::number(player.bufferedBytes())));
    // A position past the end is drawn back to the end.
    player.seek(999999);
    QCOMPARE(player.position(), qint64(60000));

    const QString eight = dir() + "/player-8bit.wav";
    // WAV files store 8-bit samples unsigned, so the format has to say so. 8000 one-byte frames at
    // 8000 a second make exactly 1000 ms.
    QVERIFY(PlaybackTest::writeAll(eight, wavWith(fmtChunk(1, 1, 8000, 8), QByteArray(8000, char(200)))));
    TavAmplifiedAudioPlayer small;
    QVERIFY(small.load(eight));
    QCOMPARE(small.format().sampleType(), QAudioFormat::UnSignedInt);
    QCOMPARE(small.duration(), qint64(1000));
    small.setGain(2.0);
    // Gain is applied to 16-bit sound only. An 8-bit chunk comes back unchanged, even with the
    // gain at 2.
    QCOMPARE(small.processChunk(QByteArray(100, char(250))), QByteArray(100, char(250)));
}

void TestPlayback::playerGain() {
    const QString path = dir() + "/player-gain.wav";
    QVERIFY(PlaybackTest::writeTone(path, 44100, 1, 1.0, 0.5));
    TavAmplifiedAudioPlayer player;
    QVERIFY(player.load(path));
    // Values out of range are drawn to the nearest limit and not refused: a gain of 10 becomes 5,
    // and a rate of 0 becomes 0.1.
    player.setGain(10);
    QCOMPARE(player.gain(), 5.0);
    player.setPlaybackRate(0);
    QCOMPARE(player.playbackRate(), 0.1);
    // Back to plain values, so that the samples below meet a known gain of 2 and the normal rate.
    player.setPlaybackRate(1.0);
    player.setGain(2.0);
    // The two samples are the loudest a 16-bit sound can have, one of each sign. Doubled without a
    // limit, 32767 becomes 65534, which wraps to -2 in 16 bits; the check above 32600 and below
    // -32600 would catch that.
    QByteArray loud(4, '\0');
    qToLittleEndian<qint16>(32767, loud.data());
    qToLittleEndian<qint16>(-32768, loud.data() + 2);
    const QByteArray out = player.processChunk(loud);
    const qint16 high = qFromLittleEndian<qint16>(out.constData());
    const qint16 low = qFromLittleEndian<qint16>(out.constData() + 2);
    QVERIFY2(high > 32600 && low < -32600, qPrintable(QString("%1 %2").arg(high).arg(low)));
    // Values up to one half pass the clipper untouched, so quiet sound is not coloured. Far beyond
    // full scale the result stays within -1 and 1.
    QCOMPARE(TavAmplifiedAudioPlayer::softClip(0.5f), 0.5f);
    QVERIFY(TavAmplifiedAudioPlayer::softClip(3.0f) <= 1.0f);
    QVERIFY(TavAmplifiedAudioPlayer::softClip(-3.0f) >= -1.0f);
    // Muting keeps the length of the chunk and sets its samples to 0, so the timing of the sound
    // does not change.
    player.setMuted(true);
    QCOMPARE(player.processChunk(loud), QByteArray(4, '\0'));
}

// Each row is a metadata file with something missing or odd. A missing or zero rate falls back to
// 25 and a missing duration to 0, and content that is not JSON gives the defaults throughout.
void TestPlayback::managerReadsMetadata_data() {
    QTest::addColumn<QByteArray>("meta");
    QTest::addColumn<int>("fps");
    QTest::addColumn<qint64>("duration");
    QTest::addColumn<QStringList>("tracks");
    QTest::newRow("older duration key")
        << QByteArray(R"({"fps": 30, "recordingDuration": 800, "recordArea": {"width": 64, "height": 48}})")
        << 30 << qint64(800) << QStringList{"ScreenTrack", "MouseTrack", "CountdownTrack"};
    QTest::newRow("no duration, rate 0")
        << QByteArray(
               R"({"fps": 0, "recordArea": {"width": 64, "height": 48}, "tracks": {"keyboardTrack": true}})")
        << 25 << qint64(0) << QStringList{"ScreenTrack", "MouseTrack", "CountdownTrack", "Keyboard"};
    // The tracks section decides, not the folders on disk. A switch set to false keeps the track
    // away even if its folder is there, and systemAudio brings in the voice track.
    QTest::newRow("keyboard off though its folder is there")
        << QByteArray(R"({"duration": 800, "tracks": {"keyboardTrack": false, "systemAudio": true}})") << 25
        << qint64(800) << QStringList{"ScreenTrack", "MouseTrack", "VoiceTrack", "CountdownTrack"};
    QTest::newRow("not JSON") << QByteArray("\x01\x02garbage") << 25 << qint64(0)
                              << QStringList{"ScreenTrack", "MouseTrack", "CountdownTrack"};
}

void TestPlayback::managerReadsMetadata() {
    QFETCH(QByteArray, meta);
    QFETCH(int, fps);
    QFETCH(qint64, duration);
    QFETCH(QStringList, tracks);
    const QString folder = folderFor("meta");
    QVERIFY(PlaybackTest::writeAll(folder + "/TrackManager.meta", meta));
    // The file is read by the constructor, so the row's bytes have to be in place before this
    // line.
    TavPlaybackTrackManager manager(folder, false, nullptr);
    QCOMPARE(manager.fps(), fps);
    QCOMPARE(manager.duration(), duration);
    QStringList names;
    for (TavPlaybackTrack* track : manager.tracks())
        names << track->trackName();
    // The order of the tracks is part of the comparison, not just which of them exist.
    QCOMPARE(names, tracks);
    // No row gives a number of frames, so the 20 comes from the recording itself, and it is the
    // same even when the metadata cannot be read.
    QCOMPARE(manager.totalFrames(), 20);
    QSignalSpy frames(&manager, &TavPlaybackTrackManager::sigFrameChanged);
    // Valid frames are 0 to 19. 20 and -1 are ignored: the current frame stays at 0 and, as the
    // final count of one signal shows, neither call announces anything.
    manager.setExportFrame(20);
    manager.setExportFrame(-1);
    QCOMPARE(manager.currentFrame(), 0);
    manager.seek(0); // the frame already shown is painted again
    QCOMPARE(frames.size(), 1);
}

void TestPlayback::recordingsThatAreRefused_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");
    // Makes metadata that is right in all but the duration, so a refusal can only be due to that
    // value.
    const auto meta = [](qint64 duration) {
        TavRecordMeta written;
        written.recordArea = QRect(0, 0, 64, 48);
        written.totalFrames = written.actualRecordedFrames = 20;
        written.duration = duration;
        return written.toBytes();
    };
    // What a wall clock set back or forward during a recording wrote before its times came from
    // one monotonic clock: an export of one frame, or one that fails for want of memory.
    QTest::newRow("duration below 0, a clock set back an hour")
        << "TrackManager.meta" << meta(-3580000) << "gives a duration of -3580000 ms, which no recording has";
    QTest::newRow("duration of the years since 1970, a clock that synced after boot")
        << "TrackManager.meta" << meta(1767225600000) << "gives a duration of 1767225600000 ms";
    // A recording whose screen could not be captured at all.
    QTest::newRow("frame index that names no picture")
        << "Screen/frame_indexes.dat" << TavFrameIndexFile::toBytes(QVector<qint32>(20, -1))
        << "the recording holds none";
}

void TestPlayback::recordingsThatAreRefused() {
    QFETCH(QString, file);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    const QString folder = folderFor("refused");
    // One file of an otherwise good recording is replaced, which keeps the cause of the refusal to
    // that file.
    QVERIFY(PlaybackTest::writeAll(folder + "/" + file, bytes));
    TavMultiTrackRecorder recorder;
    QSignalSpy errors(&recorder, &TavMultiTrackRecorder::recordingError);
    QVERIFY(!recorder.loadRecording(folder));
    // A refused recording leaves no manager behind, which is why the export below answers that
    // nothing is loaded.
    QVERIFY(!recorder.playbackManager());
    QCOMPARE(errors.size(), 1);
    const QString error = recorder.lastError();
    // The reason is searched for inside the message, because the text around it may name paths
    // that differ from run to run.
    QVERIFY2(error.startsWith("Failed to load recording: ") && error.contains(reason), qPrintable(error));
    // Nothing is exported from it.
    QVERIFY(!recorder.exportToVideo(dir() + "/refused.mp4", 0));
    QCOMPARE(recorder.lastError(), QString("No recording loaded for export"));
}

void TestPlayback::switchedOffSourcesAreAbsent() {
    Recording recording;
    recording.systemAudio = true;
    recording.microphone = true;
    const QString folder = folderFor("switched-off", recording);
    // This recording had the microphone off; its file comes from an earlier one.
    TavRecordMeta meta;
    QVERIFY(TavRecordMeta::fromBytes(PlaybackTest::readAll(folder + "/TrackManager.meta"), meta));
    // The sound file stays in the Voice folder while the metadata says the source was off. The
    // track must follow the metadata, or the recording would play sound that is not its own.
    meta.microphoneAudio = false;
    QVERIFY(PlaybackTest::writeAll(folder + "/TrackManager.meta", meta.toBytes()));
    TavPlaybackTrackManager manager(folder, false, nullptr);
    // The pointer belongs to manager and is used again further down, after the metadata has been
    // rewritten. That is fine because manager read its metadata when it was made.
    TavPlaybackVoiceTrack* voice = manager.voiceTrack();
    QVERIFY(voice);
    QVERIFY(voice->hasSystemAudio());
    QVERIFY(!voice->hasMicrophone());
    QVERIFY(!voice->microphonePlayer());

    meta.systemAudio = false;
    QVERIFY(PlaybackTest::writeAll(folder + "/TrackManager.meta", meta.toBytes()));
    TavPlaybackTrackManager silent(folder, false, nullptr);
    // With both sources off there is no voice track at all, so callers have to expect null here.
    QVERIFY(!silent.voiceTrack());

    // Positions closer than 50 ms to the last change nothing.
    voice->setPosition(1000);
    QCOMPARE(voice->position(), qint64(1000));
    // The distance is measured from the last accepted position. 1040 is only 40 ms from 1000 and
    // is ignored; 1060 is 60 ms from 1000, and is accepted even though it is just 20 ms from the
    // ignored request.
    voice->setPosition(1040);
    QCOMPARE(voice->position(), qint64(1000));
    voice->setPosition(1060);
    QCOMPARE(voice->position(), qint64(1060));

    // An empty file counts as absent too.
    QVERIFY(PlaybackTest::writeAll(folder + "/Voice/system_audio_20260101_000000.wav", QByteArray()));
    TavPlaybackVoiceTrack empty(folder + "/Voice", true, false);
    QVERIFY(!empty.hasSystemAudio());
    QVERIFY(empty.errorText().startsWith("No audio WAV files found in: "));
}

// The position in the list sets the age of the file, the first being the oldest. The expected
// names are empty where no file of that kind should be found.
void TestPlayback::soundOfTheNewestRecording_data() {
    QTest::addColumn<QStringList>("files"); // oldest first
    QTest::addColumn<QString>("system");
    QTest::addColumn<QString>("microphone");
    QTest::newRow("the recorder's names")
        << QStringList{"system_audio_20260101_100000.wav", "microphone_20260101_100000.wav"}
        << "system_audio_20260101_100000.wav"
        << "microphone_20260101_100000.wav";
    // The later file carries the earlier time in its name. It still wins, so the time of the last
    // change decides and not the name.
    QTest::newRow("the newest of two recordings")
        << QStringList{"system_audio_20260101_120000.wav", "system_audio_20260101_100000.wav"}
        << "system_audio_20260101_100000.wav"
        << "";
    // The underscore is part of the prefix, so these names do not count as recordings.
    QTest::newRow("no underscore after the prefix") << QStringList{"system_audio.wav", "microphone.wav"} << ""
                                                    << "";
    // Parts of one recording are joined into a single file without the part ending, and that file
    // is the one expected.
    QTest::newRow("segments of the newest recording beside an older one")
        << QStringList{"microphone_20260101_100000.wav", "microphone_20260101_120000_part0.wav",
                       "microphone_20260101_120000_part1.wav"}
        << ""
        << "microphone_20260101_120000.wav";
}

void TestPlayback::soundOfTheNewestRecording() {
    QFETCH(QStringList, files);
    QFETCH(QString, system);
    QFETCH(QString, microphone);
    const QString voice = dir() + "/newest-sound";
    // Files left by an earlier row could be newer than this row's and would be picked instead.
    QDir(voice).removeRecursively();
    QVERIFY(QDir().mkpath(voice));
    // The files are dated from an hour ago on, one minute apart. Writing them takes far less than
    // that, so without the set times their order would hang on how finely the file system keeps
    // time.
    const QDateTime start = QDateTime::currentDateTime().addSecs(-3600);
    for (int i = 0; i < files.size(); ++i) {
        const QString path = voice + "/" + files[i];
        QVERIFY(PlaybackTest::writeTone(path, 44100, 2, 0.5, 0.3));
        QFile file(path);
        // The time can only be set on an open file. ReadWrite leaves the tone in place, whereas
        // opening for writing alone would empty it.
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(start.addSecs(60 * i), QFileDevice::FileModificationTime));
    }
    TavPlaybackVoiceTrack track(voice);
    QCOMPARE(QFileInfo(track.systemAudioPath()).fileName(), system);
    QCOMPARE(QFileInfo(track.microphonePath()).fileName(), microphone);
    QCOMPARE(track.hasSystemAudio(), !system.isEmpty());
    QCOMPARE(track.hasMicrophone(), !microphone.isEmpty());
    // The export asks for the same files and gets the same.
    QCOMPARE(TavPlaybackVoiceTrack::soundFile(voice, TavRecordFolder::kSystemAudioPrefix),
             track.systemAudioPath());
    QCOMPARE(TavPlaybackVoiceTrack::soundFile(voice, TavRecordFolder::kMicrophonePrefix),
             track.microphonePath());
    // No part files are left once they are joined, so a later search cannot find them beside the
    // whole one.
    QCOMPARE(QDir(voice).entryList({"*_part*"}), QStringList());
}

void TestPlayback::playbackClockRunsToTheEnd() {
    Recording recording;
    // Without sound the playback is driven by the clock alone, and no audio device is needed.
    recording.systemAudio = false;
    TavPlaybackTrackManager manager(folderFor("clock", recording), false, nullptr);
    QSignalSpy frames(&manager, &TavPlaybackTrackManager::sigFrameChanged);
    QSignalSpy stopped(&manager, &TavPlaybackTrackManager::sigPlaybackStopped);
    manager.play();
    // 20 frames at 25 fps last 0.8 s. The limit of 5 s leaves room for a slow machine.
    QTRY_COMPARE_WITH_TIMEOUT(stopped.size(), 1, 5000);
    QCOMPARE(manager.state(), int(TavPlaybackTrackManager::Stopped));
    QCOMPARE(manager.currentFrame(), 0);
    // Every frame in turn, none skipped, then back to 0.
    QVERIFY(frames.size() >= 20);
    // Playing starts from frame 0, which is already shown, so the first signal carries 1 and the
    // 19th carries 19. The one after the last frame brings the display back to 0.
    for (int i = 0; i < 19; ++i)
        QCOMPARE(frames.at(i).first().toInt(), i + 1);
    QCOMPARE(frames.last().first().toInt(), 0);
}

void TestPlayback::screenTrackMapsFrames() {
    const QString folder = folderFor("screen");
    // Logic frames 0..5 show video frames 0, 0, 3, 3, 19 and one past the end.
    QVERIFY(PlaybackTest::writeAll(folder + "/Screen/frame_indexes.dat",
                                   TavFrameIndexFile::toBytes({0, 0, 3, 3, 19, 40})));
    TavPlaybackScreenTrack track(1.0, folder + "/Screen", false);
    QVERIFY(track.errorText().isEmpty());
    QCOMPARE(track.logicFrameCount(), 6);
    // The index 40 lies past the 20 frames of the video and becomes the last one, 19. The seventh
    // value belongs to logic frame 6, for which the index has no entry, and it stays at the last
    // frame too.
    const QVector<int> expected{0, 0, 3, 3, 19, 19, 19};
    // The frames are announced in the order they will be asked for. Logic frame 6 is not in the
    // list, so it also tests a request the read-ahead was not told about.
    track.startReadAhead({0, 1, 2, 3, 4, 5});
    for (int logic = 0; logic < 7; ++logic) {
        track.setFrame(logic);
        QCOMPARE(track.videoFrameFor(logic), expected[logic]);
        // The picture is the expected video frame's, not a neighbour's.
        const auto quality = [&](int video) {
            return CodecTest::psnr(track.picture(), CodecTest::numberedFrame(QSize(64, 48), video));
        };
        // The video is compressed, so the picture is compared by PSNR and not pixel by pixel.
        // Being above 25 dB shows the right content, and being 3 dB better than the frames next to
        // it shows it is not off by one.
        QVERIFY2(quality(expected[logic]) > 25, qPrintable(QString::number(quality(expected[logic]))));
        QVERIFY(quality(expected[logic]) > quality(expected[logic] + 1) + 3);
        // Frame 0 has no frame before it to compare with.
        if (expected[logic] > 0)
            QVERIFY(quality(expected[logic]) > quality(expected[logic] - 1) + 3);
    }
    track.stopReadAhead();
    // A bad index file gives the 1:1 mapping over the video.
    QVERIFY(PlaybackTest::writeAll(folder + "/Screen/frame_indexes.dat", TavFrameIndexFile::toBytes({})));
    TavPlaybackScreenTrack oneToOne(1.0, folder + "/Screen", false);
    QCOMPARE(oneToOne.logicFrameCount(), 20);
}

void TestPlayback::completionPage_data() {
    QTest::addColumn<int>("theme");
    QTest::newRow("light") << int(TavStyleTheme::Light);
    QTest::newRow("dark") << int(TavStyleTheme::Dark);
}

void TestPlayback::completionPage() {
    QFETCH(int, theme);
    TavStyleTheme::instance()->setTheme(TavStyleTheme::ThemeType(theme));
    // The theme and the screen scale go into the file name, so runs with other settings do not
    // overwrite each other's pictures.
    const QString shot = QString("%1-ratio-%2")
                             .arg(theme ? "dark" : "light")
                             .arg(qApp->primaryScreen()->logicalDotsPerInch() / 96.0);
    Recording recording;
    recording.frames = 60;
    recording.systemAudio = false;
    TavPlaybackTrackManager manager(folderFor("complete", recording), false, nullptr);
    ExportParams params;
    params.format = 1;
    params.outputPath = dir() + "/complete.gif";
    params.manager = &manager;
    params.showAutoExitOption = true;
    QList<bool> told;
    // Collects what the dialog reports, for the comparison after it has closed.
    params.autoExitCallback = [&](bool checked) { told.append(checked); };
    bool result = false;
    // exportWithDialog() does not return until the dialog is done, so everything that looks at or
    // clicks in the dialog has to be queued beforehand. The timer fires once the export lets
    // events through.
    QTimer::singleShot(0, [&] {
        QTRY_VERIFY(QApplication::activeModalWidget());
        auto* dialog = qobject_cast<TavPlaybackExportDialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        QVERIFY(TavTest::waitForExposed(dialog));
        auto* stack = dialog->findChild<QStackedWidget*>("stackedWidget");
        // The page changes only when the last frame has been written, so this wait covers the
        // whole export.
        QTRY_COMPARE(stack->currentWidget()->objectName(), QString("pageComplete"));
        QCOMPARE(dialog->windowTitle(), QString("Export Complete"));
        // A fixed place makes the pictures comparable. The window system may move the window later
        // than the call returns, so the position is waited for before the picture is taken.
        dialog->move(200, 200);
        QTRY_COMPARE(dialog->frameGeometry().topLeft(), QPoint(200, 200));
        dialog->repaint();
        QCoreApplication::processEvents();
        TavTest::saveScreenshot(dialog, "tst_playback", "completion-page-" + shot);
        // The box is ticked before the page is closed; the click on btnComplete is what lets the
        // blocked call return.
        dialog->findChild<QCheckBox*>("cboxAutoExit")->click();
        dialog->findChild<QPushButton*>("btnComplete")->click();
    });
    result = TavPlaybackExportDialog::exportWithDialog(params, nullptr);
    QVERIFY(result);
    // The callback is expected twice, with the box ticked each time, although the box is clicked
    // only once.
    QCOMPARE(told, (QList<bool>{true, true}));
    QVERIFY(QFileInfo(params.outputPath).size() > 0);
    // The theme belongs to an object shared by the whole program, so it is set back for the tests
    // that follow.
    TavStyleTheme::instance()->setTheme(TavStyleTheme::Light);
}

void TestPlayback::completionToast() {
    Recording recording;
    recording.systemAudio = false;
    TavPlaybackTrackManager manager(folderFor("toast", recording), false, nullptr);
    ExportParams params;
    params.format = 2;
    params.outputPath = dir() + "/toast.apng";
    params.manager = &manager;
    params.showAutoExitOption = true;
    params.autoExitChecked = true;
    // Asked to exit at once, the dialog ends by itself and a toast tells that the file is done.
    QVERIFY(TavPlaybackExportDialog::exportWithDialog(params, nullptr));
    TavToastsMessage* toast = nullptr;
    // The toast is a window of its own, and exportWithDialog() returns no pointer to it, so it is
    // searched for among the top-level widgets.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* found = qobject_cast<TavToastsMessage*>(widget))
            toast = found;
    }
    QVERIFY(toast);
    const QList<QLabel*> labels = toast->findChildren<QLabel*>();
    QVERIFY(std::any_of(labels.begin(), labels.end(),
                        [](const QLabel* label) { return label->text() == "Encoding completed."; }));
    // Closed here so that it does not stay on the screen during the next tests.
    toast->close();
}

// The format is also the index into the list of endings used below: 0 is MP4, 1 GIF, 2 APNG and 3
// WEBP. Only the two rows without damage may replace the file that was there.
void TestPlayback::exportLeavesTargetAlone_data() {
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("damage");
    QTest::addColumn<bool>("replaced");
    QTest::newRow("MP4 without sound over an old file") << 0 << "" << true;
    QTest::newRow("GIF over an old file") << 1 << "" << true;
    QTest::newRow("GIF, cancelled") << 1 << "cancel" << false;
    QTest::newRow("GIF, Escape pressed") << 1 << "escape" << false;
    QTest::newRow("MP4, its window closed") << 0 << "close" << false;
    QTest::newRow("WEBP without a screen track") << 3 << "no screen" << false;
    QTest::newRow("MP4 at 0 fps") << 0 << "fps 0" << false;
    QTest::newRow("APNG of a huge area") << 2 << "huge area" << false;
}

void TestPlayback::exportLeavesTargetAlone() {
    QFETCH(int, format);
    QFETCH(QString, damage);
    QFETCH(bool, replaced);
    Recording recording;
    recording.systemAudio = false;
    const QString folder = folderFor("target", recording);
    if (damage == "no screen")
        QFile::remove(folder + "/Screen/screen_record.mp4");
    // 100000 by 100000 pixels at 4 bytes each would be 40 GB for one frame. The export has to fail
    // in an orderly way and leave the old file as it was.
    if (damage == "huge area") {
        TavRecordMeta meta;
        TavRecordMeta::fromBytes(PlaybackTest::readAll(folder + "/TrackManager.meta"), meta);
        meta.recordArea = QRect(0, 0, 100000, 100000);
        PlaybackTest::writeAll(folder + "/TrackManager.meta", meta.toBytes());
    }
    const QString target = dir() + "/target." + QStringList{"mp4", "gif", "apng", "webp"}.at(format);
    // The known text makes it possible to see afterwards whether the target was touched.
    QVERIFY(PlaybackTest::writeAll(target, "the old file"));
    // A temporary folder of this test's own, which other tests running beside it leave alone.
    const QString temp = dir() + "/tmp";
    QDir(temp).removeRecursively();
    QVERIFY(QDir().mkpath(temp));
    // Qt takes its temporary path from this variable on Unix, and child processes inherit it, so
    // what the export leaves behind would show up in this folder.
    qputenv("TMPDIR", temp.toLocal8Bit());
    const QStringList tempBefore = QDir(temp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

    TavMultiTrackRecorder recorder;
    QVERIFY(recorder.loadRecording(folder));
    QSignalSpy errors(&recorder, &TavMultiTrackRecorder::recordingError);
    PlaybackTest::MessageBoxAnswerer boxes;
    const bool dismissed = damage == "cancel" || damage == "escape" || damage == "close";
    if (dismissed) {
        // Posted while the dialog shows, so it is served from inside the frame loop.
        QTimer::singleShot(0, [damage] {
            // The outer timer may fire as soon as events are first handled. Starting a second one
            // from inside it puts the action into a later round, when the dialog is up and frames
            // are being made.
            QTimer::singleShot(0, [damage] {
                QWidget* dialog = QApplication::activeModalWidget();
                if (damage == "cancel")
                    dialog->findChild<QPushButton*>("btnCancel")->click();
                else if (damage == "escape")
                    QTest::keyClick(dialog->windowHandle(), Qt::Key_Escape);
                else
                    dialog->windowHandle()->close(); // as the window manager's close button does
            });
        });
    }
    // Only the call with trim takes a frame rate, as its last argument, so the row for 0 fps has
    // to go through it. The two -1 values leave the recording untrimmed.
    const bool done = damage == "fps 0" ? recorder.exportToVideoWithTrim(target, format, -1, -1, 0, 0)
                                        : recorder.exportToVideo(target, format);
    QCOMPARE(done, replaced);
    QCOMPARE(PlaybackTest::readAll(target) != "the old file", replaced);
    if (replaced) {
        QCOMPARE(CodecTest::probeVideo(target).value("width").toInt(), 64);
        QVERIFY(boxes.texts.isEmpty());
    } else {
        // A failure raises one signal whatever its cause. A message box comes only when something
        // went wrong by itself; when the user ends the export, no box tells them so.
        QCOMPARE(errors.size(), 1);
        QCOMPARE(boxes.texts, dismissed ? QStringList() : QStringList{"Failed to generate video track"});
    }
    if (dismissed)
        QCOMPARE(recorder.lastError(), QString("Failed to start export"));
    // Nothing of the export stays in the temporary folder.
    QCOMPARE(QDir(temp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), tempBefore);
    // The variable holds for the whole process, so it is removed for the tests that come after.
    qunsetenv("TMPDIR");
}

// The first two requests take the recording away from under the export, so the export has to end
// without a file. The last two are turned down and the export goes on to its end.
void TestPlayback::requestsDuringExport_data() {
    QTest::addColumn<QString>("request");
    QTest::addColumn<bool>("exported");
    QTest::newRow("another recording loaded") << "load" << false;
    QTest::newRow("the recorder deleted") << "delete" << false;
    QTest::newRow("a second export") << "export" << true;
    QTest::newRow("a recording started into the loaded folder") << "record" << true;
}

void TestPlayback::requestsDuringExport() {
    QFETCH(QString, request);
    QFETCH(bool, exported);
    Recording recording;
    recording.frames = 200;
    recording.systemAudio = false;
    const QString folder = folderFor("requests", recording);
    const QByteArray screenBefore = PlaybackTest::readAll(folder + "/Screen/screen_record.mp4");
    // Made on the heap because one row deletes it while its own exportToVideo() is still running.
    // After the export only the guarded pointer tells whether it still exists, and the plain
    // pointer is used only in rows that did not delete it.
    auto* recorder = new TavMultiTrackRecorder;
    QPointer<TavMultiTrackRecorder> alive(recorder);
    QVERIFY(recorder->loadRecording(folder));
    TavMultiTrackRecorder::RecordConfig config;
    // The recording would go into the very folder that is being exported. Starting it would
    // overwrite the screen video, which is compared with screenBefore at the end.
    config.outputDir = folder;
    recorder->setRecordConfig(config);
    recorder->setRecordArea(QRect(0, 0, 64, 48));
    PlaybackTest::MessageBoxAnswerer boxes;
    const QString second = dir() + "/requests-second.gif";
    QFile::remove(second);
    // Starts as true, so that a request which was never made fails the checks for a refusal.
    bool answered = true;
    QString answer;
    // Posted while the dialog shows, so it is served from inside the frame loop.
    QTimer::singleShot(0, [&] {
        QTimer::singleShot(0, [&] {
            if (request == "load") {
                answered = recorder->loadRecording(folder);
            } else if (request == "delete") {
                delete recorder;
            } else {
                answered =
                    request == "export" ? recorder->exportToVideo(second, 1) : recorder->startRecording();
                // Taken at once, since the running export may set another error text before the
                // test gets to look.
                answer = recorder->lastError();
            }
        });
    });
    const QString target = dir() + "/requests.gif";
    // A file left from an earlier row would make the check for its existence pass or fail wrongly.
    QFile::remove(target);
    const bool done = recorder->exportToVideo(target, 1);
    QCOMPARE(done, exported);
    QCOMPARE(alive.isNull(), request == "delete");
    QCOMPARE(QFile::exists(target), exported);
    QVERIFY(boxes.texts.isEmpty());
    if (request == "export") {
        QVERIFY(!answered);
        QCOMPARE(answer, QString("An export is already running"));
        QVERIFY(!QFile::exists(second));
    }
    if (request == "record") {
        QVERIFY(!answered);
        QCOMPARE(answer, QString("Failed to start recording: an export is running"));
        QVERIFY(!recorder->isRecording());
        QCOMPARE(PlaybackTest::readAll(folder + "/Screen/screen_record.mp4"), screenBefore);
    }
    if (exported) {
        // The export went on unharmed: every frame, and the shown frame back at the end.
        QImageReader reader(target);
        QCOMPARE(reader.imageCount(), 200);
        QCOMPARE(recorder->playbackManager()->currentFrame(), 0);
        // And a later export runs as any other.
        QVERIFY(recorder->exportToVideo(second, 1));
    }
    // Null after the row that deletes the recorder, and deleting null does nothing.
    delete alive.data();
}

void TestPlayback::dialogDeletedDuringExport_data() {
    QTest::addColumn<QString>("when");
    QTest::newRow("in the frame loop") << "loop";
    QTest::newRow("while the error box shows") << "box";
    QTest::newRow("by the host when the shown frame comes back") << "frame";
}

void TestPlayback::dialogDeletedDuringExport() {
    QFETCH(QString, when);
    Recording recording;
    recording.frames = 200;
    recording.systemAudio = false;
    const QString folder = folderFor("dialog-deleted", recording);
    // Without the screen video the export cannot make its pictures and shows an error box, which
    // this row needs.
    if (when == "box")
        QFile::remove(folder + "/Screen/screen_record.mp4");
    TavPlaybackTrackManager manager(folder, false, nullptr);
    // A frame other than 0 shows that the export puts back the frame seen before it. The call
    // comes before the signal is connected below, or it would delete the parent too early.
    manager.seek(7);
    ExportParams params;
    params.outputPath = dir() + "/dialog-deleted.mp4";
    QVERIFY(PlaybackTest::writeAll(params.outputPath, "the old file"));
    params.manager = &manager;
    const QString temp = dir() + "/tmp-dialog-deleted";
    QDir(temp).removeRecursively();
    QVERIFY(QDir().mkpath(temp));
    qputenv("TMPDIR", temp.toLocal8Bit());
    // The dialog goes with its parent, which something that runs during the export deletes.
    QPointer<QWidget> parent = new QWidget;
    parent->show();
    // When the error box appears is not known in advance, so its presence is looked for every 20
    // ms. Further ticks after the parent is gone delete a null pointer, which has no effect.
    QTimer boxWatch;
    connect(&boxWatch, &QTimer::timeout, [&] {
        if (qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            delete parent.data();
    });
    if (when == "box")
        boxWatch.start(20);
    else if (when == "frame")
        connect(&manager, &TavPlaybackTrackManager::sigFrameChanged, [&] { delete parent.data(); });
    else // posted while the dialog shows, so it is served from inside the frame loop
        QTimer::singleShot(0, [&] { QTimer::singleShot(0, [&] { delete parent.data(); }); });
    // The export counts as failed in all three rows, even in the one where the dialog goes only
    // when the shown frame is being restored.
    QVERIFY(!TavPlaybackExportDialog::exportWithDialog(params, parent));
    qunsetenv("TMPDIR");
    // Shows that the deletion really took place during the call; without it the row would have
    // tested nothing.
    QVERIFY(!parent);
    QCOMPARE(PlaybackTest::readAll(params.outputPath), QByteArray("the old file"));
    QCOMPARE(QDir(temp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    if (when != "box")
        QCOMPARE(manager.currentFrame(), 7);
}

// The press in the first row falls on the first exported frame. In the second the trim starts at
// 400 ms, which is frame 10, so the press at 4 lies before it and the release at 14 inside.
void TestPlayback::secondExportShowsTheSame_data() {
    QTest::addColumn<int>("trimStart");
    QTest::addColumn<int>("trimEnd");
    QTest::addColumn<int>("click");
    QTest::addColumn<int>("release");
    QTest::addColumn<bool>("pressShown");
    QTest::newRow("a click in the first tick") << -1 << -1 << 0 << 12 << true;
    QTest::newRow("a click before a trimmed start") << 400 << 1600 << 4 << 14 << false;
}

void TestPlayback::secondExportShowsTheSame() {
    QFETCH(int, trimStart);
    QFETCH(int, trimEnd);
    QFETCH(int, click);
    QFETCH(int, release);
    QFETCH(bool, pressShown);
    Recording recording;
    recording.frames = 40;
    recording.systemAudio = false;
    recording.mouse = {move(0, 20, 20)};
    // Written before the click is added, so the two recordings differ in the click alone.
    const QString still = folderFor("second-export-still", recording);
    recording.mouse << button(click, "click", 1000 + click * 40)
                    << button(release, "release", 1000 + release * 40);
    const QString pressed = folderFor("second-export", recording);
    // Reads the frames until the reader gives a null image, which ends the file. They are brought
    // to one format so that a comparison looks at colours and not at how each frame was stored.
    const auto frames = [](const QString& path) {
        QImageReader reader(path);
        QList<QImage> images;
        for (QImage image = reader.read(); !image.isNull(); image = reader.read())
            images.append(image.convertToFormat(QImage::Format_RGB32));
        return images;
    };
    // A failed export gives an empty list, which the check on the first export catches. The old
    // file is removed so that its frames cannot be taken for new ones.
    const auto exportOnce = [&](TavMultiTrackRecorder& recorder, const QString& name) {
        const QString path = dir() + "/" + name + ".gif";
        QFile::remove(path);
        return recorder.exportToVideoWithTrim(path, 1, trimStart, trimEnd, 0, 25) ? frames(path)
                                                                                  : QList<QImage>();
    };
    TavMultiTrackRecorder recorder;
    QVERIFY(recorder.loadRecording(pressed));
    const QList<QImage> first = exportOnce(recorder, "second-export-1");
    // The same recorder and the same loaded recording are used again. Anything the first export
    // leaves in the tracks, such as a click already counted as handled, would make the second one
    // differ.
    const QList<QImage> again = exportOnce(recorder, "second-export-2");
    QVERIFY(!first.isEmpty());
    QCOMPARE(again.size(), first.size());
    for (int i = 0; i < first.size(); ++i)
        QVERIFY2(again[i] == first[i], qPrintable(QString("frame %1 differs").arg(i)));
    if (pressShown) {
        // The press shows: without the click the same frames look otherwise.
        QVERIFY(recorder.loadRecording(still));
        QVERIFY(exportOnce(recorder, "second-export-still") != first);
    }
}

void TestPlayback::recorderEntryPoints() {
    TavMultiTrackRecorder recorder;
    QSignalSpy errors(&recorder, &TavMultiTrackRecorder::recordingError);
    // Nothing has been loaded yet, so both ways of exporting have to refuse, each with a signal of
    // its own.
    QVERIFY(!recorder.exportToVideo(dir() + "/none.mp4", 0));
    QVERIFY(!recorder.exportToGif(dir() + "/none.gif", 3));
    QCOMPARE(errors.size(), 2);
    QCOMPARE(recorder.lastError(), QString("No recording loaded for export"));
    QVERIFY(!recorder.playbackManager());

    Recording recording;
    recording.systemAudio = false;
    // A folder without metadata still loads, with the defaults: its area is empty.
    const QString folder = folderFor("entry", recording);
    QFile::remove(folder + "/TrackManager.meta");
    QVERIFY(recorder.loadRecording(folder));
    QVERIFY(recorder.playbackManager()->recordArea().isEmpty());
    // folderFor() writes the recording again, so the metadata removed above is back and the
    // exports below have a real area.
    QVERIFY(recorder.loadRecording(folderFor("entry", recording)));
    // exportToGif writes a GIF whatever its number says; the shown frame is restored once at the end.
    const QString gif = dir() + "/entry.gif";
    QFile::remove(gif);
    recorder.playbackManager()->seek(7);
    // Connected after the seek, so only signals from the export are counted. The exported frames
    // raise none, and the single one comes from putting frame 7 back.
    QSignalSpy shown(recorder.playbackManager(), &TavPlaybackTrackManager::sigFrameChanged);
    QVERIFY(recorder.exportToGif(gif, 3));
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown.first().first().toInt(), 7);
    QCOMPARE(recorder.playbackManager()->currentFrame(), 7);
    QCOMPARE(PlaybackTest::readAll(gif).left(6), QByteArray("GIF89a"));
    // A trim with only its end given exports the whole recording.
    const QString webp = dir() + "/entry.webp";
    // With -1 as the start the trim does not apply, so all 20 frames are expected in the file.
    QVERIFY(recorder.exportToVideoWithTrim(webp, 3, -1, 5000, 0, 25));
    QVERIFY(CodecTest::run("webpinfo", {"-summary", webp}).contains("Number of frames: 20"));
}

void TestPlayback::trimmedAudioFile() {
    const QString input = dir() + "/trim-in.wav";
    QVERIFY(PlaybackTest::writeTone(input, 48000, 2, 3.0, 0.4));
    const QString output = dir() + "/trim-out.mp4";
    QFile::remove(output);
    // On success the function returns the path it was given for the output, and on failure an
    // empty string, as the last check shows for an input that does not exist.
    QCOMPARE(TavMovieUI::createTrimmedAudioFile(input, 500, 1500, output), output);
    const QByteArray probe =
        CodecTest::run("ffprobe", {"-v", "error", "-select_streams", "a:0", "-show_entries",
                                   "stream=duration", "-of", "csv=p=0", output});
    // From 500 to 1500 ms is 1 s. The coded sound is made of blocks of fixed length, so the result
    // may differ by up to a tenth of a second.
    QVERIFY2(qAbs(probe.trimmed().toDouble() - 1.0) < 0.1, probe.constData());
    QCOMPARE(TavMovieUI::createTrimmedAudioFile(dir() + "/missing.wav", 0, 100, dir() + "/trim-none.mp4"),
             QString());
}

// A new file usually asks for 0666, and a umask of 077 leaves 0600 of it. A file that is replaced
// passes on its own mode: 0640 stays 0640, though the umask alone would take the group's right
// away.
void TestPlayback::exportModeFollowsTheUmask_data() {
    QTest::addColumn<int>("format");
    QTest::addColumn<bool>("sound");
    QTest::addColumn<int>("replacedMode"); // -1: a new file
    QTest::addColumn<int>("mode");
    QTest::newRow("MP4 with sound") << 0 << true << -1 << 0600;
    QTest::newRow("MP4 without sound") << 0 << false << -1 << 0600;
    QTest::newRow("GIF") << 1 << false << -1 << 0600;
    QTest::newRow("MP4 with sound over a 0640 file") << 0 << true << 0640 << 0640;
    QTest::newRow("MP4 without sound over a 0640 file") << 0 << false << 0640 << 0640;
}

void TestPlayback::exportModeFollowsTheUmask() {
    QFETCH(int, format);
    QFETCH(bool, sound);
    QFETCH(int, replacedMode);
    QFETCH(int, mode);
    Recording recording;
    recording.systemAudio = sound;
    const QString folder = folderFor(sound ? "mode-sound" : "mode-silent", recording);
    const QString target = dir() + "/mode." + QStringList{"mp4", "gif"}.at(format);
    QFile::remove(target);
    if (replacedMode >= 0) {
        QVERIFY(PlaybackTest::writeAll(target, "the old file"));
        // The mode is set outright because the one given at creation depends on the umask of the
        // shell that started the test. chmod itself is not affected by the umask.
        QCOMPARE(::chmod(QFile::encodeName(target).constData(), mode_t(replacedMode)), 0);
        QCOMPARE(TavTest::fileMode(target), replacedMode);
    }
    // Set after the recording and the old target are written, so that it bears only on what the
    // export creates.
    const TavTest::ScopedUmask mask(077);
    TavMultiTrackRecorder recorder;
    QVERIFY(recorder.loadRecording(folder));
    recorder.playbackManager()->setProperty("trackDataDir", folder);
    PlaybackTest::MessageBoxAnswerer boxes;
    QVERIFY2(recorder.exportToVideo(target, format), qPrintable(recorder.lastError()));
    QVERIFY(PlaybackTest::readAll(target) != "the old file");
    // ffprobe prints one index for each sound stream, so empty output means the file has no sound.
    const QByteArray audio =
        CodecTest::run("ffprobe", {"-v", "error", "-select_streams", "a", "-show_entries", "stream=index",
                                   "-of", "csv=p=0", target});
    QCOMPARE(!audio.trimmed().isEmpty(), sound);
    // Compared as octal text, so that a failure shows modes in the form people read them, such as
    // 600, and not as 384.
    QCOMPARE(QString::number(TavTest::fileMode(target), 8), QString::number(mode, 8));
}

// The macro supplies main() with an application object, which the dialogs and widgets here need.
// Because the class with Q_OBJECT is defined in a source file, the code that moc makes for it has
// to be included at the end.
QTEST_MAIN(TestPlayback)
#include "tst_playback.moc"
