/*
 * Pins the exact bytes and names of a recording's files, and the arithmetic that keeps audio on
 * the clock. The format checks compare a writer's output with literal JSON text or hex, then feed
 * such bytes, whole or damaged, to the matching reader and check what it returns or refuses. The
 * audio checks turn wave format blocks, elapsed times and packet times into headers, formats and
 * frame counts. Everything happens in memory on values built inside each test, so no sound device
 * or disk file is needed and no test depends on another having run.
 */
#include "movie/audio/WasapiCaptureThread.h"
#include "movie/format/TavFrameIndexFile.h"
#include "movie/format/TavKeyLogFile.h"
#include "movie/format/TavMouseTrackFiles.h"
#include "movie/format/TavRecordFolder.h"
#include "movie/format/TavRecordMeta.h"
#include "movie/format/TavWavHeader.h"
#include "platform/audio/TavLoopbackCapture.h"

#include <QBuffer>
#include <QtTest>

#include <chrono>

// Qt Test stores the values of a data column by their meta-type, so the vector types used in
// addColumn and QFETCH have to be known to it.
Q_DECLARE_METATYPE(QVector<qint32>)
Q_DECLARE_METATYPE(QVector<TavKeyRecord>)

namespace {
// The blanks in a literal only group the digits for the reader; what remains is taken as bytes in
// file order. Byte order is therefore the caller's business: 3 is written 00000003 in the frame
// index, whose numbers are big-endian, but 03000000 in the key log and the WAV header, which are
// little-endian.
QByteArray hex(const char* text) {
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}
/// 16-bit stereo at 44.1 kHz: 4 bytes a frame.
TavWavHeader pcm16Stereo() {
    // The dependent fields are filled in by hand and have to agree: 2 channels of 16 bits make a
    // blockAlign of 4, and 44100 frames of 4 bytes make 176400 bytes a second. Change one and the
    // others must follow, as must the hex literals that contain them. The data size is left to the
    // caller.
    TavWavHeader header;
    header.formatTag = TavWavHeader::kPcm;
    header.channels = 2;
    header.samplesPerSecond = 44100;
    header.averageBytesPerSecond = 176400;
    header.blockAlign = 4;
    header.bitsPerSample = 16;
    return header;
}
} // namespace

// A slot whose name ends in _data fills the table for the slot of the same name without it, which
// Qt Test then runs once for each row. Renaming one of a pair breaks that link, and the QFETCH
// calls then find no data. The class has no fields, so nothing carries over from row to row.
class TestMovieFormat : public QObject {
    Q_OBJECT
private slots:
    void metaBytes();
    void totalFrames_data();
    void totalFrames();
    void metaReading_data();
    void metaReading();
    void frameIndexBytes_data();
    void frameIndexBytes();
    void frameIndexReading_data();
    void frameIndexReading();
    void keyLogBytes_data();
    void keyLogBytes();
    void keyLogReading();
    void mouseFiles();
    void mouseFilesReadBack();
    void wavHeader();
    void wavHeaderPastTheRiffLimit_data();
    void wavHeaderPastTheRiffLimit();
    void waveFormatTags_data();
    void waveFormatTags();
    void waveFormatsKeepTheirKind_data();
    void waveFormatsKeepTheirKind();
    void segmentNames_data();
    void segmentNames();
    void silenceKeepsPace_data();
    void silenceKeepsPace();
    void firstPacketAtItsTime_data();
    void firstPacketAtItsTime();
};

// Compares the whole text, so indentation, key order and the final newline all count. Keys are
// sorted by name at both levels, whatever order the fields are set in, and a whole ratio is
// written as 1, not 1.0. The version is written although the test never sets it. The two frame
// counts, 240 and 244, are written as given; neither is derived from the other here.
void TestMovieFormat::metaBytes() {
    TavRecordMeta meta;
    meta.recordArea = QRect(10, 20, 802, 602);
    meta.fps = 24;
    meta.totalFrames = 240;
    meta.actualRecordedFrames = 244;
    meta.duration = 10000;
    meta.timestamp = "2026-12-17T23:45:07";
    meta.pixelRatio = 1.5;
    meta.devicePixelRatio = 1;
    meta.screenTrack = true;
    meta.mouseTrack = true;
    meta.keyboardTrack = false;
    meta.systemAudio = true;
    meta.microphoneAudio = false;
    const QByteArray expected = "{\n"
                                "    \"actualRecordedFrames\": 244,\n"
                                "    \"devicePixelRatio\": 1,\n"
                                "    \"duration\": 10000,\n"
                                "    \"fps\": 24,\n"
                                "    \"pixelRatio\": 1.5,\n"
                                "    \"recordArea\": {\n"
                                "        \"height\": 602,\n"
                                "        \"width\": 802,\n"
                                "        \"x\": 10,\n"
                                "        \"y\": 20\n"
                                "    },\n"
                                "    \"timestamp\": \"2026-12-17T23:45:07\",\n"
                                "    \"totalFrames\": 240,\n"
                                "    \"tracks\": {\n"
                                "        \"keyboardTrack\": false,\n"
                                "        \"microphoneAudio\": false,\n"
                                "        \"mouseTrack\": true,\n"
                                "        \"screenTrack\": true,\n"
                                "        \"systemAudio\": true\n"
                                "    },\n"
                                "    \"version\": \"1.0\"\n"
                                "}\n";
    QCOMPARE(meta.toBytes(), expected);
}

// With a positive duration the total is duration * fps / 1000, rounded down, and the ticks play no
// part: 10000 * 24 / 1000 is 240 although 244 ticks were counted. In the second row 1999 * 25 /
// 1000 is 49.975, which gives 49. A duration of zero or less falls back to the tick count.
void TestMovieFormat::totalFrames_data() {
    QTest::addColumn<qint64>("duration");
    QTest::addColumn<int>("fps");
    QTest::addColumn<int>("ticks");
    QTest::addColumn<int>("total");
    QTest::newRow("10 s at 24 fps") << qint64(10000) << 24 << 244 << 240;
    QTest::newRow("1999 ms at 25 fps truncates") << qint64(1999) << 25 << 50 << 49;
    QTest::newRow("stopped at once: the ticks") << qint64(0) << 25 << 0 << 0;
    QTest::newRow("a negative duration: the ticks") << qint64(-3) << 25 << 7 << 7;
    // A day is 86400000 ms, and times 60 that is 5184000000, more than 32 bits hold. The product
    // has to be formed in 64 bits before the division by 1000 brings it back to 5184000.
    QTest::newRow("long recording does not overflow") << qint64(3600LL * 24 * 1000) << 60 << 0 << 5184000;
}

void TestMovieFormat::totalFrames() {
    QFETCH(qint64, duration);
    QFETCH(int, fps);
    QFETCH(int, ticks);
    QFETCH(int, total);
    QCOMPARE(TavRecordMeta::totalFramesFor(duration, fps, ticks), total);
}

// Rows leave out or spoil some keys to show the defaults: 25 frames a second, duration 0, screen
// track on, keyboard track off. Only input that is no JSON object makes the reading fail; a bad
// value inside an object does not.
void TestMovieFormat::metaReading_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("fps");
    QTest::addColumn<qint64>("duration");
    QTest::addColumn<bool>("screen");
    QTest::addColumn<bool>("keyboard");
    QTest::newRow("written by the recorder")
        << QByteArray(
               R"({"fps": 60, "duration": 1234, "tracks": {"screenTrack": false, "keyboardTrack": true}})")
        << true << 60 << qint64(1234) << false << true;
    // The duration is taken from recordingDuration when there is no duration key, so recordings
    // that carry only that name still open with their length.
    QTest::newRow("older duration key")
        << QByteArray(R"({"recordingDuration": 900})") << true << 25 << qint64(900) << true << false;
    // A value of the wrong type is ignored, not converted. The 0 given for screenTrack does not
    // switch it off, and the "yes" for keyboardTrack does not switch it on.
    QTest::newRow("wrong types take defaults")
        << QByteArray(R"({"fps": "x", "tracks": {"screenTrack": 0, "keyboardTrack": "yes"}})") << true << 25
        << qint64(0) << true << false;
    // This is valid JSON, but its top level is an array. The columns after the false are only
    // fillers, since the test stops before comparing them.
    QTest::newRow("not an object") << QByteArray("[1, 2]") << false << 25 << qint64(0) << true << false;
    QTest::newRow("not JSON") << QByteArray("\x01\x02garbage") << false << 25 << qint64(0) << true << false;
}

void TestMovieFormat::metaReading() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, ok);
    TavRecordMeta meta;
    QCOMPARE(TavRecordMeta::fromBytes(bytes, meta), ok);
    if (!ok)
        return;
    QTEST(meta.fps, "fps");
    QTEST(meta.duration, "duration");
    QTEST(meta.screenTrack, "screen");
    QTEST(meta.keyboardTrack, "keyboard");
    // No row names the mouse track, so this checks its default for every input that is accepted.
    QCOMPARE(meta.mouseTrack, true);
}

// The file is a run of big-endian 32-bit numbers: the version, the number of entries, then one
// signed entry for each frame. An entry names the captured picture that the frame shows, so a
// still screen repeats 0. Frames before the first capture hold -1, stored as ffffffff.
void TestMovieFormat::frameIndexBytes_data() {
    QTest::addColumn<QVector<qint32>>("entries");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("no frames") << QVector<qint32>{} << hex("00000001 00000000");
    QTest::newRow("still screen") << QVector<qint32>{0, 0, 0}
                                  << hex("00000001 00000003 00000000 00000000 00000000");
    QTest::newRow("first capture at frame 2")
        << QVector<qint32>{-1, -1, 0, 1} << hex("00000001 00000004 ffffffff ffffffff 00000000 00000001");
}

void TestMovieFormat::frameIndexBytes() {
    QFETCH(QVector<qint32>, entries);
    QFETCH(QByteArray, bytes);
    QCOMPARE(TavFrameIndexFile::toBytes(entries), bytes);
    // Checks the table's own literals: 8 bytes of header and 4 for each entry, so 8 for no frames
    // and 24 for four.
    QCOMPARE(bytes.size(), 8 + 4 * entries.size());
}

void TestMovieFormat::frameIndexReading_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("result");
    QTest::addColumn<QVector<qint32>>("entries");
    QTest::newRow("two entries") << hex("00000001 00000002 ffffffff 00000000")
                                 << int(TavFrameIndexFile::ReadResult::Ok) << QVector<qint32>{-1, 0};
    // The header promises three entries and the file ends after one. The reading still succeeds
    // and fills the other two with 0, so a cut file is not reported as an error.
    QTest::newRow("short file reads zeros")
        << hex("00000001 00000003 00000005") << int(TavFrameIndexFile::ReadResult::Ok)
        << QVector<qint32>{5, 0, 0};
    QTest::newRow("version 2") << hex("00000002 00000001 00000000")
                               << int(TavFrameIndexFile::ReadResult::UnsupportedVersion) << QVector<qint32>{};
    QTest::newRow("no entries") << hex("00000001 00000000")
                                << int(TavFrameIndexFile::ReadResult::InvalidCount) << QVector<qint32>{};
    // The count is 67108865. As missing entries are read as zeros, a file of 8 bytes could
    // otherwise ask for a list of any size; the count has to be refused before room is made for
    // it.
    QTest::newRow("one past the longest recording")
        << hex("00000001 04000001") << int(TavFrameIndexFile::ReadResult::InvalidCount) << QVector<qint32>{};
    QTest::newRow("absurd count") << hex("00000001 7fffffff")
                                  << int(TavFrameIndexFile::ReadResult::InvalidCount) << QVector<qint32>{};
}

void TestMovieFormat::frameIndexReading() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, result);
    QVector<qint32> entries;
    QCOMPARE(int(TavFrameIndexFile::fromBytes(bytes, entries)), result);
    // The entries are compared only after a successful reading. What the list holds after a
    // refusal is not pinned by this test.
    if (result == int(TavFrameIndexFile::ReadResult::Ok))
        QTEST(entries, "entries");

    // Padding does not depend on the row. An empty list is filled with -1, as nothing was captured
    // yet; a list with entries repeats its last one, so {0, 3} padded to 5 becomes {0, 3, 3, 3, 3}
    // and the last picture stays on.
    QVector<qint32> padded;
    TavFrameIndexFile::padTo(padded, 2);
    QCOMPARE(padded, (QVector<qint32>{-1, -1}));
    padded = {0, 3};
    TavFrameIndexFile::padTo(padded, 5);
    QCOMPARE(padded, (QVector<qint32>{0, 3, 3, 3, 3}));
}

// A header of 32 bytes is followed by 12 bytes for each record: key, state and frame,
// little-endian. The header tells both the number of records and the size of their data, so four
// records go with 30000000, which is 48. Frame 300 is 12c in hex and is stored as 2c010000.
void TestMovieFormat::keyLogBytes_data() {
    QTest::addColumn<QVector<TavKeyRecord>>("records");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("nothing typed")
        << QVector<TavKeyRecord>{}
        << hex("5441564b 00000000 1e000000 00000000 0000000000000000 20030000 58020000");
    QTest::newRow("typing ab") << QVector<TavKeyRecord>{{Qt::Key_A, 1, 3},
                                                        {Qt::Key_A, 0, 4},
                                                        {Qt::Key_B, 1, 10},
                                                        {Qt::Key_B, 0, 300}}
                               << hex("5441564b 04000000 1e000000 00000000 3000000000000000 20030000 58020000"
                                      "41000000 01000000 03000000"
                                      "41000000 00000000 04000000"
                                      "42000000 01000000 0a000000"
                                      "42000000 00000000 2c010000");
    // Key 0 marks a change of the capture itself, with state 0 for off and 1 for on. These markers
    // are stored like key presses and count as records: two of them make 24 bytes.
    QTest::newRow("capture switched off and on")
        << QVector<TavKeyRecord>{{0, 0, 7}, {0, 1, 9}}
        << hex("5441564b 02000000 1e000000 00000000 1800000000000000 20030000 58020000"
               "00000000 00000000 07000000"
               "00000000 01000000 09000000");
}

void TestMovieFormat::keyLogBytes() {
    QFETCH(QVector<TavKeyRecord>, records);
    QFETCH(QByteArray, bytes);
    // Both sides are turned into spaced hex so that a mismatch prints as readable bytes.
    QCOMPARE(TavKeyLogFile::toBytes(records, QSize(800, 600)).toHex(' '), bytes.toHex(' '));
    TavKeyLogFile::Header header;
    QVector<TavKeyRecord> back;
    QCOMPARE(TavKeyLogFile::fromBytes(bytes, header, back), TavKeyLogFile::ReadResult::Ok);
    QCOMPARE(back, records);
    // The writer is given no frame rate, so the 30 comes from the format code and not from the
    // test's input.
    QCOMPARE(header.frameRate, 30);
    QCOMPARE(header.area, QSize(800, 600));
}

// One record makes a file of 32 + 12 = 44 bytes. Cut to 40, the header is whole but the record is
// not, which is a size mismatch; cut to 20, even the header is incomplete, which is reported as
// too short.
void TestMovieFormat::keyLogReading() {
    const QByteArray bytes = TavKeyLogFile::toBytes({{Qt::Key_A, 1, 3}}, QSize(2, 2));
    TavKeyLogFile::Header header;
    QVector<TavKeyRecord> records;
    QCOMPARE(TavKeyLogFile::fromBytes(bytes.left(40), header, records),
             TavKeyLogFile::ReadResult::SizeMismatch);
    QCOMPARE(TavKeyLogFile::fromBytes(bytes.left(20), header, records), TavKeyLogFile::ReadResult::TooShort);
    QByteArray negative = bytes;
    // Byte 7 is the highest byte of the little-endian record count. Setting its top bit turns 1
    // into 80000001 in hex, negative as a signed number, and the reader must refuse it before
    // using it as a length.
    negative[7] = char(0x80);
    QCOMPARE(TavKeyLogFile::fromBytes(negative, header, records), TavKeyLogFile::ReadResult::SizeMismatch);
    // None of the three refused readings may leave records behind.
    QVERIFY(records.isEmpty());
}

// One list of events feeds two files. The moves take "move" and "hide", the clicks take "click",
// "wheel" and "release", and each keeps the order of the list. The moves have no button key, and a
// delta is written only for the wheel. Positions outside the recorded area, such as -7 and 900,
// are written unclamped.
void TestMovieFormat::mouseFiles() {
    const QList<TavMouseEventRecord> events{
        {0, 5, 6, "move", "", "cursor_a", 0, 12},
        {2, 5, 6, "click", "left", "cursor_a", 0, 40},
        {3, 5, 6, "wheel", "", "", -120, 55},
        {4, -1, -1, "hide", "", "", 0, 90},
        {4, -7, 900, "release", "left", "cursor_a", 0, 91},
    };
    QCOMPARE(TavMouseTrackFiles::movesToBytes(events), QByteArray("[\n"
                                                                  "    {\n"
                                                                  "        \"action\": \"move\",\n"
                                                                  "        \"cursor\": \"cursor_a\",\n"
                                                                  "        \"frame\": 0,\n"
                                                                  "        \"timestamp\": 12,\n"
                                                                  "        \"x\": 5,\n"
                                                                  "        \"y\": 6\n"
                                                                  "    },\n"
                                                                  "    {\n"
                                                                  "        \"action\": \"hide\",\n"
                                                                  "        \"cursor\": \"\",\n"
                                                                  "        \"frame\": 4,\n"
                                                                  "        \"timestamp\": 90,\n"
                                                                  "        \"x\": -1,\n"
                                                                  "        \"y\": -1\n"
                                                                  "    }\n"
                                                                  "]\n"));
    const QByteArray clicks = TavMouseTrackFiles::clicksToBytes(events);
    QCOMPARE(clicks, QByteArray("[\n"
                                "    {\n"
                                "        \"action\": \"click\",\n"
                                "        \"button\": \"left\",\n"
                                "        \"cursor\": \"cursor_a\",\n"
                                "        \"frame\": 2,\n"
                                "        \"timestamp\": 40,\n"
                                "        \"x\": 5,\n"
                                "        \"y\": 6\n"
                                "    },\n"
                                "    {\n"
                                "        \"action\": \"wheel\",\n"
                                "        \"button\": \"\",\n"
                                "        \"cursor\": \"\",\n"
                                "        \"delta\": -120,\n"
                                "        \"frame\": 3,\n"
                                "        \"timestamp\": 55,\n"
                                "        \"x\": 5,\n"
                                "        \"y\": 6\n"
                                "    },\n"
                                "    {\n"
                                "        \"action\": \"release\",\n"
                                "        \"button\": \"left\",\n"
                                "        \"cursor\": \"cursor_a\",\n"
                                "        \"frame\": 4,\n"
                                "        \"timestamp\": 91,\n"
                                "        \"x\": -7,\n"
                                "        \"y\": 900\n"
                                "    }\n"
                                "]\n"));
    // The total_types value is the length of the cursor list and is not passed in. Each entry
    // keeps its own hotspot and pixel ratio.
    QCOMPARE(TavMouseTrackFiles::cursorsToBytes(
                 {{"a", "a.png", QPoint(3, 4), 1.5}, {"b", "b.png", QPoint(), 1.0}}),
             QByteArray("{\n"
                        "    \"cursors\": [\n"
                        "        {\n"
                        "            \"device_pixel_ratio\": 1.5,\n"
                        "            \"hotspot_x\": 3,\n"
                        "            \"hotspot_y\": 4,\n"
                        "            \"id\": \"a\",\n"
                        "            \"image\": \"a.png\"\n"
                        "        },\n"
                        "        {\n"
                        "            \"device_pixel_ratio\": 1,\n"
                        "            \"hotspot_x\": 0,\n"
                        "            \"hotspot_y\": 0,\n"
                        "            \"id\": \"b\",\n"
                        "            \"image\": \"b.png\"\n"
                        "        }\n"
                        "    ],\n"
                        "    \"total_types\": 2\n"
                        "}\n"));
    // No events still make a valid JSON array, so the reader needs no special case for an empty
    // file.
    QCOMPARE(TavMouseTrackFiles::movesToBytes({}), QByteArray("[\n]\n"));
}

// Only values that the files carry can come back equal. The moves here have no button and no
// delta, and the click has a delta of 0, because those would be lost on writing.
void TestMovieFormat::mouseFilesReadBack() {
    const QList<TavMouseEventRecord> moves{{1, 2, 3, "move", "", "c", 0, 4},
                                           {5, -1, -1, "hide", "", "", 0, 6}};
    const QList<TavMouseEventRecord> clicks{{1, 2, 3, "click", "right", "c", 0, 7},
                                            {2, 2, 3, "wheel", "", "", 120, 8}};
    QList<TavMouseEventRecord> back;
    QVERIFY(TavMouseTrackFiles::movesFromBytes(TavMouseTrackFiles::movesToBytes(moves), back));
    QCOMPARE(back, moves);
    // The list still holds the moves from the reading before. The comparison that follows passes
    // only if the reader replaces the contents and does not append.
    QVERIFY(TavMouseTrackFiles::clicksFromBytes(TavMouseTrackFiles::clicksToBytes(clicks), back));
    QCOMPARE(back, clicks);
    QVERIFY(!TavMouseTrackFiles::movesFromBytes("{}", back));
    // Missing keys do not make the reading fail: an entry with only a frame number is taken as a
    // "move".
    QVERIFY(TavMouseTrackFiles::movesFromBytes(R"([{"frame": 3}])", back));
    QCOMPARE(back.first().action, QString("move"));
    QList<TavCursorEntry> cursors;
    QVERIFY(TavMouseTrackFiles::cursorsFromBytes(
        TavMouseTrackFiles::cursorsToBytes({{"a", "a.png", {1, 2}, 2.0}}), cursors));
    QCOMPARE(cursors.size(), 1);
    QCOMPARE(cursors.first().hotspot, QPoint(1, 2));
    QCOMPARE(cursors.first().devicePixelRatio, 2.0);
    // The cursor file has an object at its top and the event files have an array, so each reader
    // refuses the other's shape.
    QVERIFY(!TavMouseTrackFiles::cursorsFromBytes("[]", cursors));
}

// A plain header is 44 bytes. Its first size field counts everything after itself, 36 bytes of
// header and the data, so it reads 36 when empty and 1036, or 0c040000, once 1000 bytes are
// patched in.
void TestMovieFormat::wavHeader() {
    TavWavHeader header = pcm16Stereo();
    header.dataBytes = 0;
    const QByteArray bytes = header.toBytes();
    QCOMPARE(bytes.toHex(' '),
             hex("52494646 24000000 57415645 666d7420 10000000 0100 0200 44ac0000 10b10200 0400 1000"
                 "64617461 00000000")
                 .toHex(' '));
    QBuffer file;
    file.setData(bytes + QByteArray(1000, '\0'));
    QVERIFY(file.open(QIODevice::ReadWrite));
    // Stands at the end of the sound, where a writer would be. The patch has to go back to the
    // header and then return here, or the next samples would be written over the start of the
    // file.
    file.seek(1044);
    QVERIFY(TavWavHeader::patch(file, header, 1000));
    QCOMPARE(file.pos(), 1044);
    TavWavHeader back;
    QVERIFY(TavWavHeader::fromBytes(file.data(), back));
    QCOMPARE(back.dataBytes, qint64(1000));
    QCOMPARE(file.data().mid(4, 4), hex("0c040000"));
    // 1000 bytes at 176400 a second last 5.67 ms, and the fraction is dropped.
    QCOMPARE(back.durationMs(), 5);
    // One byte less than the header's 44 is already too little.
    QVERIFY(!TavWavHeader::fromBytes(bytes.left(43), back));
    QVERIFY(!TavWavHeader::fromBytes(QByteArray("RIFX") + bytes.mid(4), back));
}

void TestMovieFormat::wavHeaderPastTheRiffLimit_data() {
    QTest::addColumn<qint64>("dataBytes");
    QTest::addColumn<QByteArray>("bytes");
    const char* format = "666d7420 10000000 0100 0200 44ac0000 10b10200 0400 1000";
    // 0xFFFFFFD8 and the 36 header bytes give 0xFFFFFFFC, which still fits in 32 bits. One more
    // frame of 4 bytes gives exactly 0x100000000, which does not, so the next row has to change to
    // the RF64 form.
    QTest::newRow("the most whole frames that RIFF sizes tell")
        << qint64(0xFFFFFFD8) << hex("52494646 fcffffff 57415645") + hex(format) + hex("64617461 d8ffffff");
    // In the RF64 form both 32-bit sizes are ffffffff and the real ones stand in the ds64 chunk as
    // 64-bit numbers: the file size, the data size and the number of frames. The header is now 80
    // bytes, so the file size is data + 72, here 0x100000024, and the frames are 0xFFFFFFDC / 4 =
    // 0x3FFFFFF7.
    QTest::newRow("one frame more") << qint64(0xFFFFFFDC)
                                    << hex("52463634 ffffffff 57415645 64733634 1c000000 2400000001000000 "
                                           "dcffffff00000000 f7ffff3f00000000"
                                           "00000000") +
                                           hex(format) + hex("64617461 ffffffff");
    // The 5 is widened before the shift, as 5 << 30 does not fit in an int.
    QTest::newRow("five GiB") << (qint64(5) << 30)
                              << hex("52463634 ffffffff 57415645 64733634 1c000000 4800004001000000 "
                                     "0000004001000000 0000005000000000"
                                     "00000000") +
                                     hex(format) + hex("64617461 ffffffff");
}

void TestMovieFormat::wavHeaderPastTheRiffLimit() {
    QFETCH(qint64, dataBytes);
    QFETCH(QByteArray, bytes);
    TavWavHeader header = pcm16Stereo();
    header.dataBytes = dataBytes;
    QCOMPARE(header.toBytes().toHex(' '), bytes.toHex(' '));
    TavWavHeader back;
    QVERIFY(TavWavHeader::fromBytes(bytes, back));
    QCOMPARE(back.dataBytes, dataBytes);
    QCOMPARE(back.toBytes(), bytes);

    // A header written small and patched with the final size in place: its sizes never wrap. The
    // RIFF form tells the most whole frames that fit; the RF64 form tells all.
    header.dataBytes = 0;
    QBuffer file;
    file.setData(header.toBytes());
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(TavWavHeader::patch(file, header, dataBytes));
    QVERIFY(TavWavHeader::fromBytes(file.data(), back));
    // A patch cannot lengthen the header, since sound already follows it. Five GiB patched into
    // the 44-byte form therefore read back as 0xFFFFFFD8, while the first row comes back
    // unchanged.
    QCOMPARE(back.dataBytes, qMin(dataBytes, qint64(0xFFFFFFD8)));
    header.dataBytes = dataBytes;
    const QByteArray wide = header.toBytes();
    header.dataBytes = 0;
    // Asks for the long form although the size is still 0, so that the header has room for the
    // 64-bit sizes from the start. In the first row the expected header is plain RIFF and the flag
    // stays false.
    header.rf64 = wide.startsWith("RF64");
    // QBuffer does not take new data while it is open, so it has to be closed first.
    file.close();
    file.setData(header.toBytes());
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(TavWavHeader::patch(file, header, dataBytes));
    QCOMPARE(file.data(), wide);
}

// An extensible format has the tag 0xFFFE and names its real kind in the sub-format. For the file
// header that kind becomes the plain tag, 3 for float and 1 for PCM.
void TestMovieFormat::waveFormatTags_data() {
    QTest::addColumn<QByteArray>("waveFormat");
    QTest::addColumn<int>("tag");
    QTest::addColumn<int>("bits");
    // tag, channels, rate, bytes/s, align, bits, extra size [, valid bits, mask, sub-format GUID]
    QTest::newRow("plain float") << hex("0300 0200 80bb0000 00dc0500 0800 2000 0000") << 3 << 32;
    QTest::newRow("extensible float is written as float")
        << hex("feff 0200 80bb0000 00dc0500 0800 2000 1600 2000 03000000 03000000 0000 1000 800000aa00389b71")
        << 3 << 32;
    QTest::newRow("extensible PCM is written as PCM")
        << hex("feff 0200 80bb0000 00ee0200 0400 1000 1600 1000 03000000 01000000 0000 1000 800000aa00389b71")
        << 1 << 16;
    // The extra size is 0, so there is no sub-format to read, and the tag is kept as it came.
    QTest::newRow("extensible with too little extra stays")
        << hex("feff 0200 80bb0000 00ee0200 0400 1000 0000") << 0xFFFE << 16;
}

void TestMovieFormat::waveFormatTags() {
    QFETCH(QByteArray, waveFormat);
    const TavWavHeader header = WasapiCaptureThread::headerFor(waveFormat);
    QTEST(int(header.formatTag), "tag");
    QTEST(int(header.bitsPerSample), "bits");
    QCOMPARE(header.samplesPerSecond, 48000u);
    // The 14 bytes from the channels to the bits per sample have to be copied unchanged; only the
    // tag before them may differ. The offset of 10 skips the chunk's name and size, 8 bytes, and
    // the 2 bytes of the tag.
    QCOMPARE(header.toBytes().mid(TavWavHeader::kFormatOffset + 10, 14), waveFormat.mid(2, 14));
}

// Unlike the header for a file, this conversion keeps the extensible tag next to the sub-format,
// the valid bits and the channel mask. A plain format has none of these, and they read as 0.
void TestMovieFormat::waveFormatsKeepTheirKind_data() {
    QTest::addColumn<QByteArray>("waveFormat");
    QTest::addColumn<int>("tag");
    QTest::addColumn<int>("subFormat");
    QTest::addColumn<int>("validBits");
    QTest::addColumn<uint>("channelMask");
    QTest::addColumn<bool>("sameBytes");
    QTest::newRow("plain float") << hex("0300 0200 80bb0000 00dc0500 0800 2000 0000") << 3 << 0 << 0 << 0u
                                 << true;
    QTest::newRow("extensible float, front left and right")
        << hex("feff 0200 80bb0000 00dc0500 0800 2000 1600 2000 03000000 03000000 0000 1000 800000aa00389b71")
        << 0xFFFE << 3 << 32 << 3u << true;
    // The container has 32 bits and only 24 of them are valid. Both numbers have to survive, or
    // the samples would be taken for full 32-bit ones.
    QTest::newRow("extensible PCM, 24 bits in 32")
        << hex("feff 0200 80bb0000 00dc0500 0800 2000 1600 1800 03000000 01000000 0000 1000 800000aa00389b71")
        << 0xFFFE << 1 << 24 << 3u << true;
    // Such a format cannot be asked for again, but its sound is not mistaken for integer samples.
    QTest::newRow("extensible of another kind")
        << hex("feff 0200 80bb0000 00dc0500 0800 2000 1600 2000 03000000 92000000 0000 1000 800000aa00389b71")
        << 0xFFFE << 0 << 32 << 3u << false;
}

void TestMovieFormat::waveFormatsKeepTheirKind() {
    QFETCH(QByteArray, waveFormat);
    const TavAudioFormat format = WasapiCaptureThread::formatFrom(waveFormat);
    QTEST(int(format.formatTag), "tag");
    QTEST(int(format.subFormat), "subFormat");
    QTEST(int(format.validBitsPerSample), "validBits");
    QTEST(uint(format.channelMask), "channelMask");
    QCOMPARE(format.samplesPerSecond, 48000u);
    QCOMPARE(int(format.channels), 2);
    QCOMPARE(int(format.bitsPerSample), 32);
    // Turns the format back into bytes. The result equals the input for the kinds that are
    // understood; a sub-format reduced to 0 can no longer be written as it was, so that row
    // expects a difference.
    QTEST(WasapiCaptureThread::waveFormatBytes(format) == waveFormat, "sameBytes");
}

// The part number goes before the .wav at the end of the path. A search for the first ".wav" would
// break the second row, where a folder has it too. A path without the suffix gets one.
void TestMovieFormat::segmentNames_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("segment");
    QTest::newRow("first segment") << "rec/Voice/microphone_20261217_234507.wav" << 0
                                   << "rec/Voice/microphone_20261217_234507_part0.wav";
    QTest::newRow("a folder named .wav is left alone")
        << "/tmp/a.wav/Voice/system_audio_20261217_234507.wav" << 12
        << "/tmp/a.wav/Voice/system_audio_20261217_234507_part12.wav";
    QTest::newRow("no suffix") << "rec/sound" << 1 << "rec/sound_part1.wav";
}

void TestMovieFormat::segmentNames() {
    QFETCH(QString, path);
    QFETCH(int, number);
    QTEST(TavRecordFolder::segmentFile(path, number), "segment");
    QCOMPARE(TavRecordFolder::audioFile("rec/Voice", TavRecordFolder::kMicrophonePrefix,
                                        QDateTime(QDate(2026, 12, 17), QTime(23, 45, 7))),
             QString("rec/Voice/microphone_20261217_234507.wav"));
}

// At 48000 frames a second each millisecond is worth 48 frames, and the silence due is that total
// less what is written: 1000 ms make 48000, less 4800 leaves 43200. With 20000 written after 100
// ms the difference is negative, and the answer is 0.
void TestMovieFormat::silenceKeepsPace_data() {
    QTest::addColumn<qint64>("elapsedMs");
    QTest::addColumn<qint64>("written");
    QTest::addColumn<qint64>("due");
    QTest::newRow("nothing at 0 ms") << qint64(0) << qint64(0) << qint64(0);
    QTest::newRow("no packets for 200 ms: 200 ms of silence") << qint64(200) << qint64(0) << qint64(9600);
    QTest::newRow("no packets for the last 900 ms of 1 s") << qint64(1000) << qint64(4800) << qint64(43200);
    QTest::newRow("ahead of the clock: nothing") << qint64(100) << qint64(20000) << qint64(0);
}

void TestMovieFormat::silenceKeepsPace() {
    QFETCH(qint64, elapsedMs);
    QFETCH(qint64, written);
    QTEST(WasapiCaptureThread::silenceFramesDue(elapsedMs, 48000, written), "due");
}

void TestMovieFormat::firstPacketAtItsTime_data() {
    QTest::addColumn<int>("capturedAfterUs");
    QTest::addColumn<int>("frames");
    QTest::addColumn<qint64>("at");
    // The frames of a packet end where it was captured: its first frame lies frames / rate before.
    QTest::newRow("captured 30 ms after the start: 20 ms of silence before 10 ms of sound")
        << 30000 << 480 << qint64(960);
    // A negative position is a valid answer and is not raised to 0; it tells how many of the
    // packet's frames lie before the start. After 2 ms, 96 frames have passed, and 96 - 480 =
    // -384.
    QTest::newRow("captured as the start came: its 10 ms come before it") << 0 << 480 << qint64(-480);
    QTest::newRow("captured 2 ms after the start: 8 ms of it before") << 2000 << 480 << qint64(-384);
    // 60000000 microseconds times 48000 is far beyond 32 bits, so the conversion has to be done in
    // a wider type. The result is 2880000 - 480.
    QTest::newRow("a minute in") << 60 * 1000000 << 480 << qint64(60) * 48000 - 480;
}

void TestMovieFormat::firstPacketAtItsTime() {
    QFETCH(int, capturedAfterUs);
    QFETCH(int, frames);
    // Only the distance between the two times counts, so any origin will do and the test never has
    // to wait.
    const auto origin = std::chrono::steady_clock::now();
    QTEST(WasapiCaptureThread::framesFromOrigin(origin, origin + std::chrono::microseconds(capturedAfterUs),
                                                quint32(frames), 48000),
          "at");
}

// Starts a QCoreApplication, without the GUI, so the tests run where there is no display.
QTEST_GUILESS_MAIN(TestMovieFormat)
#include "tst_movie_format.moc"
