// Recordings through tavro-host on an X server of three monitors (tests/support/run-on-monitors):
// 1920 x 1080 primary at +1280+0 (DUMMY0), 2560 x 1440 at +3200+0 (DUMMY1), 1280 x 720 at
// +0+1080 (DUMMY2). Each monitor shows a window of its own colour, the gap above DUMMY2 another
// that no monitor shows; the host runs at the ratios that Qt is given, the scene at ratio 1, so the
// scene's coordinates are the server's. Pictures are judged with ffmpeg, the cursor and the clicks
// in the recording's files.

#include "movie/format/TavMouseTrackFiles.h"
#include "movie/format/TavRecordMeta.h"
#include "tests/codec/CodecTestSupport.h"
#include "tests/movie/HostTestSupport.h"
#include "tests/support/TavTestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QPainter>
#include <QProcess>
#include <QWidget>
#include <QtTest>

#include <memory>
#include <optional>

namespace {

const QColor kPrimary(220, 30, 30);
const QColor kRight(30, 200, 40);
const QColor kBelow(40, 60, 220);
const QColor kGap(240, 230, 20);
const QColor kLater(20, 220, 220);
const QColor kBlack(0, 0, 0);
const QColor kMagenta(251, 2, 248);
const QColor kCorner(200, 120, 40);

const QStringList kBaseLayout = {"--output",  "DUMMY0",    "--mode",   "1920x1080", "--pos",
                                 "1280x0",    "--primary", "--output", "DUMMY1",    "--mode",
                                 "2560x1440", "--pos",     "3200x0",   "--output",  "DUMMY2",
                                 "--mode",    "1280x720",  "--pos",    "0x1080"};
const QString kMixedRatios = QStringLiteral("QT_SCREEN_SCALE_FACTORS=DUMMY0=1;DUMMY1=2;DUMMY2=1");

QString hostProgram() {
    return QCoreApplication::applicationDirPath() + "/../bin/tavro-host";
}

QString freshFolder(const QString& name) {
    QString folder = TavTest::outputFolder("tst_screen_layouts") + "/" + QString(name).replace(' ', '-');
    QDir(folder).removeRecursively();
    return folder;
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

bool xrandr(const QStringList& arguments) {
    return QProcess::execute("xrandr", arguments) == 0;
}

bool xdotool(const QStringList& arguments) {
    return QProcess::execute("xdotool", arguments) == 0;
}

/// A window of one colour at a place of the server, above everything.
struct Patch : TavTest::ColourWindow {
    Patch(const QRect& geometry, const QColor& colour)
        : ColourWindow(geometry, colour, true) {}
};

/// A colour on each monitor and in the gap above the lowest one.
struct Scene {
    Patch primary{QRect(1280, 0, 1920, 1080), kPrimary};
    Patch right{QRect(3200, 0, 2560, 1440), kRight};
    Patch below{QRect(0, 1080, 1280, 720), kBelow};
    Patch gap{QRect(0, 0, 1280, 1080), kGap};
    /// A spot of the primary that only a picture of its own pixels shows where it is.
    Patch corner{QRect(2800, 700, 200, 200), kCorner};
    bool shown() {
        return TavTest::waitForExposed(&primary) && TavTest::waitForExposed(&right) &&
               TavTest::waitForExposed(&below) && TavTest::waitForExposed(&gap) &&
               TavTest::waitForExposed(&corner);
    }
};

/// A picture of a video: the first (0) or the last (-1), as ffmpeg decodes it.
QImage picture(const QString& video, int which) {
    const QString png = video + (which < 0 ? ".last.png" : ".first.png");
    QFile::remove(png);
    if (which < 0)
        CodecTest::run("ffmpeg", {"-v", "error", "-i", video, "-update", "1", "-y", png});
    else
        CodecTest::run("ffmpeg", {"-v", "error", "-i", video, "-frames:v", "1", "-y", png});
    return QImage(png);
}

bool looksLike(const QColor& actual, const QColor& expected) {
    return qAbs(actual.red() - expected.red()) <= 12 && qAbs(actual.green() - expected.green()) <= 12 &&
           qAbs(actual.blue() - expected.blue()) <= 12;
}

QString describe(const QColor& colour) {
    return QString("%1,%2,%3").arg(colour.red()).arg(colour.green()).arg(colour.blue());
}

/// Where a colour was expected in a picture, at logical offsets of the area.
struct Spot {
    QPoint at;
    QColor colour;
};

/// The spots of a picture whose colour is not the one expected, told; empty when all are.
QString wrongSpots(const QImage& image, double ratio, const QVector<Spot>& spots) {
    QStringList wrong;
    for (const Spot& spot : spots) {
        const QPoint pixel(qRound(spot.at.x() * ratio), qRound(spot.at.y() * ratio));
        const QColor actual = image.pixelColor(pixel);
        if (!looksLike(actual, spot.colour))
            wrong << QString("(%1, %2): %3, not %4")
                         .arg(spot.at.x())
                         .arg(spot.at.y())
                         .arg(describe(actual), describe(spot.colour));
    }
    return wrong.join("; ");
}

/// A press at a place of the server, and where the recording should hold it (none: not at all),
/// released there or dragged to another place.
struct Press {
    QPoint native;
    std::optional<QPoint> recorded;
    std::optional<QPoint> releasedAt = std::nullopt;
    std::optional<QPoint> releaseRecorded = std::nullopt;
};

/// Runs `tavro-host record` with Qt told the ratios, until it is stopped.
class HostRecording {
public:
    HostRecording(const QString& folder, const QString& ratios, const QStringList& extra) {
        QProcessEnvironment environment = HostTest::hostEnvironment("tst_screen_layouts");
        environment.remove("QT_SCREEN_SCALE_FACTORS");
        environment.remove("QT_SCALE_FACTOR");
        if (!ratios.isEmpty())
            environment.insert(ratios.section('=', 0, 0), ratios.section('=', 1));
        mHost.setProcessEnvironment(environment);
        mHost.start(hostProgram(), QStringList{"record", folder, "--fps", "25", "--seconds", "600"} + extra);
    }
    ~HostRecording() {
        mHost.kill();
        mHost.waitForFinished();
    }
    bool started() { return HostTest::waitForRecording(mHost, 30000); }
    /// Stops it as SIGTERM does, and waits for the folder to be written.
    bool stopped() {
        mHost.terminate();
        if (mHost.waitForFinished(60000) && mHost.exitStatus() == QProcess::NormalExit)
            return true;
        qWarning("the host did not end as it was stopped (%s, exit code %d): %s",
                 mHost.state() == QProcess::NotRunning ? "ended" : "still running", mHost.exitCode(),
                 mHost.readAllStandardError().constData());
        return false;
    }
    bool finished() { return mHost.waitForFinished(60000) && mHost.exitStatus() == QProcess::NormalExit; }
    int exitCode() const { return mHost.exitCode(); }
    QString errors() { return QString::fromUtf8(mHost.readAllStandardError()); }

private:
    QProcess mHost;
};

/// Moves to each place and presses there; the moves and clicks that the mouse track recorded
/// are then checked against the rows' expectations.
QString pressEach(const QVector<Press>& presses) {
    for (const Press& press : presses) {
        const QString x = QString::number(press.native.x()), y = QString::number(press.native.y());
        if (!xdotool({"mousemove", x, y}))
            return "xdotool failed";
        QTest::qWait(300);
        if (!press.releasedAt) {
            if (!xdotool({"click", "1"}))
                return "xdotool failed";
        } else if (!xdotool({"mousedown", "1"}) ||
                   !xdotool({"mousemove", QString::number(press.releasedAt->x()),
                             QString::number(press.releasedAt->y()), "mouseup", "1"})) {
            return "xdotool failed";
        }
        QTest::qWait(150);
    }
    return {};
}

QString wrongPresses(const QString& folder, const QVector<Press>& presses) {
    QList<TavMouseEventRecord> moves, clicks;
    if (!TavMouseTrackFiles::movesFromBytes(readAll(folder + "/Mouse/mousemoves-0.json"), moves) ||
        !TavMouseTrackFiles::clicksFromBytes(readAll(folder + "/Mouse/mouseclicks-0.json"), clicks))
        return "the mouse files do not read";
    QStringList wrong;
    const auto has = [](const QList<TavMouseEventRecord>& records, const QString& action, QPoint at) {
        return std::any_of(records.begin(), records.end(), [&](const TavMouseEventRecord& record) {
            return record.action == action && QPoint(record.x, record.y) == at;
        });
    };
    int expectedClicks = 0;
    for (const Press& press : presses) {
        if (!press.recorded)
            continue;
        expectedClicks += 2;
        const QPoint at = *press.recorded;
        const QPoint releasedAt = press.releasedAt ? *press.releaseRecorded : at;
        const QString where = QString("(%1, %2)").arg(at.x()).arg(at.y());
        if (!has(moves, "move", at))
            wrong << "no move to " + where;
        if (!has(clicks, "click", at) || !has(clicks, "release", releasedAt))
            wrong << QString("no press at %1 released at (%2, %3)")
                         .arg(where)
                         .arg(releasedAt.x())
                         .arg(releasedAt.y());
    }
    if (clicks.size() != expectedClicks) {
        QStringList recorded;
        for (const TavMouseEventRecord& click : clicks)
            recorded << QString("%1 (%2, %3)")
                            .arg(click.action, QString::number(click.x), QString::number(click.y));
        wrong << QString("%1 clicks and releases, not %2: ").arg(clicks.size()).arg(expectedClicks) +
                     recorded.join(", ");
    }
    return wrong.join("; ");
}

} // namespace

Q_DECLARE_METATYPE(QVector<Spot>)
Q_DECLARE_METATYPE(QVector<Press>)

class TestScreenLayouts : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void picturesCursorAndClicks_data();
    void picturesCursorAndClicks();
    void monitorsChangedWhileRecording_data();
    void monitorsChangedWhileRecording();
    void areaOffEveryScreen_data();
    void areaOffEveryScreen();
};

void TestScreenLayouts::init() {
    QVERIFY(xrandr(kBaseLayout));
    QVERIFY(xdotool({"mousemove", "2000", "500"}));
}

void TestScreenLayouts::cleanup() {
    xrandr(kBaseLayout);
    // Monitors laid out by hand go with the test that made them.
    QProcess monitors;
    monitors.start("xrandr", {"--listmonitors"});
    monitors.waitForFinished();
    const QString listed = QString::fromUtf8(monitors.readAllStandardOutput());
    for (const QString name : {"LEFT", "RIGHT"}) {
        if (listed.contains(" " + name + " "))
            xrandr({"--delmonitor", name});
    }
}

void TestScreenLayouts::picturesCursorAndClicks_data() {
    QTest::addColumn<QString>("ratios");
    QTest::addColumn<QRect>("area");
    QTest::addColumn<double>("ratio");
    QTest::addColumn<QVector<Spot>>("spots");
    QTest::addColumn<QVector<Press>>("presses");

    // At x2, DUMMY1 covers (3200, 0) to (4480, 720) in logical pixels.
    QTest::newRow("the x2 monitor among x1 ones")
        << kMixedRatios << QRect(3200, 0, 1280, 720) << 2.0
        << QVector<Spot>{{{10, 10}, kRight}, {{1270, 710}, kRight}}
        << QVector<Press>{
               {{3300, 100}, QPoint(50, 50)}, {{5700, 1400}, QPoint(1250, 700)}, {{2000, 500}, std::nullopt}};
    QTest::newRow("the x1 primary beside an x2 monitor")
        << kMixedRatios << QRect() << 1.0 << QVector<Spot>{{{10, 10}, kPrimary}, {{1910, 1070}, kPrimary}}
        << QVector<Press>{{{1380, 100}, QPoint(100, 100)},
                          {{2240, 540}, QPoint(960, 540)},
                          {{3100, 1000}, QPoint(1820, 1000)},
                          {{3300, 100}, std::nullopt},
                          // Dragged off the area, its release is kept; pressed off it, neither is.
                          {{2000, 500}, QPoint(720, 500), QPoint(3300, 100), QPoint(1970, 50)},
                          {{3300, 200}, std::nullopt, QPoint(2000, 600), std::nullopt}};
    // The centre is on the primary: the picture is at x1, DUMMY1's part scaled into it, and below
    // DUMMY1's logical bottom (720) nothing shows.
    QTest::newRow("across monitors of two ratios")
        << kMixedRatios << QRect(2800, 200, 800, 600) << 1.0
        << QVector<Spot>{{{100, 100}, kPrimary},
                         {{390, 500}, kPrimary},
                         {{600, 100}, kRight},
                         {{600, 500}, kRight},
                         {{600, 560}, kBlack}}
        << QVector<Press>{{{3000, 400}, QPoint(200, 200)}, {{3400, 600}, QPoint(500, 100)}};
    QTest::newRow("x2 everywhere, the primary not at 0,0")
        << "QT_SCALE_FACTOR=2" << QRect() << 2.0
        << QVector<Spot>{{{10, 10}, kPrimary}, {{950, 530}, kPrimary}}
        << QVector<Press>{
               {{1380, 100}, QPoint(50, 50)}, {{3100, 1000}, QPoint(910, 500)}, {{3300, 100}, std::nullopt}};
    // Of (640, 540) to (1920, 1620): the top left and the bottom right quarter lie in gaps.
    QTest::newRow("gaps between monitors")
        << QString() << QRect(640, 540, 1280, 1080) << 1.0
        << QVector<Spot>{{{100, 100}, kBlack},
                         {{1000, 100}, kPrimary},
                         {{100, 1000}, kBelow},
                         {{1000, 1000}, kBlack},
                         {{630, 530}, kBlack}}
        << QVector<Press>{{{1500, 600}, QPoint(860, 60)}, {{1000, 1500}, QPoint(360, 960)}};
    // 1023 wide, made 1024: the column that rounding adds lies in the gap right of DUMMY2.
    QTest::newRow("an odd width at a monitor's edge")
        << QString() << QRect(257, 1200, 1023, 300) << 1.0
        << QVector<Spot>{{{1021, 150}, kBelow}, {{1022, 150}, kBelow}} << QVector<Press>{};
    QTest::newRow("x1.5 primary beside x1 monitors")
        << "QT_SCREEN_SCALE_FACTORS=DUMMY0=1.5;DUMMY1=1;DUMMY2=1" << QRect(1280, 0, 1280, 720) << 1.5
        << QVector<Spot>{{{10, 10}, kPrimary}, {{1270, 710}, kPrimary}}
        << QVector<Press>{{{1430, 150}, QPoint(100, 100)}, {{3199, 1079}, QPoint(1279, 719)}};
    // The centre on the x2 monitor: the picture is at x2, the primary's part scaled up into it.
    QTest::newRow("across monitors of two ratios, the centre at x2")
        << kMixedRatios << QRect(2900, 100, 1000, 500) << 2.0
        << QVector<Spot>{{{100, 100}, kPrimary},
                         {{290, 400}, kPrimary},
                         {{310, 100}, kRight},
                         {{900, 400}, kRight}}
        << QVector<Press>{{{3000, 300}, QPoint(100, 200)}, {{4000, 600}, QPoint(700, 200)}};
    // At x1.5 everywhere DUMMY2 covers (0, 1080) to (853, 1560), DUMMY1 (3200, 0) to (4907, 960).
    QTest::newRow("x1.5 everywhere, the lowest monitor")
        << "QT_SCALE_FACTOR=1.5" << QRect(0, 1080, 852, 480) << 1.5
        << QVector<Spot>{{{10, 10}, kBelow}, {{850, 470}, kBelow}}
        << QVector<Press>{{{300, 1500}, QPoint(200, 280)}, {{2000, 500}, std::nullopt}};
    QTest::newRow("x1.5 everywhere, the right monitor")
        << "QT_SCALE_FACTOR=1.5" << QRect(3300, 100, 1000, 600) << 1.5
        << QVector<Spot>{{{10, 10}, kRight}, {{990, 590}, kRight}}
        << QVector<Press>{{{3500, 400}, QPoint(100, 166)}, {{1300, 1300}, std::nullopt}};
    // 401 wide, made 402, ending at the primary's right edge (2560): 601.5 pixels are asked for of
    // a picture of 603; the column that is half asked for repeats the last whole one.
    QTest::newRow("x1.5 everywhere, an odd width at a monitor's edge")
        << "QT_SCALE_FACTOR=1.5" << QRect(2159, 100, 401, 300) << 1.5
        << QVector<Spot>{{{399, 150}, kPrimary}, {{400, 150}, kPrimary}, {{401, 150}, kPrimary}}
        << QVector<Press>{};
    // The primary at x2 covers (1280, 0) to (2240, 540); the area's centre lies in the gap after it.
    QTest::newRow("the x2 primary, the gap and an x1 monitor")
        << "QT_SCREEN_SCALE_FACTORS=DUMMY0=2;DUMMY1=1;DUMMY2=1" << QRect(2000, 100, 1400, 400) << 2.0
        << QVector<Spot>{{{100, 100}, kPrimary}, {{500, 100}, kBlack}, {{1300, 100}, kRight}}
        << QVector<Press>{{{3300, 300}, QPoint(1300, 200)}, {{2920, 300}, QPoint(100, 50)}};
    QTest::newRow("the x2 primary among x1 monitors")
        << "QT_SCREEN_SCALE_FACTORS=DUMMY0=2;DUMMY1=1;DUMMY2=1" << QRect() << 2.0
        << QVector<Spot>{{{10, 10}, kPrimary}, {{950, 530}, kPrimary}}
        << QVector<Press>{{{3100, 1000}, QPoint(910, 500)},
                          {{3300, 100}, std::nullopt},
                          {{2300, 100}, QPoint(510, 50)},
                          {{500, 1500}, std::nullopt}};
    // DUMMY2 at x2 covers (0, 1080) to (640, 1440): above, right of and below it nothing shows.
    QTest::newRow("the x2 lowest monitor and the gaps around it")
        << "QT_SCREEN_SCALE_FACTORS=DUMMY0=1;DUMMY1=1;DUMMY2=2" << QRect(0, 900, 1280, 600) << 2.0
        << QVector<Spot>{{{100, 100}, kBlack},
                         {{100, 300}, kBelow},
                         {{700, 300}, kBlack},
                         {{100, 550}, kBlack}}
        << QVector<Press>{{{100, 1500}, QPoint(50, 390)}};
    QTest::newRow("x2 everywhere, across the gap")
        << "QT_SCALE_FACTOR=2" << QRect(1800, 300, 1600, 300) << 2.0
        << QVector<Spot>{{{100, 100}, kPrimary}, {{600, 100}, kBlack}, {{1500, 100}, kRight}}
        << QVector<Press>{{{3500, 800}, QPoint(1550, 100)}, {{2400, 700}, QPoint(40, 50)}};
    // Left of the desktop, over the gap above DUMMY2 and DUMMY2 at x2: only DUMMY2's part shows.
    QTest::newRow("partly off the desktop, the x2 lowest monitor")
        << "QT_SCREEN_SCALE_FACTORS=DUMMY0=1;DUMMY1=1;DUMMY2=2" << QRect(-200, 1000, 600, 300) << 2.0
        << QVector<Spot>{{{100, 200}, kBlack},
                         {{300, 200}, kBelow},
                         {{300, 50}, kBlack},
                         {{590, 290}, kBelow}}
        << QVector<Press>{{{200, 1400}, QPoint(300, 240)}, {{50, 1100}, QPoint(225, 90)}};
}

void TestScreenLayouts::picturesCursorAndClicks() {
    QFETCH(QString, ratios);
    QFETCH(QRect, area);
    QFETCH(double, ratio);
    QFETCH(QVector<Spot>, spots);
    QFETCH(QVector<Press>, presses);
    Scene scene;
    QVERIFY(scene.shown());
    const QString folder = freshFolder(QTest::currentDataTag());
    QStringList arguments;
    if (!area.isNull())
        arguments << "--area"
                  << QString("%1,%2,%3,%4").arg(area.x()).arg(area.y()).arg(area.width()).arg(area.height());
    HostRecording host(folder, ratios, arguments);
    QVERIFY(host.started());
    const QString pressed = pressEach(presses);
    QVERIFY2(pressed.isEmpty(), qPrintable(pressed));
    QTest::qWait(500); // a few frames after the last press
    QVERIFY(host.stopped());
    QVERIFY2(host.exitCode() == 0, qPrintable(host.errors()));

    TavRecordMeta meta;
    QVERIFY(TavRecordMeta::fromBytes(readAll(folder + "/TrackManager.meta"), meta));
    QCOMPARE(meta.devicePixelRatio, ratio);
    const QImage last = picture(folder + "/Screen/screen_record.mp4", -1);
    // H.264 stores an even size: an odd one (an even area at x1.5) repeats its last column or row.
    const QSize videoSize = meta.recordArea.size() * ratio;
    QCOMPARE(last.size(), QSize((videoSize.width() + 1) & ~1, (videoSize.height() + 1) & ~1));
    const QString wrong = wrongSpots(last, ratio, spots);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    const QString clicks = wrongPresses(folder, presses);
    QVERIFY2(clicks.isEmpty(), qPrintable(clicks));
}

void TestScreenLayouts::monitorsChangedWhileRecording_data() {
    QTest::addColumn<QString>("ratios");
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QRect>("area");
    QTest::addColumn<QStringList>("change");
    QTest::addColumn<QVector<Spot>>("lastPicture");
    QTest::addColumn<QStringList>("then");
    QTest::addColumn<QVector<Press>>("presses");
    QTest::addColumn<double>("ratio");

    // Area 2800,200,800,600: its left half on the primary, its right half on DUMMY1. The
    // primary's window turns kLater after the change.
    const QRect across(2800, 200, 800, 600);
    QTest::newRow("a monitor removed")
        << QString() << QStringList() << across << QStringList{"--output", "DUMMY1", "--off"}
        << QVector<Spot>{{{100, 300}, kLater}, {{600, 300}, kBlack}} << QStringList() << QVector<Press>{}
        << 1.0;
    QTest::newRow("the area's only monitor removed")
        << QString() << QStringList() << QRect(3400, 200, 400, 300)
        << QStringList{"--output", "DUMMY1", "--off"} << QVector<Spot>{{{200, 150}, kBlack}} << QStringList()
        << QVector<Press>{} << 1.0;
    // DUMMY1 shrinks to 1920 x 1080, and the desktop with it, to x 5120: the area's left part
    // stays on it.
    QTest::newRow("a monitor made smaller") << QString() << QStringList() << QRect(4800, 200, 800, 600)
                                            << QStringList{"--output", "DUMMY1", "--mode", "1920x1080"}
                                            << QVector<Spot>{{{100, 300}, kRight}, {{600, 300}, kBlack}}
                                            << QStringList() << QVector<Press>{} << 1.0;
    // DUMMY1 comes under the area's right part, and the desktop grows to hold it.
    QTest::newRow("a monitor added") << QString() << QStringList{"--output", "DUMMY1", "--off"}
                                     << QRect(3000, 100, 400, 300)
                                     << QStringList{"--output",  "DUMMY1", "--mode",
                                                    "2560x1440", "--pos",  "3200x0"}
                                     << QVector<Spot>{{{50, 50}, kLater}, {{350, 250}, kRight}}
                                     << QStringList() << QVector<Press>{} << 1.0;
    // The x2 monitor moves under the area's centre: the video stays at the start's ratio 1.
    QTest::newRow("the x2 monitor moved under the area")
        << kMixedRatios << QStringList() << QRect(3000, 100, 400, 300)
        << QStringList{"--output", "DUMMY0", "--pos", "1180x0", "--output", "DUMMY1", "--pos", "3100x0"}
        << QVector<Spot>{{{50, 50}, kLater}, {{350, 250}, kRight}} << QStringList()
        << QVector<Press>{{{3300, 400}, QPoint(200, 100)}, {{3050, 150}, QPoint(50, 50)}} << 1.0;
    // Turned off and on again, the x2 monitor shows its picture again at its ratio.
    QTest::newRow("the x2 monitor off and on again")
        << kMixedRatios << QStringList() << QRect(3300, 100, 400, 300)
        << QStringList{"--output", "DUMMY1", "--off"} << QVector<Spot>{{{200, 150}, kRight}}
        << QStringList{"--output", "DUMMY1", "--mode", "2560x1440", "--pos", "3200x0"} << QVector<Press>{}
        << 2.0;
    // At x2 everywhere the primary moves left by 100: the area's right part lies in a gap then.
    QTest::newRow("the primary moved, x2 everywhere")
        << "QT_SCALE_FACTOR=2" << QStringList() << QRect(1280, 0, 960, 540)
        << QStringList{"--output", "DUMMY0", "--pos", "1180x0"}
        << QVector<Spot>{{{50, 50}, kLater}, {{910, 100}, kBlack}} << QStringList()
        << QVector<Press>{{{2000, 500}, QPoint(310, 250)}} << 2.0;
    QTest::newRow("a monitor added, x2 everywhere")
        << "QT_SCALE_FACTOR=2" << QStringList{"--output", "DUMMY1", "--off"} << QRect(2000, 100, 1400, 300)
        << QStringList{"--output", "DUMMY1", "--mode", "2560x1440", "--pos", "3200x0"}
        << QVector<Spot>{{{100, 100}, kLater}, {{600, 100}, kBlack}, {{1300, 100}, kRight}} << QStringList()
        << QVector<Press>{{{3500, 600}, QPoint(1350, 200)}} << 2.0;
    // The x2 monitor made 1920 x 1080 covers (3200, 0) to (4160, 540): the area's bottom turns black.
    QTest::newRow("the x2 monitor made smaller")
        << kMixedRatios << QStringList() << QRect(3300, 100, 800, 500)
        << QStringList{"--output", "DUMMY1", "--mode", "1920x1080"}
        << QVector<Spot>{{{400, 100}, kRight}, {{400, 470}, kBlack}} << QStringList()
        << QVector<Press>{{{3400, 400}, QPoint(0, 100)}} << 2.0;
    // At x1.5 the primary covers (1280, 0) to (2560, 720); the area's centre lies in the gap after it.
    QTest::newRow("a monitor removed, x1.5 everywhere")
        << "QT_SCALE_FACTOR=1.5" << QStringList() << QRect(2400, 100, 1000, 400)
        << QStringList{"--output", "DUMMY1", "--off"}
        << QVector<Spot>{{{100, 100}, kLater}, {{900, 100}, kBlack}} << QStringList()
        << QVector<Press>{{{3100, 600}, QPoint(93, 300)}} << 1.5;
    // DUMMY1 at x1 comes to mirror the x2 primary (a projector beside a laptop's panel): the area
    // shows the primary's own pixels, not DUMMY1's view of them scaled up.
    QTest::newRow("a monitor at x1 mirrors the x2 primary")
        << "QT_SCREEN_SCALE_FACTORS=DUMMY0=2;DUMMY1=1;DUMMY2=1" << QStringList() << QRect(1900, 300, 300, 200)
        << QStringList{"--output", "DUMMY1", "--pos", "1280x0"}
        << QVector<Spot>{{{20, 20}, kLater}, {{190, 100}, kCorner}} << QStringList()
        << QVector<Press>{{{2600, 700}, QPoint(40, 50)}} << 2.0;
    // DUMMY1 split by hand into two monitors of 1280 x 1440, the right one of no output of its own:
    // DUMMY1 still shows the whole of its picture, as Qt's screen of it has it.
    const QStringList leftHalf{"--setmonitor", "LEFT", "1280/340x1440/300+3200+0", "DUMMY1"};
    const QStringList rightHalf{"--setmonitor", "RIGHT", "1280/340x1440/300+4480+0", "none"};
    QTest::newRow("a monitor split in two")
        << QString() << leftHalf << QRect(4400, 100, 400, 300) << rightHalf
        << QVector<Spot>{{{40, 150}, kRight}, {{300, 150}, kRight}} << QStringList()
        << QVector<Press>{{{4600, 300}, QPoint(200, 200)}} << 1.0;
    // At x2 DUMMY1 covers (3200, 0) to (4480, 720); its halves meet at 3840 in logical pixels.
    QTest::newRow("the x2 monitor split in two")
        << kMixedRatios << leftHalf << QRect(3700, 100, 400, 300) << rightHalf
        << QVector<Spot>{{{40, 150}, kRight}, {{300, 150}, kRight}} << QStringList()
        << QVector<Press>{{{4800, 400}, QPoint(300, 100)}} << 2.0;
}

void TestScreenLayouts::monitorsChangedWhileRecording() {
    QFETCH(QString, ratios);
    QFETCH(QStringList, before);
    QFETCH(QRect, area);
    QFETCH(QStringList, change);
    QFETCH(QVector<Spot>, lastPicture);
    QFETCH(QStringList, then);
    QFETCH(QVector<Press>, presses);
    QFETCH(double, ratio);
    if (!before.isEmpty())
        QVERIFY(xrandr(before));
    Scene scene;
    QVERIFY(scene.shown());
    const QString folder = freshFolder(QTest::currentDataTag());
    HostRecording host(
        folder, ratios,
        {"--area", QString("%1,%2,%3,%4").arg(area.x()).arg(area.y()).arg(area.width()).arg(area.height())});
    QVERIFY(host.started());
    QTest::qWait(1000);
    QVERIFY(xrandr(change));
    QTest::qWait(1000);
    if (!then.isEmpty()) {
        QVERIFY(xrandr(then));
        QTest::qWait(1000);
    }
    scene.primary.setColour(kLater);
    const QString pressed = pressEach(presses);
    QVERIFY2(pressed.isEmpty(), qPrintable(pressed));
    QTest::qWait(1500);
    QVERIFY(host.stopped());
    const QString errors = host.errors();
    QVERIFY2(host.exitCode() == 0, qPrintable(errors));

    TavRecordMeta meta;
    QVERIFY(TavRecordMeta::fromBytes(readAll(folder + "/TrackManager.meta"), meta));
    QCOMPARE(meta.devicePixelRatio, ratio);
    if (ratio == 1.0)
        QCOMPARE(meta.pixelRatio, 1.0);
    const QString video = folder + "/Screen/screen_record.mp4";
    const QImage last = picture(video, -1);
    QCOMPARE(last.size(), area.size() * ratio);
    const QString wrong = wrongSpots(last, ratio, lastPicture);
    QVERIFY2(wrong.isEmpty(), qPrintable("after the change: " + wrong));
    const QString clicks = wrongPresses(folder, presses);
    QVERIFY2(clicks.isEmpty(), qPrintable("after the change: " + clicks));

    // The export shows the last picture over the whole frame.
    const QString exported = folder + ".mp4";
    QFile::remove(exported);
    QProcess exporter;
    QProcessEnvironment environment = HostTest::hostEnvironment("tst_screen_layouts");
    environment.insert("TMPDIR", TavTest::outputFolder("tst_screen_layouts"));
    exporter.setProcessEnvironment(environment);
    exporter.start(hostProgram(), {"export", folder, exported, "--fps", "5"});
    QVERIFY(exporter.waitForFinished(120000));
    QVERIFY2(exporter.exitStatus() == QProcess::NormalExit && exporter.exitCode() == 0,
             qPrintable(QString("exit %1: ").arg(exporter.exitCode()) +
                        QString::fromUtf8(exporter.readAllStandardError())));
    const QImage exportedLast = picture(exported, -1);
    QCOMPARE(exportedLast.size(), area.size());
    const QString wrongExport = wrongSpots(exportedLast, 1.0, {lastPicture.last()});
    QVERIFY2(wrongExport.isEmpty(), qPrintable("in the export: " + wrongExport));
}

void TestScreenLayouts::areaOffEveryScreen_data() {
    QTest::addColumn<QString>("ratios");
    QTest::addColumn<QString>("area");
    QTest::addColumn<QString>("extent");
    QTest::newRow("far off") << QString() << "3000,3000,100,100"
                             << "0,0,5760,1800";
    QTest::newRow("in the gap above the lowest monitor") << QString() << "0,0,1280,1080"
                                                         << "0,0,5760,1800";
    // DUMMY1 at x2 ends at x 4480, y 720 in logical pixels.
    QTest::newRow("beyond the x2 monitor's logical size") << kMixedRatios << "4600,100,200,200"
                                                          << "0,0,4480,1800";
}

void TestScreenLayouts::areaOffEveryScreen() {
    QFETCH(QString, ratios);
    QFETCH(QString, area);
    QFETCH(QString, extent);
    const QString folder = freshFolder(QTest::currentDataTag());
    HostRecording host(folder, ratios, {"--area", area});
    QVERIFY(host.finished());
    const QString errors = host.errors();
    QCOMPARE(host.exitCode(), 2);
    QVERIFY2(errors.contains("outside every screen") && errors.contains(extent), qPrintable(errors));
    QVERIFY2(!QFileInfo::exists(folder), "the refused recording made its folder");
}

QTEST_MAIN(TestScreenLayouts)
#include "tst_screen_layouts.moc"
