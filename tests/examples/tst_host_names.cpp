// tavro-host with the names that users have: folders that look like URLs, a %1 in a path, long
// names, names that are not UTF-8, languages with digits of their own, and disks that are full or
// read-only. Every file goes where it was asked, every message names the path and the system's
// reason, and nothing is written elsewhere. The small disks are tmpfs mounts, which need root (as
// CI runs the tests).

#include "tests/codec/CodecTestSupport.h"
#include "tests/movie/HostTestSupport.h"
#include "tests/movie/PlaybackTestSupport.h"
#include "tests/support/TavScriptedHttpServer.h"
#include "tests/support/TavTestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QRegularExpression>
#include <QStorageInfo>
#include <QtTest>

#include <algorithm>

#include <memory>

namespace {

constexpr int kHostWaitMs = 120000;
constexpr qint64 kMegabyte = 1024 * 1024;
/// The recordings are small: what matters is where their files go.
const QStringList kRecordOptions{"--seconds", "1", "--area", "0,0,160,120", "--fps", "10", "--system-audio"};
const QStringList kFormats{"mp4", "gif", "apng", "webp"};

struct Result {
    int exitCode = -1;
    QString out;
    QString errors;
};

QString work() {
    return TavTest::outputFolder("tst_host_names");
}

/// Runs the host in `folder` (relative names are taken from there). An argument written with
/// \xNN escapes is given as those bytes, which a QString cannot carry: the shell makes them.
Result runHost(const QString& folder, const QStringList& arguments, const QStringList& environment = {},
               const QByteArray& input = {}) {
    QProcess host;
    QProcessEnvironment hostEnvironment = HostTest::hostEnvironment(QStringLiteral("tst_host_names"));
    // The export's scratch folders go here, away from other programs' exports.
    hostEnvironment.insert("TMPDIR", work() + "/scratch");
    for (const QString& entry : environment)
        hostEnvironment.insert(entry.section('=', 0, 0), entry.section('=', 1));
    host.setProcessEnvironment(hostEnvironment);
    host.setWorkingDirectory(folder);
    // Waited for in the event loop, where a service of the test's own answers the host.
    QSignalSpy finished(&host, qOverload<int, QProcess::ExitStatus>(&QProcess::finished));
    const QString program = QCoreApplication::applicationDirPath() + "/../bin/tavro-host";
    host.start("bash",
               QStringList{
                   "-c",
                   R"sh(args=(); for a in "$@"; do args+=("$(printf '%b' "$a")"); done; exec "${args[@]}")sh",
                   "bash", program} +
                   arguments);
    host.write(input);
    host.closeWriteChannel();
    Result result;
    if (!finished.wait(kHostWaitMs)) {
        host.kill();
        host.waitForFinished();
        return result;
    }
    result.exitCode = host.exitStatus() == QProcess::NormalExit ? host.exitCode() : -1;
    result.out = QString::fromUtf8(host.readAllStandardOutput());
    result.errors = QString::fromUtf8(host.readAllStandardError());
    return result;
}

QString describe(const Result& result) {
    return "exit " + QString::number(result.exitCode) + ", stderr:\n" + result.errors + "\nstdout:\n" +
           result.out;
}

QByteArray digest(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly)
               ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256)
               : QByteArray();
}

/// Every file below folder, relative to it, with its digest: what a run must leave alone.
QMap<QString, QByteArray> contents(const QString& folder) {
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(QDir(folder).relativeFilePath(path), digest(path));
    }
    return files;
}

/// "WxH" of a video or animation as a reader that we did not write sees it; animated WebP,
/// which FFmpeg cannot read, by webpinfo.
QString pictureSize(const QString& path) {
    if (path.endsWith(".webp")) {
        const QString info = QString::fromUtf8(CodecTest::run("webpinfo", {path}));
        const QRegularExpressionMatch size = QRegularExpression("Canvas size (\\d+) x (\\d+)").match(info);
        return size.hasMatch() ? size.captured(1) + "x" + size.captured(2) : info.left(200);
    }
    const QJsonObject video = CodecTest::probeVideo("file:" + path);
    return QString::number(video.value("width").toInt()) + "x" +
           QString::number(video.value("height").toInt());
}

bool hasSound(const QString& mp4) {
    return CodecTest::run("ffprobe", {"-v", "error", "-select_streams", "a", "-show_entries",
                                      "stream=codec_type", "-of", "csv=p=0", "file:" + mp4})
        .contains("audio");
}

/// Locales made for the test with localedef, found through LOCPATH: the machine needs none installed.
QString localeFolder() {
    return work() + "/locales";
}

/// A small disk of its own on a folder, taken away at the end: a tmpfs with `options` as mount
/// takes them, or with "exfat" an exFAT image on a loop device, through FUSE as the kernel has no
/// exFAT of its own everywhere.
class SmallDisk {
public:
    SmallDisk(const QString& folder, const QString& options)
        : mFolder(folder) {
        QDir().mkpath(folder);
        if (options != "exfat") {
            mMounted = QProcess::execute("mount", {"-t", "tmpfs", "-o", options, "tmpfs", folder}) == 0;
            return;
        }
        mImage = folder + ".img";
        QFile image(mImage);
        if (!image.open(QIODevice::WriteOnly) || !image.resize(64 * kMegabyte))
            return;
        image.close();
        QProcess losetup;
        losetup.start("losetup", {"-f", "--show", mImage});
        losetup.waitForFinished();
        mLoop = QString::fromUtf8(losetup.readAllStandardOutput()).trimmed();
        QProcess mkfs;
        mkfs.start("mkfs.exfat", {mLoop});
        mMounted = !mLoop.isEmpty() && mkfs.waitForFinished() && mkfs.exitCode() == 0 &&
                   QProcess::execute("mount.exfat-fuse", {mLoop, folder}) == 0;
    }
    ~SmallDisk() {
        if (mMounted)
            QProcess::execute("umount", mImage.isEmpty() ? QStringList{"-l", mFolder} : QStringList{mFolder});
        if (!mLoop.isEmpty())
            QProcess::execute("losetup", {"-d", mLoop});
        if (!mImage.isEmpty())
            QFile::remove(mImage);
    }
    bool mounted() const { return mMounted; }
    /// Writes zeros until `free` bytes are left.
    bool fillTo(qint64 free) {
        QFile filler(mFolder + "/filler");
        if (!filler.open(QIODevice::WriteOnly))
            return false;
        const QByteArray block(int(kMegabyte), '\0');
        for (qint64 left = QStorageInfo(mFolder).bytesAvailable() - free; left > 0; left -= block.size()) {
            if (filler.write(block.constData(), qMin<qint64>(left, block.size())) <= 0 || !filler.flush())
                return false;
        }
        return true;
    }

private:
    QString mFolder;
    QString mImage;
    QString mLoop;
    bool mMounted = false;
};

const char kNeedsRoot[] =
    "cannot mount a small disk: the test needs root (as CI gives it), exfatprogs and exfat-fuse";

} // namespace

class TestHostNames : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void recordAndExport_data();
    void recordAndExport();
    void refusedAtOnce_data();
    void refusedAtOnce();
    void disksThatRefuse_data();
    void disksThatRefuse();
    void otherLanguages_data();
    void otherLanguages();
    void olderNamesStillRead();
    void loginDataFolders_data();
    void loginDataFolders();
};

void TestHostNames::initTestCase() {
    qRegisterMetaType<QProcess::ExitStatus>();
    QDir(work()).removeRecursively();
    QVERIFY(QDir().mkpath(localeFolder()));
    QVERIFY(QDir().mkpath(work() + "/scratch"));
    for (const QString locale : {"ar_EG", "fa_IR", "my_MM", "de_DE", "tr_TR"}) {
        QProcess localedef;
        localedef.start("localedef", {"-i", locale, "-f", "UTF-8", localeFolder() + "/" + locale + ".UTF-8"});
        QVERIFY(localedef.waitForFinished(60000));
        // localedef warns about some of its data and still writes the locale.
        QVERIFY2(QFileInfo(localeFolder() + "/" + locale + ".UTF-8/LC_TIME").isFile(),
                 qPrintable(localedef.readAllStandardError()));
    }
}

void TestHostNames::recordAndExport_data() {
    QTest::addColumn<QString>("name"); ///< the recording folder, relative to the host's folder
    QTest::addColumn<bool>("exfat");   ///< whether the host's folder is an exFAT disk
    QTest::newRow("a relative name that looks like a file URL, beside the folder it names")
        << "file:rec2" << false;
    QTest::newRow("a relative name that looks like a protocol") << "clip:1" << false;
    // Qt reads a name that begins with ':' as one of its own resources.
    QTest::newRow("relative names that begin with a colon") << ":q/:rec %1" << false;
    QTest::newRow("%1 and %2 in the folders") << "p%1c/rec %2 x" << false;
    QTest::newRow("%2 before %1, and %3") << "q %2 %1/%3" << false;
    QTest::newRow("spaces, quotes, $(x) and a leading dash") << "./-my 'rec' \"$(x)\" `y`" << false;
    // Each export's name, the folder's and a suffix, takes 254 or 255 bytes.
    QTest::newRow("a name of 250 bytes") << QString(250, 'n') << false;
    QTest::newRow("a name of 83 Chinese characters, 249 bytes") << QString(83, QChar(0x4E2D)) << false;
    // exFAT counts UTF-16 units, not bytes: 250 Chinese characters are a name of 750 bytes.
    QTest::newRow("exFAT: %1, Chinese and a name of 250 characters")
        << QString::fromUtf8("中 %1/") + QString(250, QChar(0x6587)) << true;
}

void TestHostNames::recordAndExport() {
    QFETCH(QString, name);
    QFETCH(bool, exfat);
    const QString folder = work() + "/record-" + QString::number(qHash(name), 16);
    QDir(folder).removeRecursively();
    std::unique_ptr<SmallDisk> disk;
    if (exfat) {
        disk.reset(new SmallDisk(folder, "exfat"));
        QVERIFY2(disk->mounted(), kNeedsRoot);
    }
    QVERIFY(QDir().mkpath(folder + "/" + QFileInfo(name).path()));
    // Another recording beside it, under the name that the URL would give.
    PlaybackTest::Recording other;
    other.size = QSize(320, 240);
    QVERIFY(PlaybackTest::write(folder + "/rec2", other));
    const QMap<QString, QByteArray> others = contents(folder + "/rec2");

    const Result recorded = runHost(folder, QStringList{"record", name} + kRecordOptions);
    QVERIFY2(recorded.exitCode == 0, qPrintable(describe(recorded)));
    const QString recording = folder + "/" + name;
    QCOMPARE(pictureSize(recording + "/Screen/screen_record.mp4"), QString("160x120"));
    QVERIFY2(contents(folder + "/rec2") == others, "the recording beside it changed");

    for (const QString& format : kFormats) {
        const QString target = name + "." + format;
        const Result exported = runHost(folder, {"export", name, target});
        QVERIFY2(exported.exitCode == 0, qPrintable(format + ": " + describe(exported)));
        QCOMPARE(exported.out.trimmed(), target);
        QCOMPARE(pictureSize(folder + "/" + target), QString("160x120"));
        if (format == "mp4")
            QVERIFY2(hasSound(folder + "/" + target), "the MP4 has no sound");
    }
    QVERIFY2(contents(folder + "/rec2") == others, "the recording beside it changed");
    // Nothing is left under a temporary name.
    const QStringList beside =
        QDir(QFileInfo(recording).absolutePath()).entryList(QDir::AllEntries | QDir::Hidden);
    QVERIFY2(beside.filter(".part").isEmpty(), qPrintable(beside.join(", ")));
}

void TestHostNames::refusedAtOnce_data() {
    QTest::addColumn<QStringList>("arguments"); ///< WORK stands for the test's folder
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("error");   ///< a text that stderr holds
    QTest::addColumn<QString>("nothing"); ///< a path that the run must not make, below WORK
    const QString notText = "tavro-host: the argument \"%1\" is not text in the system's encoding (UTF-8)";
    QTest::newRow("a recording folder that is not UTF-8")
        << (QStringList{"record", "WORK/p\\xff\\xfe"} + kRecordOptions) << 2
        << notText.arg("WORK/p\\xff\\xfe") << "p\xEF\xBF\xBD\xEF\xBF\xBD";
    QTest::newRow("a folder to export that is not UTF-8")
        << QStringList{"export", "WORK/bad\\xff", "WORK/bad.gif"} << 2 << notText.arg("WORK/bad\\xff")
        << "bad.gif";
    QTest::newRow("an export that is not UTF-8")
        << QStringList{"export", "WORK/recording", "WORK/out\\xfe.gif"} << 2
        << notText.arg("WORK/out\\xfe.gif") << "out\xEF\xBF\xBD.gif";
    // The system's reason, not "does not exist", for a folder that it does not let the program reach.
    QTest::newRow("a recording folder behind a name of 256 bytes")
        << QStringList{"export", "WORK/" + QString(256, 'n') + "/rec", "WORK/long.gif"} << 1
        << "cannot read the recording folder WORK/" + QString(256, 'n') + "/rec: File name too long"
        << "long.gif";
    QTest::newRow("a recording folder that is a loop of links")
        << QStringList{"export", "WORK/loop/rec", "WORK/loop.gif"} << 1
        << "cannot read the recording folder WORK/loop/rec: Too many levels of symbolic links"
        << "loop.gif";
    QTest::newRow("an export into a loop of links")
        << QStringList{"export", "WORK/recording", "WORK/loop/out.gif"} << 1
        << "cannot write WORK/loop/out.gif: the folder WORK/loop cannot be reached: Too many levels of "
           "symbolic links"
        << "out.gif";
    QTest::newRow("a folder name of 256 bytes")
        << (QStringList{"record", "WORK/" + QString(256, 'n')} + kRecordOptions) << 1
        << "cannot create the folder WORK/" + QString(256, 'n') + ": File name too long" << QString(256, 'n');
    // 4050 bytes of folders: the folder fits, the files inside it would not.
    const QString deep =
        "deep/" + QVector<QString>(15, QString(250, 'd')).toList().join('/') + "/" + QString(230, 'r');
    QTest::newRow("a folder whose files' paths would pass the longest the system takes")
        << (QStringList{"record", "WORK/" + deep} + kRecordOptions) << 1 << "File name too long" << deep;
}

void TestHostNames::refusedAtOnce() {
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, error);
    QFETCH(QString, nothing);
    const QString folder = work() + "/refused";
    if (!QFileInfo::exists(folder + "/recording")) {
        QVERIFY(PlaybackTest::write(folder + "/recording", PlaybackTest::Recording()));
        // A recording under a name that is not UTF-8, which only the shell can make.
        QCOMPARE(QProcess::execute("bash", {"-c", R"sh(cd "$1" && cp -r recording "$(printf 'bad\xff')")sh",
                                            "bash", folder}),
                 0);
        QVERIFY(QFile::link("loop", folder + "/loop"));
    }
    QDir().mkpath(QFileInfo(folder + "/" + nothing).path());
    arguments.replaceInStrings("WORK", folder);
    error.replace("WORK", folder);
    const Result result = runHost(folder, arguments);
    QVERIFY2(result.exitCode == exitCode && result.errors.contains(error), qPrintable(describe(result)));
    // Refused at the start: nothing was recorded, nothing made in another's place.
    QVERIFY2(!result.out.contains("recording"), qPrintable(describe(result)));
    QVERIFY(!QFileInfo::exists(folder + "/" + nothing));
}

void TestHostNames::disksThatRefuse_data() {
    QTest::addColumn<QString>("options");         ///< the tmpfs's, or exfat
    QTest::addColumn<qint64>("free");             ///< bytes left on it, or -1 as it comes
    QTest::addColumn<QStringList>("arguments");   ///< DISK stands for its folder
    QTest::addColumn<QString>("error");           ///< the host's last line on stderr
    QTest::addColumn<QString>("logged");          ///< a line that stderr holds before it, or none
    QTest::addColumn<QStringList>("environment"); ///< NAME=VALUE entries of the host's
    const QStringList record = QStringList{"record", "DISK/new %1/rec %2 x"} + kRecordOptions;
    QTest::newRow("a nearly full disk, %1 and %2 in the new folders")
        << "size=48m" << 16 * kMegabyte + kMegabyte / 2 << record
        << "tavro-host: Failed to start recording: the disk of DISK/new %1/rec %2 x is nearly full: 16 MB "
           "free, a "
           "recording needs 32 MB"
        << "" << QStringList();
    QTest::newRow("a read-only disk, recording") << "size=4m,ro" << qint64(-1) << record
                                                 << "tavro-host: Failed to start recording: cannot create "
                                                    "the folder DISK/new %1: Read-only file system"
                                                 << "" << QStringList();
    const QString noName = " (the folder%1 is there: its file system does not take this name)";
    QTest::newRow("exFAT, recording into a folder with a colon")
        << "exfat" << qint64(-1) << (QStringList{"record", "DISK/rec:1"} + kRecordOptions)
        << "tavro-host: Failed to start recording: cannot create the folder DISK/rec:1: No such file or "
           "directory" +
               noName.arg(" above")
        << "" << QStringList();
    QTest::newRow("a read-only disk as the temporary folder, export to mp4")
        << "size=4m,ro" << qint64(-1) << QStringList{"export", "RECORDING", "WORK/from read-only scratch.mp4"}
        << "tavro-host: Export Error: Failed to generate video track"
        << "Cannot create a temporary folder in DISK: Read-only file system" << QStringList{"TMPDIR=DISK"};
    // The log tells the name as it is: no quotes added, no backslash or tab written as an escape.
    QTest::newRow("exFAT, export to gif with a colon, a backslash and a tab in its name")
        << "exfat" << qint64(-1) << QStringList{"export", "RECORDING", "DISK/a:\\\\b\\tc.gif"}
        << "tavro-host: Export Error: Failed to generate video track"
        << "Cannot write DISK/a:\\b\tc.gif: No such file or directory" + noName.arg("") << QStringList();
    for (const QString& format : kFormats) {
        const QString failed = format == "mp4"
                                   ? "tavro-host: Export Error: Failed to mix audio and video tracks"
                                   : "tavro-host: Export Error: Failed to generate video track";
        QTest::newRow(qPrintable("a read-only disk, export to " + format))
            << "size=4m,ro" << qint64(-1) << QStringList{"export", "RECORDING", "DISK/out %1." + format}
            << failed << "Cannot write DISK/out %1." + format + ": Read-only file system" << QStringList();
        QTest::newRow(qPrintable("exFAT, export to " + format + " with a colon in its name"))
            << "exfat" << qint64(-1) << QStringList{"export", "RECORDING", "DISK/a:b." + format} << failed
            << "Cannot write DISK/a:b." + format + ": No such file or directory" + noName.arg("")
            << QStringList();
    }
}

void TestHostNames::disksThatRefuse() {
    QFETCH(QString, options);
    QFETCH(qint64, free);
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);
    QFETCH(QString, logged);
    QFETCH(QStringList, environment);
    const QString recording = work() + "/disks/recording";
    if (!QFileInfo::exists(recording))
        QVERIFY(PlaybackTest::write(recording, PlaybackTest::Recording()));
    const QString mount = work() + "/disks/disk";
    SmallDisk disk(mount, options);
    QVERIFY2(disk.mounted(), kNeedsRoot);
    if (free >= 0)
        QVERIFY(disk.fillTo(free));
    const QMap<QString, QByteArray> before = contents(mount);
    const QStringList entries = QDir(mount).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    arguments.replaceInStrings("DISK", mount).replaceInStrings("RECORDING", recording);
    error.replace("DISK", mount);
    logged.replace("DISK", mount);
    arguments.replaceInStrings("WORK", work());
    environment.replaceInStrings("DISK", mount);
    const Result result = runHost(work(), arguments, environment);
    const QStringList lines = result.errors.split('\n', Qt::SkipEmptyParts);
    // A line of the host's says what failed, followed by its cause where it has one.
    const bool said = std::any_of(lines.cbegin(), lines.cend(), [&error](const QString& line) {
        return line == error || line.startsWith(error + QStringLiteral(": "));
    });
    QVERIFY2(result.exitCode == 1 && said, qPrintable(describe(result)));
    // The log names the file and the system's reason.
    QVERIFY2(result.errors.contains(logged), qPrintable(describe(result)));
    // The disk as the run found it: no new folder, no file.
    QCOMPARE(QDir(mount).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), entries);
    QVERIFY(contents(mount) == before);
}

void TestHostNames::otherLanguages_data() {
    QTest::addColumn<QString>("locale");
    QTest::newRow("Arabic, Egypt") << "ar_EG.UTF-8";
    QTest::newRow("Persian, Iran") << "fa_IR.UTF-8";
    QTest::newRow("Burmese") << "my_MM.UTF-8";
    QTest::newRow("German, a decimal comma") << "de_DE.UTF-8";
    QTest::newRow("Turkish, a decimal comma and a dotted i") << "tr_TR.UTF-8";
}

void TestHostNames::otherLanguages() {
    // The sound files are named by the time in ASCII digits, as the recording folder's description
    // gives them, and the MP4 has the sound.
    QFETCH(QString, locale);
    const QString folder = work() + "/languages/" + locale;
    QDir(folder).removeRecursively();
    QVERIFY(QDir().mkpath(folder));
    const QStringList environment{"LOCPATH=" + localeFolder(), "LC_ALL=" + locale, "LANG=" + locale};
    const Result recorded =
        runHost(folder, QStringList{"record", "rec", "--microphone"} + kRecordOptions, environment);
    QVERIFY2(recorded.exitCode == 0, qPrintable(describe(recorded)));
    const QStringList sounds = QDir(folder + "/rec/Voice").entryList(QDir::Files, QDir::Name);
    QCOMPARE(sounds.size(), 2);
    for (const QString& sound : sounds) {
        QVERIFY2(
            QRegularExpression("^(microphone|system_audio)_[0-9]{8}_[0-9]{6}\\.wav$").match(sound).hasMatch(),
            qPrintable(sound));
    }
    const Result exported = runHost(folder, {"export", "rec", "rec.mp4"}, environment);
    QVERIFY2(exported.exitCode == 0, qPrintable(describe(exported)));
    QVERIFY2(hasSound(folder + "/rec.mp4"), qPrintable(describe(exported)));
}

void TestHostNames::olderNamesStillRead() {
    // What an older version wrote under a language with digits of its own still plays.
    const QString folder = work() + "/older";
    QDir(folder).removeRecursively();
    PlaybackTest::Recording recording;
    recording.systemAudio = false;
    QVERIFY(PlaybackTest::write(folder, recording));
    QVERIFY(QDir().mkpath(folder + "/Voice"));
    const QString arabic = QString::fromUtf8("system_audio_٢٠٢٧٠١٠٥_٠٠٤٣٠٠.wav");
    QVERIFY(PlaybackTest::writeTone(folder + "/Voice/" + arabic, 48000, 2, 1, 0.3));
    QFile meta(folder + "/TrackManager.meta");
    QVERIFY(meta.open(QIODevice::ReadOnly));
    QJsonObject object = QJsonDocument::fromJson(meta.readAll()).object();
    meta.close();
    QJsonObject tracks = object.value("tracks").toObject();
    tracks.insert("systemAudio", true);
    object.insert("tracks", tracks);
    QVERIFY(PlaybackTest::writeAll(folder + "/TrackManager.meta", QJsonDocument(object).toJson()));
    const Result result = runHost(work(), {"export", folder, folder + ".mp4"});
    QVERIFY2(result.exitCode == 0, qPrintable(describe(result)));
    QVERIFY(hasSound(folder + ".mp4"));
}

void TestHostNames::loginDataFolders_data() {
    QTest::addColumn<QString>("name"); ///< the login-data folder, relative to the host's folder
    QTest::newRow("a relative name that begins with a colon") << ":login";
    QTest::newRow("%1, quotes and an emoji") << QString::fromUtf8("lg %1 'q' 🎬");
}

void TestHostNames::loginDataFolders() {
    // A sign-in keeps the login in the folder named, where the next command finds it.
    QFETCH(QString, name);
    const QString folder = work() + "/login-" + QString::number(qHash(name), 16);
    QDir(folder).removeRecursively();
    QVERIFY(QDir().mkpath(folder));
    const QString later = QDateTime::currentDateTimeUtc().addDays(1).toString(Qt::ISODateWithMs);
    const QJsonObject token{{"access", "access-token"},
                            {"accessExpiresAt", later},
                            {"refresh", "refresh-token"},
                            {"refreshExpiresAt", later}};
    const QJsonObject user{{"userId", "7"}, {"nickName", "Stored Name"}};
    TavTest::ScriptedHttpServer service;
    service.script = [&](const TavTest::ScriptedHttpServer::Request& request) {
        TavTest::ScriptedHttpServer::Answer answer;
        answer.body =
            request.target.contains("/login/password")
                ? QJsonDocument(QJsonObject{{"state", 2},
                                            {"loginInfo", QJsonObject{{"token", token}, {"userInfo", user}}}})
                      .toJson()
                : QJsonDocument(user).toJson();
        return answer;
    };
    QVERIFY(service.start());
    const QStringList account{"--api-endpoint", service.url().toString(), "--login-data-dir", name};
    const Result signIn = runHost(
        folder, QStringList{"account", "signin", "--account", "a@example.com"} + account, {}, "secret\n");
    QVERIFY2(signIn.exitCode == 0, qPrintable(describe(signIn)));
    const Result status = runHost(folder, QStringList{"account", "status"} + account);
    QVERIFY2(status.exitCode == 0 && status.out.startsWith("Signed in as Stored Name (user id 7)"),
             qPrintable(describe(status)));
    QVERIFY2(!QDir(folder + "/" + name).isEmpty(), "nothing was kept in the folder named");
}

QTEST_MAIN(TestHostNames)
#include "tst_host_names.moc"
