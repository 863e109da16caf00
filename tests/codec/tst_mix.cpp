/*
 * Mixes synthetic sounds into a short video with MixAudioVideoTracks and measures the result from
 * outside, with ffprobe for streams and durations and sox for levels. initTestCase encodes the
 * silent video that most tests share, so outputs must go to other paths. Sounds are sine tones at
 * separate frequencies, so the level of one track can be read from the mix by filtering its band.
 * The level checks decode the mixed audio to a WAV file first. The last tests check trimming
 * positions and that a failed mix leaves an existing output as it was.
 */
#include "CodecTestSupport.h"
#include "platform/codec/MixAudioVideoTracks.h"
#include "platform/codec/h264Decoder.h"
#include "platform/codec/h264Encoder.h"
#include "tests/support/TavTestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QtTest>
#include <cmath>

using namespace CodecTest;

namespace {

/// A band of frequencies and the level, in dB of full scale, that its RMS should have.
struct Band {
    int low;
    int high;
    double rmsDb;
};

/// RMS of the band in channel 1 of a sound file, as sox measures it.
double bandRmsDb(const QString& wav, int low, int high) {
    QProcess sox;
    // The null output -n discards the sound, as only the statistics matter, and -t 20 keeps the
    // filter's edges steep so that neighbouring tones stay out. sox prints the statistics on
    // standard error.
    sox.start("sox", {wav, "-n", "remix", "1", "sinc", "-t", "20", QStringLiteral("%1-%2").arg(low).arg(high),
                      "stats"});
    sox.waitForFinished(30000);
    const QString out = QString::fromUtf8(sox.readAllStandardError());
    const QRegularExpressionMatch m = QRegularExpression("RMS lev dB\\s+(-?[\\d.]+|-inf)").match(out);
    // 999 stands for no reading at all. Digital silence is reported as -inf and becomes -200,
    // which still counts as quiet in trimsAtTheRightPlace.
    if (!m.hasMatch())
        return 999;
    return m.captured(1) == "-inf" ? -200 : m.captured(1).toDouble();
}

double peakDb(const QString& wav) {
    QProcess sox;
    sox.start("sox", {wav, "-n", "stats"});
    sox.waitForFinished(30000);
    const QString out = QString::fromUtf8(sox.readAllStandardError());
    const QRegularExpressionMatch m = QRegularExpression("Pk lev dB\\s+(-?[\\d.]+)").match(out);
    // Without a reading the result is 999, which fails the upper limits that the callers put on
    // the peak.
    return m.hasMatch() ? m.captured(1).toDouble() : 999;
}

} // namespace

Q_DECLARE_METATYPE(QList<AudioTrack>)
Q_DECLARE_METATYPE(QVector<Band>)

class TestMix : public QObject {
    Q_OBJECT

private:
    QString mFolder = TavTest::outputFolder("tst_mix");
    QString mVideo;

    /// A sound file made by sox: format options, then what to synthesise.
    QString tone(const QString& name, const QStringList& format, const QStringList& synth) {
        const QString path = mFolder + "/" + name + ".wav";
        // sox applies format options to the file that follows them, so they go before the path,
        // and the effects come after it.
        run("sox", QStringList{"-n"} + format + QStringList{path, "synth"} + synth);
        return path;
    }

    static QJsonArray streams(const QString& path) {
        // Without -count_packets, ffprobe leaves out nb_read_packets, which the test of the copied
        // video needs.
        const QByteArray out =
            run("ffprobe", {"-v", "error", "-count_packets", "-show_streams", "-of", "json", path});
        return QJsonDocument::fromJson(out).object().value("streams").toArray();
    }

private slots:
    void initTestCase() {
        mVideo = mFolder + "/video.mp4";
        h264Encoder encoder(h264Encoder::Params{QSize(64, 48), 6, mVideo, 25, 90});
        // 75 frames at 25 fps last 3 s, as long as the longest sounds.
        for (int i = 0; i < 75; ++i)
            QVERIFY(encoder.addFrame(quint64(i), numberedFrame(QSize(64, 48), i)));
        QVERIFY(encoder.close());
    }

    void mixesAtTheTracksOwnLevels_data() {
        QTest::addColumn<QList<AudioTrack>>("tracks");
        QTest::addColumn<QVector<Band>>("bands");
        QTest::addColumn<double>("seconds");
        // The level of a sine is its amplitude over the root of two, so the vol value given here
        // fixes the level expected in the mix.
        const QString s16 =
            tone("s16_44k_mono", {"-r", "44100", "-b", "16", "-c", "1"}, {"3", "sine", "440", "vol", "0.3"});
        const QString f32 =
            tone("f32_48k_stereo", {"-r", "48000", "-e", "floating-point", "-b", "32", "-c", "2"},
                 {"3", "sine", "1000", "vol", "0.25"});
        const QString s24 = tone("s24_96k_stereo", {"-r", "96000", "-b", "24", "-c", "2"},
                                 {"2", "sine", "2500", "vol", "0.2"});
        const QString u8 = tone("u8_22k_mono", {"-r", "22050", "-e", "unsigned", "-b", "8", "-c", "1"},
                                {"3", "sine", "300", "vol", "0.15"});
        // For an amplitude of 0.3 this is about -13.5 dB.
        const double tone03 = 20 * std::log10(0.3 / std::sqrt(2.0));
        // The last two values of a track are the start and end of the span in milliseconds; -1
        // leaves that side uncut.
        QTest::newRow("one track") << QList<AudioTrack>{{s16, 0.0, -1, -1}}
                                   << QVector<Band>{{400, 480, tone03}} << 3.0;
        // The 24-bit tone lasts 2 s of the 3 s mix. Averaged over the whole length its power falls
        // to two thirds, which is the extra 10 log10(2/3), or -1.76 dB: about -18.75 in place of
        // -16.99.
        QTest::newRow("four rates and sample formats")
            << QList<AudioTrack>{{s16, 0.0, -1, -1},
                                 {f32, 0.0, -1, -1},
                                 {s24, 0.0, -1, -1},
                                 {u8, 0.0, -1, -1}}
            << QVector<Band>{{400, 480, tone03},
                             {950, 1050, 20 * std::log10(0.25 / std::sqrt(2.0))},
                             {2400, 2600, 20 * std::log10(0.2 / std::sqrt(2.0)) + 10 * std::log10(2.0 / 3.0)},
                             {270, 330, 20 * std::log10(0.15 / std::sqrt(2.0))}}
            << 3.0;
        // A writer that died in the middle of a write: its last sample frame is not whole.
        const QString cut = tone("s16_48k_stereo_cut", {"-r", "48000", "-b", "16", "-c", "2"},
                                 {"3", "sine", "1000", "vol", "0.25"});
        QFile cutFile(cut);
        // A stereo frame of 16-bit samples takes 4 bytes, so 3 bytes of the last one remain, while
        // the header still states the full length.
        QVERIFY(cutFile.resize(cutFile.size() - 1));
        QTest::newRow("a track one byte short of whole frames beside a whole one")
            << QList<AudioTrack>{{cut, 0.0, -1, -1}, {s16, 0.0, -1, -1}}
            << QVector<Band>{{400, 480, tone03}, {950, 1050, 20 * std::log10(0.25 / std::sqrt(2.0))}} << 3.0;
        // An unreadable track is left out and the mix succeeds with the other one. If it is the
        // sole track, the mix must fail, as failsWithoutTouchingTheOutput checks.
        QTest::newRow("a track that cannot be read beside a readable one")
            << QList<AudioTrack>{{mFolder + "/missing.wav", 0.0, -1, -1}, {s16, 0.0, -1, -1}}
            << QVector<Band>{{400, 480, tone03}} << 3.0;
        QTest::newRow("trimmed to a span")
            << QList<AudioTrack>{{f32, 0.0, 500, 1500}}
            << QVector<Band>{{950, 1050, 20 * std::log10(0.25 / std::sqrt(2.0))}} << 1.0;
        // From 1000 ms to the end of a 3 s tone leaves 2 s. With no bands listed, this row checks
        // the length and not the level.
        QTest::newRow("trimmed at the start only")
            << QList<AudioTrack>{{f32, 0.0, 1000, -1}} << QVector<Band>{} << 2.0;
    }
    void mixesAtTheTracksOwnLevels() {
        QFETCH(QList<AudioTrack>, tracks);
        QFETCH(QVector<Band>, bands);
        QFETCH(double, seconds);
        const QString out = mFolder + "/" + QString(QTest::currentDataTag()).replace(' ', '_') + ".mp4";
        QFile::remove(out);
        QVector<int> progress;
        QVERIFY(MixAudioVideoTracks(mVideo, tracks, out, [&progress](int p) { progress << p; }));
        QVERIFY(!progress.isEmpty());
        QCOMPARE(progress.last(), 100);
        // Equal values in a row are accepted, but progress must not go back.
        QVERIFY(std::is_sorted(progress.begin(), progress.end()));

        const QJsonArray found = streams(out);
        // The order matters to the lines below: video first, then audio.
        QCOMPARE(found.size(), 2);
        const QJsonObject video = found[0].toObject();
        const QJsonObject audio = found[1].toObject();
        QCOMPARE(video.value("codec_name").toString(), QString("h264"));
        QCOMPARE(video.value("nb_read_packets").toString().toInt(), 75); // copied, not re-encoded
        QCOMPARE(audio.value("codec_name").toString(), QString("aac"));
        QCOMPARE(audio.value("sample_rate").toString(), QString("48000"));
        const double duration = audio.value("duration").toString().toDouble();
        // AAC codes 1024 samples at a time, 21.3 ms at 48 kHz, so the length cannot be exact; the
        // limit is a little over two such blocks.
        QVERIFY2(qAbs(duration - seconds) < 0.05, qPrintable(QString::number(duration)));

        const QString wav = out + ".wav";
        // Floating-point samples can hold values above full scale. An integer format would clip
        // them, and peakDb could then not show an overload.
        run("ffmpeg", {"-v", "error", "-y", "-i", out, "-vn", "-c:a", "pcm_f32le", wav});
        for (const Band& band : bands) {
            const double level = bandRmsDb(wav, band.low, band.high);
            QVERIFY2(qAbs(level - band.rmsDb) < 0.6, qPrintable(QString("%1-%2 Hz: %3 dB, not %4")
                                                                    .arg(band.low)
                                                                    .arg(band.high)
                                                                    .arg(level)
                                                                    .arg(band.rmsDb)));
        }
        // The four amplitudes add up to 0.9 at most, so even the fullest row stays below full
        // scale without limiting.
        QVERIFY(peakDb(wav) < 0);
    }

    void holdsPeaksWithoutLoweringTheRest() {
        // Two tones of 0.7 in step add up to 1.4: limited to full scale, not halved to 0.7.
        const QString loud =
            tone("loud", {"-r", "48000", "-b", "16", "-c", "1"}, {"3", "sine", "440", "vol", "0.7"});
        const QString out = mFolder + "/loud.mp4";
        QVERIFY(MixAudioVideoTracks(mVideo, {{loud, 0.0, -1, -1}, {loud, 0.0, -1, -1}}, out, {}));
        const QString wav = out + ".wav";
        run("ffmpeg", {"-v", "error", "-y", "-i", out, "-vn", "-c:a", "pcm_f32le", wav});
        const double peak = peakDb(wav);
        // The peak may touch full scale but not pass it, though the plain sum would be 1.4.
        QVERIFY2(peak <= 0.0, qPrintable(QString::number(peak)));
        const double level = bandRmsDb(wav, 400, 480);
        // One tone alone measures -6.1 dB, and so would the sum if it were halved. The mix must
        // exceed -4.6 dB, below the -3.0 of a full-scale sine, so limiting passes and plain
        // averaging fails.
        QVERIFY2(level > 20 * std::log10(0.7 / std::sqrt(2.0)) + 1.5, qPrintable(QString::number(level)));
    }

    void keepsAOnePixelVideoWhole() {
        // The way a trimmed sound file is cut: one black pixel for a second, and the sound.
        const QString minimal = mFolder + "/minimal.mp4";
        // One frame at 1 fps makes the video 1 s long, shorter than the 1.5 s cut from the sound.
        h264Encoder encoder(h264Encoder::Params{QSize(1, 1), 6, minimal, 1, 50});
        QImage black(1, 1, QImage::Format_ARGB32_Premultiplied);
        black.fill(Qt::black);
        QVERIFY(encoder.addFrame(0, black));
        QVERIFY(encoder.close());
        const QString sound =
            tone("long", {"-r", "44100", "-b", "16", "-c", "2"}, {"3", "sine", "440", "vol", "0.5"});
        const QString out = mFolder + "/trimmed_sound.mp4";
        QVERIFY(MixAudioVideoTracks(minimal, {{sound, 0.0, 500, 2000}}, out, {}));
        const QJsonArray found = streams(out);
        QCOMPARE(found.size(), 2);
        // The sound must keep its full 1.5 s and not be cut to the length of the video.
        QVERIFY(qAbs(found[1].toObject().value("duration").toString().toDouble() - 1.5) < 0.05);
        h264Decoder decoder(out, h264Decoder::PreferH264DecodeParams(false));
        QCOMPARE(decoder.getFrameCount(), 1);
        QCOMPARE(decoder.decodeFrame(0).size(), QSize(1, 1));
        // The mask drops the alpha byte, so just the colour has to be black.
        QCOMPARE(decoder.decodeFrame(0).pixel(0, 0) & 0xffffff, 0u);
    }

    void trimsAtTheRightPlace_data() {
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("end");
        QTest::addColumn<bool>("tone");
        QTest::newRow("the second with the tone") << 1000.0 << 2000.0 << true;
        // The silent spans keep 50 ms away from the tone, since lossy audio coding smears a sharp
        // edge a little in time.
        QTest::newRow("the silence before") << 0.0 << 950.0 << false;
        QTest::newRow("the silence after") << 2050.0 << 3000.0 << false;
    }
    void trimsAtTheRightPlace() {
        QFETCH(double, start);
        QFETCH(double, end);
        QFETCH(bool, tone);
        // One second of silence, one of tone, one of silence.
        const QString path = mFolder + "/middle.wav";
        // synth makes one second of tone, and pad then puts a second of silence on either side, so
        // the tone runs from 1000 to 2000 ms.
        run("sox", {"-n", "-r", "44100", "-b", "16", "-c", "1", path, "synth", "1", "sine", "440", "vol",
                    "0.5", "pad", "1", "1"});
        // The start value differs between the rows, which gives each its own output file.
        const QString out = mFolder + QStringLiteral("/trim_%1.mp4").arg(start);
        QVERIFY(MixAudioVideoTracks(mVideo, {{path, 0.0, start, end}}, out, {}));
        const QString wav = out + ".wav";
        run("ffmpeg", {"-v", "error", "-y", "-i", out, "-vn", "-c:a", "pcm_f32le", wav});
        const double level = bandRmsDb(wav, 400, 480);
        // The tone at amplitude 0.5 should measure about -9.0 dB. A span shifted by 200 ms would
        // hold only 0.8 s of it, lose about 1 dB and fail.
        if (tone)
            QVERIFY2(qAbs(level - 20 * std::log10(0.5 / std::sqrt(2.0))) < 0.8,
                     qPrintable(QString::number(level)));
        else
            QVERIFY2(level < -50, qPrintable(QString::number(level)));
    }

    void failsWithoutTouchingTheOutput_data() {
        QTest::addColumn<QString>("video");
        QTest::addColumn<QString>("sound");
        QTest::addColumn<QString>("output");
        const QString good =
            tone("good", {"-r", "44100", "-b", "16", "-c", "1"}, {"3", "sine", "440", "vol", "0.5"});
        QFile noise(mFolder + "/noise.wav");
        QVERIFY(noise.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // One byte value repeated has no sound file header, so the file can be opened but not
        // understood.
        noise.write(QByteArray(20000, '\x5a'));
        noise.close();
        const QString out = mFolder + "/failed.mp4";
        QTest::newRow("missing sound") << mVideo << mFolder + "/missing.wav" << out;
        QTest::newRow("noise for sound") << mVideo << noise.fileName() << out;
        QTest::newRow("missing video") << mFolder + "/missing.mp4" << good << out;
        // A sound file opens without trouble as media but has no video stream to copy.
        QTest::newRow("sound for video") << good << good << out;
        QTest::newRow("missing folder") << mVideo << good << mFolder + "/missing/out.mp4";
        // The inputs are good here and the output opens, so the failure comes with the writing
        // itself.
        QTest::newRow("full device") << mVideo << good << "/dev/full";
    }
    void failsWithoutTouchingTheOutput() {
        QFETCH(QString, video);
        QFETCH(QString, sound);
        QFETCH(QString, output);
        if (output != "/dev/full") {
            QFile old(output);
            // In the row with the missing folder this open fails, which is expected, and there is
            // then no old content to protect.
            if (old.open(QIODevice::WriteOnly | QIODevice::Truncate))
                old.write("kept");
        }
        TavTest::MessageLog log;
        // The last argument is an empty callback: progress reports are optional.
        QVERIFY(!MixAudioVideoTracks(video, {{sound, 0.0, -1, -1}}, output, {}));
        QVERIFY(log.contains("[MixAudioVideoTracks]", QtWarningMsg));
        // The old content is checked where the output's folder exists; the device is left out
        // because it stores nothing.
        if (output != "/dev/full" && QFile::exists(QFileInfo(output).path())) {
            QFile kept(output);
            QVERIFY(kept.open(QIODevice::ReadOnly));
            QCOMPARE(kept.readAll(), QByteArray("kept"));
        }
        // A failed mix must not have created the folder either.
        QVERIFY(!QFile::exists(mFolder + "/missing"));
    }
};

QTEST_MAIN(TestMix)
#include "tst_mix.moc"
