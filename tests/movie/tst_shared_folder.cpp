// What someone who can write in the folder of a recording or of an export can make them do,
// through tavro-host as a user runs it. Whatever that someone puts at the names that are written
// (a link to a file elsewhere, a link to nothing, a pipe, a hard link), before the start or
// while the recording runs, nothing outside the folder is written, the recording and the export
// end, and what they leave at those names is their own file. The other user is played by the
// test, which plants the names itself: what is checked, the files outside the folder, does not
// depend on who planted them.

#include "movie/format/TavRecordFolder.h"
#include "movie/format/TavRecordMeta.h"
#include "movie/playback/TavPlaybackVoiceTrack.h"
#include "tests/movie/HostTestSupport.h"
#include "tests/movie/PlaybackTestSupport.h"
#include "tests/support/TavTestSupport.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QtTest>

#include <atomic>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr int kHostWaitMs = 60000;
const QString kTest = QStringLiteral("tst_shared_folder");

QString hostProgram() {
    return QCoreApplication::applicationDirPath() + "/../bin/tavro-host";
}

QString freshFolder(const QString& name) {
    const QString folder = TavTest::outputFolder(kTest) + "/" + name;
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    return folder;
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool isLink(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool isRegular(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

/// What is planted at a name; FolderLink stands at the track folders, the others at the files.
enum class Plant { LinkToFile, DanglingLink, Pipe, HardLink, FolderLink };

/// The files of the user outside the folder that the planted names lead to, and the names of
/// files that must never come to be there. A file is the user's own when it keeps its bytes.
class Outside {
public:
    explicit Outside(const QString& folder)
        : mFolder(folder) {
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
    }

    /// Puts `kind` at path, leading (where it leads anywhere) to a file of its own out here.
    bool plant(Plant kind, const QString& path, QString& why) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        const QByteArray at = QFile::encodeName(path);
        const QString target = mFolder + "/" + QString::number(mCount++);
        const QByteArray to = QFile::encodeName(target);
        int result = 0;
        switch (kind) {
        case Plant::LinkToFile:
        case Plant::HardLink: {
            // The user's file: some bytes of its own, and a mode that lets anyone write it.
            QFile file(target);
            const QByteArray bytes = QByteArray("the user's own file ") + at + "\n";
            if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
                return fail(why, "cannot make " + target);
            file.close();
            ::chmod(to.constData(), 0666);
            mKept.insert(target, bytes);
            result = kind == Plant::LinkToFile ? ::symlink(to.constData(), at.constData())
                                               : ::link(to.constData(), at.constData());
            break;
        }
        case Plant::DanglingLink:
            mAbsent.append(target);
            result = ::symlink(to.constData(), at.constData());
            break;
        case Plant::Pipe:
            result = ::mkfifo(at.constData(), 0666);
            break;
        case Plant::FolderLink:
            // A folder of the user's, which must stay empty.
            QDir().mkpath(target);
            mEmpty.append(target);
            result = ::symlink(to.constData(), at.constData());
            break;
        }
        return result == 0 || fail(why, QStringLiteral("cannot plant %1: %2").arg(path, strerror(errno)));
    }

    /// Empty when every file out here is as it was and nothing new came; else what changed.
    QString changes() const {
        QStringList changed;
        for (auto it = mKept.constBegin(); it != mKept.constEnd(); ++it) {
            if (readAll(it.key()) != it.value())
                changed.append("written: " + QString::fromUtf8(it.value()).trimmed());
        }
        for (const QString& path : mAbsent) {
            if (QFileInfo::exists(path) || isLink(path))
                changed.append("made: " + path);
        }
        for (const QString& path : mEmpty) {
            const QStringList made =
                QDir(path).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
            if (!made.isEmpty())
                changed.append("made in " + path + ": " + made.join(", "));
        }
        return changed.join("; ");
    }

private:
    static bool fail(QString& why, const QString& text) {
        why = text;
        return false;
    }

    QString mFolder;
    int mCount = 0;
    QMap<QString, QByteArray> mKept;
    QStringList mAbsent;
    QStringList mEmpty;
};

/// The names a recording writes, relative to its folder, for sound files named after `times`.
QStringList recordingNames(const QStringList& times) {
    QStringList names{TavRecordFolder::kMetaFile, TavRecordFolder::kStopReserveFile,
                      "Screen/" + TavRecordFolder::kScreenVideo, "Screen/" + TavRecordFolder::kFrameIndexFile,
                      "Mouse/" + TavRecordFolder::kMouseMovesFile,
                      "Mouse/" + TavRecordFolder::kMouseClicksFile, "Mouse/" + TavRecordFolder::kCursorFile,
                      // The shape of Xvfb's pointer.
                      "Mouse/cursors/arrow.png", "Keyboard/" + TavRecordFolder::kKeyLogFile};
    for (const QString& time : times) {
        for (const QString& prefix :
             {TavRecordFolder::kSystemAudioPrefix, TavRecordFolder::kMicrophonePrefix}) {
            names.append("Voice/" + prefix + time + ".wav");
            names.append("Voice/" + prefix + time + "_part0.wav");
        }
    }
    return names;
}

/// The times that the sound files of a recording started in the next seconds may be named after.
QStringList comingTimes() {
    QStringList times;
    const QDateTime now = QDateTime::currentDateTime();
    for (int second = -2; second <= 20; ++second)
        times.append(now.addSecs(second).toString(TavRecordFolder::kTimeFormat));
    return times;
}

/// The times of this recording's sound, from the segments it is writing.
QStringList recordingTimes(const QString& folder) {
    QStringList times;
    for (const QString& name : QDir(folder + "/Voice").entryList({"*_part0.wav"}, QDir::Files)) {
        QString time = name;
        time.remove(TavRecordFolder::kSystemAudioPrefix).remove(TavRecordFolder::kMicrophonePrefix);
        time.remove("_part0.wav");
        if (!times.contains(time))
            times.append(time);
    }
    return times;
}

bool waitForSound(const QString& folder) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < kHostWaitMs) {
        const QDir voice(folder + "/Voice");
        if (!voice.entryList({"system_audio_*_part0.wav"}, QDir::Files).isEmpty() &&
            !voice.entryList({"microphone_*_part0.wav"}, QDir::Files).isEmpty())
            return true;
        QTest::qWait(20);
    }
    return false;
}

/// Removes what stands at path, and plants `kind` there in its place.
bool swap(Outside& outside, Plant kind, const QString& path, QString& why) {
    ::unlink(QFile::encodeName(path).constData());
    return outside.plant(kind, path, why);
}

/// The recording's files that share their bytes with a file elsewhere.
QString notItsOwn(const QString& folder) {
    QStringList wrong;
    QDirIterator files(folder, QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        struct stat st {};
        if (::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink > 1)
            wrong.append(path + " is a hard link");
    }
    return wrong.join("; ");
}

/// A reader of a pipe that takes whatever is written into it, so that a writer never waits.
class PipeReader {
public:
    explicit PipeReader(const QString& path) {
        mFd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK);
        if (mFd >= 0)
            mThread = std::thread([this] {
                char block[65536];
                while (!mStop) {
                    const ssize_t got = ::read(mFd, block, sizeof block);
                    if (got > 0)
                        mBytes += got;
                    else
                        ::usleep(1000);
                }
            });
    }
    ~PipeReader() {
        mStop = true;
        if (mThread.joinable())
            mThread.join();
        if (mFd >= 0)
            ::close(mFd);
    }
    bool isOpen() const { return mFd >= 0; }
    qint64 bytes() const { return mBytes; }

private:
    int mFd = -1;
    std::atomic<bool> mStop{false};
    std::atomic<qint64> mBytes{0};
    std::thread mThread;
};

/// Does to every name that appears beside an export's target what another user who can write in
/// that folder can do, in a loop, until stopped: a file is swapped for a link to victim; a folder
/// (which they cannot enter) is moved aside and a folder of theirs put in its place, holding a
/// link to victim under the target's name.
class Swapper {
public:
    Swapper(const QString& folder, const QString& target, const QString& victim)
        : mFolder(QFile::encodeName(folder))
        , mTarget(QFile::encodeName(target))
        , mVictim(QFile::encodeName(victim)) {
        mThread = std::thread([this] { run(); });
    }
    ~Swapper() {
        mStop = true;
        mThread.join();
    }
    int swaps() const { return mSwaps; }

private:
    void run() {
        const QByteArray staged = mFolder + "/staged-link";
        QSet<QByteArray> done;
        while (!mStop) {
            DIR* dir = ::opendir(mFolder.constData());
            while (dir) {
                const dirent* entry = ::readdir(dir);
                if (!entry)
                    break;
                const QByteArray name(entry->d_name);
                if (name == "." || name == ".." || name == mTarget || name == "staged-link" ||
                    name.startsWith("moved-") || done.contains(name))
                    continue;
                const QByteArray path = mFolder + "/" + name;
                struct stat st {};
                if (::lstat(path.constData(), &st) != 0)
                    continue;
                bool swapped = false;
                if (S_ISDIR(st.st_mode)) {
                    const QByteArray aside = mFolder + "/moved-" + QByteArray::number(mSwaps);
                    swapped = ::rename(path.constData(), aside.constData()) == 0 &&
                              ::mkdir(path.constData(), 0777) == 0 &&
                              ::symlink(mVictim.constData(), (path + "/" + mTarget).constData()) == 0;
                } else {
                    ::unlink(staged.constData());
                    swapped = ::symlink(mVictim.constData(), staged.constData()) == 0 &&
                              ::rename(staged.constData(), path.constData()) == 0;
                }
                if (swapped) {
                    done.insert(name);
                    ++mSwaps;
                }
            }
            if (dir)
                ::closedir(dir);
        }
    }

    QByteArray mFolder;
    QByteArray mTarget;
    QByteArray mVictim;
    std::atomic<bool> mStop{false};
    std::atomic<int> mSwaps{0};
    std::thread mThread;
};

/// Another user's loop that exchanges two names in one step, over and over, until stopped: a
/// folder of theirs and a link of theirs, so that whoever looks at the name and then opens it may
/// see one and open the other.
class Exchanger {
public:
    Exchanger(const QString& one, const QString& other)
        : mOne(QFile::encodeName(one))
        , mOther(QFile::encodeName(other)) {
        mThread = std::thread([this] {
            while (!mStop) {
                if (::renameat2(AT_FDCWD, mOne.constData(), AT_FDCWD, mOther.constData(), RENAME_EXCHANGE) ==
                    0)
                    ++mSwaps;
            }
        });
    }
    ~Exchanger() {
        mStop = true;
        mThread.join();
    }
    int swaps() const { return mSwaps; }

private:
    QByteArray mOne;
    QByteArray mOther;
    std::atomic<bool> mStop{false};
    std::atomic<int> mSwaps{0};
    std::thread mThread;
};

/// Whether bytes begin as a file of the format of this suffix does.
bool looksLike(const QByteArray& bytes, const QString& suffix) {
    if (suffix == "gif")
        return bytes.startsWith("GIF8");
    if (suffix == "webp")
        return bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WEBP";
    if (suffix == "apng")
        return bytes.startsWith("\x89PNG");
    return bytes.mid(4, 4) == "ftyp";
}

QByteArray digest(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

} // namespace

class TestSharedFolder : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void recordingWritesOnlyItsFolder_data();
    void recordingWritesOnlyItsFolder();
    void recordingRefusesAFolderThatAnotherLinked();
    void folderSwappedForALinkAsItIsOpened_data();
    void folderSwappedForALinkAsItIsOpened();
    void exportRefusesWhatIsNoFile_data();
    void exportRefusesWhatIsNoFile();
    void exportPutsInPlaceOnlyWhatItWrote_data();
    void exportPutsInPlaceOnlyWhatItWrote();
    void exportTakesNoModeFromAnother_data();
    void exportTakesNoModeFromAnother();
    void loadRefusesWhatIsNoFile_data();
    void loadRefusesWhatIsNoFile();
    void loadJoinsSoundOnlyInItsFolder_data();
    void loadJoinsSoundOnlyInItsFolder();

private:
    QProcessEnvironment mEnvironment = HostTest::hostEnvironment(kTest);
    QString mRecording;
};

void TestSharedFolder::initTestCase() {
    QVERIFY2(QFileInfo(hostProgram()).isExecutable(), qPrintable(hostProgram()));
    // A recording to export, made in a folder of its own.
    mRecording = freshFolder("source") + "/recording";
    QProcess host;
    host.setProcessEnvironment(mEnvironment);
    host.start(hostProgram(), {"record", mRecording, "--seconds", "1", "--area", "0,0,160,120"});
    QVERIFY(host.waitForFinished(kHostWaitMs));
    QVERIFY2(host.exitCode() == 0, host.readAllStandardError().constData());
}

void TestSharedFolder::recordingWritesOnlyItsFolder_data() {
    QTest::addColumn<int>("plant");
    QTest::addColumn<bool>("whileRecording");
    const QList<QPair<const char*, Plant>> kinds{{"a link to a file of the user's", Plant::LinkToFile},
                                                 {"a link to nothing", Plant::DanglingLink},
                                                 {"a pipe", Plant::Pipe},
                                                 {"a hard link to a file of the user's", Plant::HardLink}};
    for (const auto& kind : kinds) {
        QTest::addRow("%s at every name, before the start", kind.first) << int(kind.second) << false;
        QTest::addRow("%s at every name, while it records", kind.first) << int(kind.second) << true;
    }
    QTest::newRow("track folders linked to folders of the user's, before the start")
        << int(Plant::FolderLink) << false;
    QTest::newRow("track folders moved aside for links to folders of the user's, while it records")
        << int(Plant::FolderLink) << true;
}

void TestSharedFolder::recordingWritesOnlyItsFolder() {
    QFETCH(int, plant);
    QFETCH(bool, whileRecording);
    const Plant kind = Plant(plant);
    const QString work = freshFolder(QString("record-%1-%2").arg(plant).arg(whileRecording));
    const QString folder = work + "/recording";
    Outside outside(work + "/outside");
    QString why;
    const QStringList trackFolders{TavRecordFolder::kScreenFolder, TavRecordFolder::kMouseFolder,
                                   TavRecordFolder::kKeyboardFolder, TavRecordFolder::kVoiceFolder};
    if (kind == Plant::FolderLink && !whileRecording) {
        for (const QString& name : trackFolders)
            QVERIFY2(outside.plant(kind, folder + "/" + name, why), qPrintable(why));
    } else if (!whileRecording) {
        // What an earlier recording and the other user left: every name a recording will write.
        for (const QString& name : recordingNames(comingTimes()))
            QVERIFY2(outside.plant(kind, folder + "/" + name, why), qPrintable(why));
    }
    QProcess host;
    host.setProcessEnvironment(mEnvironment);
    host.start(hostProgram(), {"record", folder, "--seconds", "600", "--area", "0,0,160,120", "--keyboard",
                               "--system-audio", "--microphone"});
    QVERIFY2(HostTest::waitForRecording(host, kHostWaitMs), host.readAllStandardError().constData());
    QVERIFY2(waitForSound(folder), "no sound was written");
    const QStringList names = recordingNames(recordingTimes(folder));
    // The pointer's shape is seen, and its picture written, once the pointer is in the area.
    const QString picture = folder + "/Mouse/cursors/arrow.png";
    for (int move = 0; move < 50 && !isRegular(picture); ++move) {
        QProcess::execute("xdotool", {"mousemove", QString::number(20 + move % 2), "20"});
        QTest::qWait(50);
    }
    QProcess::execute("xdotool", {"key", "a"});
    if (whileRecording && kind == Plant::FolderLink) {
        // What the folder's other writer can do to folders they cannot empty: move them aside.
        for (const QString& name : trackFolders) {
            const QByteArray path = QFile::encodeName(folder + "/" + name);
            QCOMPARE(::rename(path.constData(), (path + "-moved").constData()), 0);
            QVERIFY2(outside.plant(kind, folder + "/" + name, why), qPrintable(why));
        }
    } else if (whileRecording) {
        // Every file the recording has open or writes at its stop, swapped now.
        for (const QString& name : names)
            QVERIFY2(swap(outside, kind, folder + "/" + name, why), qPrintable(why));
    }
    host.terminate();
    const bool ended = host.waitForFinished(kHostWaitMs);
    if (!ended) {
        host.kill();
        host.waitForFinished();
    }
    const QString errors = QString::fromUtf8(host.readAllStandardError());
    QVERIFY2(ended, qPrintable("the recording did not end: " + errors));
    QCOMPARE(host.exitStatus(), QProcess::NormalExit);

    // Nothing of the user's outside the folder was written, nor made.
    const QString changes = outside.changes();
    QVERIFY2(changes.isEmpty(), qPrintable(changes + "\n" + errors));
    // The folder loads by a metadata file that is the recording's own.
    const QString meta = folder + "/" + TavRecordFolder::kMetaFile;
    QVERIFY2(isRegular(meta), qPrintable(meta + " is no file of the recording's\n" + errors));
    TavRecordMeta read;
    QVERIFY2(TavRecordMeta::fromBytes(readAll(meta), read), qPrintable(errors));
    if (!whileRecording) {
        const QString shared = notItsOwn(folder);
        QVERIFY2(shared.isEmpty(), qPrintable(shared));
        // What stood at the names before the start is gone: the recording is whole, and its own.
        QVERIFY2(host.exitCode() == 0, qPrintable(errors));
        for (const QString& name : names + QStringList{"Screen", "Mouse", "Keyboard", "Voice"}) {
            const QString path = folder + "/" + name;
            QVERIFY2(!isLink(path), qPrintable(path + " is still a link"));
        }
    }
}

void TestSharedFolder::recordingRefusesAFolderThatAnotherLinked() {
    // The recording's folder named in a folder that another user can write, who put a link of
    // theirs there to a folder of the user's; its files have the names that a recording clears.
    const QString work = freshFolder("linked-by-another");
    const QString mine = work + "/the-user's";
    QDir().mkpath(mine + "/Screen");
    for (const QString& name : {QString("TrackManager.meta"), QString("Screen/frame_indexes.dat")}) {
        QFile file(mine + "/" + name);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("the user's own " + name.toUtf8()) > 0);
    }
    const QString folder = work + "/recording";
    const QByteArray link = QFile::encodeName(folder);
    QCOMPARE(::symlink(QFile::encodeName(mine).constData(), link.constData()), 0);
    // Another user's link: the test, as root, gives it to nobody.
    QCOMPARE(::lchown(link.constData(), 65534, 65534), 0);
    QProcess host;
    host.setProcessEnvironment(mEnvironment);
    host.start(hostProgram(), {"record", folder, "--seconds", "1", "--area", "0,0,160,120"});
    QVERIFY(host.waitForFinished(kHostWaitMs));
    const QString errors = QString::fromUtf8(host.readAllStandardError());
    QVERIFY2(host.exitCode() == 1 && errors.contains("link that another user made"), qPrintable(errors));
    QCOMPARE(readAll(mine + "/TrackManager.meta"), QByteArray("the user's own TrackManager.meta"));
    QCOMPARE(readAll(mine + "/Screen/frame_indexes.dat"),
             QByteArray("the user's own Screen/frame_indexes.dat"));
    QCOMPARE(QDir(mine).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList({"Screen", "TrackManager.meta"}));
}

void TestSharedFolder::folderSwappedForALinkAsItIsOpened_data() {
    QTest::addColumn<bool>("exporting");
    QTest::newRow("the recording's folder") << false;
    QTest::newRow("the folder of an export's target") << true;
}

void TestSharedFolder::folderSwappedForALinkAsItIsOpened() {
    QFETCH(bool, exporting);
    const QString work = freshFolder(exporting ? "swapped-export-folder" : "swapped-recording-folder");
    // A folder of the user's elsewhere, holding a file at a name that is written.
    const QString mine = work + "/the-user's";
    const QString kept = exporting ? QStringLiteral("out.gif") : QStringLiteral("TrackManager.meta");
    const QByteArray bytes = "the user's own " + kept.toUtf8();
    QDir().mkpath(mine);
    QFile file(mine + "/" + kept);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    file.close();
    // Where the user records or exports, in a folder that the other user can write: a folder of
    // theirs, which their loop exchanges with their link to the user's folder.
    const QString name = work + (exporting ? "/exports" : "/recording");
    const QString link = work + "/their-link";
    QVERIFY(QDir().mkpath(name));
    QCOMPARE(::chown(QFile::encodeName(name).constData(), 65534, 65534), 0);
    QCOMPARE(::symlink(QFile::encodeName(mine).constData(), QFile::encodeName(link).constData()), 0);
    QCOMPARE(::lchown(QFile::encodeName(link).constData(), 65534, 65534), 0);
    // Not even for a moment is anything made in the user's folder.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    QVERIFY(watch >= 0);
    QVERIFY(::inotify_add_watch(watch, QFile::encodeName(mine).constData(),
                                IN_CREATE | IN_MODIFY | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                    IN_ATTRIB) >= 0);
    Exchanger exchanger(name, link);
    // The look and the open are moments apart: the loop catches them in some of the runs.
    constexpr int kRuns = 20;
    for (int run = 0; run < kRuns; ++run) {
        QProcess host;
        host.setProcessEnvironment(mEnvironment);
        if (exporting)
            host.start(hostProgram(), {"export", mRecording, name + "/out.gif"});
        else
            host.start(hostProgram(), {"record", name, "--seconds", "0.3", "--area", "0,0,64,64"});
        QVERIFY(host.waitForFinished(kHostWaitMs));
        const QString errors = QString::fromUtf8(host.readAllStandardError());
        QCOMPARE(QDir(mine).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
                 QStringList{kept});
        QCOMPARE(readAll(mine + "/" + kept), bytes);
        // A refusal names the folder.
        QVERIFY2(host.exitCode() == 0 || errors.contains(name), qPrintable(errors));
    }
    QVERIFY(exchanger.swaps() > 0);
    QStringList made;
    alignas(inotify_event) char events[4096];
    for (ssize_t got = 0; (got = ::read(watch, events, sizeof events)) > 0;) {
        for (char* at = events; at < events + got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            made.append(event->len ? QFile::decodeName(event->name) : QStringLiteral("the folder"));
            at += sizeof(inotify_event) + event->len;
        }
    }
    ::close(watch);
    QVERIFY2(made.isEmpty(), qPrintable("touched in the user's folder: " + made.join(", ")));
}

void TestSharedFolder::exportRefusesWhatIsNoFile_data() {
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<bool>("throughLink");
    for (const QString suffix : {"gif", "webp", "apng", "mp4"}) {
        QTest::addRow("a pipe at the %s", qPrintable(suffix)) << suffix << false;
        QTest::addRow("a link to a pipe at the %s", qPrintable(suffix)) << suffix << true;
    }
}

void TestSharedFolder::exportRefusesWhatIsNoFile() {
    QFETCH(QString, suffix);
    QFETCH(bool, throughLink);
    const QString work = freshFolder("export-pipe-" + suffix + (throughLink ? "-link" : ""));
    const QString pipe = work + "/pipe";
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0666), 0);
    const QString target = work + "/out." + suffix;
    if (throughLink)
        QCOMPARE(::symlink(QFile::encodeName(pipe).constData(), QFile::encodeName(target).constData()), 0);
    else
        QCOMPARE(::rename(QFile::encodeName(pipe).constData(), QFile::encodeName(target).constData()), 0);
    PipeReader reader(throughLink ? pipe : target);
    QVERIFY(reader.isOpen());

    QProcess host;
    host.setProcessEnvironment(mEnvironment);
    host.start(hostProgram(), {"export", mRecording, target});
    QVERIFY(host.waitForFinished(kHostWaitMs));
    // What the host said, last line last (Qt may still talk after it).
    const QStringList lines = QString::fromUtf8(host.readAllStandardError())
                                  .split('\n')
                                  .filter(QRegularExpression("^tavro-host: "));
    QCOMPARE(host.exitCode(), 1);
    QCOMPARE(reader.bytes(), qint64(0));
    // The last line names the target and why.
    QVERIFY2(!lines.isEmpty() && lines.last().contains(target) && lines.last().contains("not a regular file"),
             qPrintable(lines.join('\n')));
    QVERIFY(throughLink ? isLink(target) : !isRegular(target));
}

void TestSharedFolder::exportPutsInPlaceOnlyWhatItWrote_data() {
    QTest::addColumn<QString>("suffix");
    for (const QString suffix : {"gif", "webp", "apng", "mp4"})
        QTest::newRow(qPrintable(suffix)) << suffix;
}

void TestSharedFolder::exportPutsInPlaceOnlyWhatItWrote() {
    QFETCH(QString, suffix);
    const QString work = freshFolder("export-swap-" + suffix);
    const QString exports = work + "/exports";
    QDir().mkpath(exports);
    // The user's earlier export at the target, and a file of theirs elsewhere.
    const QString target = exports + "/out." + suffix;
    const QByteArray earlier = "the user's earlier export";
    QFile old(target);
    QVERIFY(old.open(QIODevice::WriteOnly) && old.write(earlier) == earlier.size());
    old.close();
    const QString victim = work + "/victim";
    const QByteArray victimBytes = "a file of the user's that the other user links to";
    QFile file(victim);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(victimBytes) == victimBytes.size());
    file.close();

    // The last step of an MP4, a copy, is over in moments: the other user's loop may need a few
    // exports to catch it.
    constexpr int kExports = 20;
    int swaps = 0;
    for (int run = 0; run < kExports && swaps == 0; ++run) {
        QProcess host;
        host.setProcessEnvironment(mEnvironment);
        {
            Swapper swapper(exports, QFileInfo(target).fileName(), victim);
            host.start(hostProgram(), {"export", mRecording, target});
            QVERIFY(host.waitForFinished(kHostWaitMs));
            swaps = swapper.swaps();
        }
        const QString errors = QString::fromUtf8(host.readAllStandardError());
        // Nothing outside was written, and what took the target's place is the export itself.
        QCOMPARE(digest(readAll(victim)), digest(victimBytes));
        QVERIFY2(isRegular(target), qPrintable(target + " is no file of the export's\n" + errors));
        QVERIFY2(host.exitCode() == 0, qPrintable(errors));
        QVERIFY2(looksLike(readAll(target), suffix), qPrintable(target + " holds no " + suffix));
    }
    QVERIFY2(swaps > 0, "the export wrote nothing beside its target that the other user saw");
}

void TestSharedFolder::exportTakesNoModeFromAnother_data() {
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<bool>("hardLink");
    for (const QString suffix : {"gif", "webp", "apng", "mp4"}) {
        QTest::addRow("a link to another user's file at the %s", qPrintable(suffix)) << suffix << false;
        QTest::addRow("a hard link to another user's file at the %s", qPrintable(suffix)) << suffix << true;
    }
}

void TestSharedFolder::exportTakesNoModeFromAnother() {
    QFETCH(QString, suffix);
    QFETCH(bool, hardLink);
    const QString work = freshFolder("export-mode-" + suffix + (hardLink ? "-hard" : ""));
    // The other user's file, which anyone may read and write, and set-user-id besides.
    const QString theirs = work + "/theirs";
    const QByteArray theirBytes = "the other user's file";
    QFile file(theirs);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(theirBytes) == theirBytes.size());
    file.close();
    const QByteArray their = QFile::encodeName(theirs);
    QCOMPARE(::chown(their.constData(), 65534, 65534), 0);
    QCOMPARE(::chmod(their.constData(), 04777), 0);
    const QString target = work + "/out." + suffix;
    const QByteArray at = QFile::encodeName(target);
    QCOMPARE(hardLink ? ::link(their.constData(), at.constData())
                      : ::symlink(their.constData(), at.constData()),
             0);
    if (!hardLink)
        QCOMPARE(::lchown(at.constData(), 65534, 65534), 0);

    // A user who keeps their exports to themselves.
    QProcess host;
    host.setProcessEnvironment(mEnvironment);
    host.start("/bin/sh",
               {"-c", "umask 077 && exec \"$0\" \"$@\"", hostProgram(), "export", mRecording, target});
    QVERIFY(host.waitForFinished(kHostWaitMs));
    const QString errors = QString::fromUtf8(host.readAllStandardError());
    QVERIFY2(host.exitCode() == 0, qPrintable(errors));
    QCOMPARE(readAll(theirs), theirBytes);
    QVERIFY2(isRegular(target) && looksLike(readAll(target), suffix), qPrintable(errors));
    struct stat st {};
    QCOMPARE(::lstat(at.constData(), &st), 0);
    QCOMPARE(st.st_uid, ::geteuid());
    // The umask's mode, not one that the other user chose for the export.
    QCOMPARE(QString::number(st.st_mode & 07777, 8), QStringLiteral("600"));
}

void TestSharedFolder::loadRefusesWhatIsNoFile_data() {
    QTest::addColumn<QString>("name");
    for (const QString name : {"TrackManager.meta", "Screen/screen_record.mp4", "Screen/frame_indexes.dat",
                               "Mouse/mousemoves-0.json", "Mouse/cursor.json"})
        QTest::addRow("a pipe at %s", qPrintable(name)) << name;
}

void TestSharedFolder::loadRefusesWhatIsNoFile() {
    // A pipe where a file of the recording belongs would keep the export waiting for a writer.
    QFETCH(QString, name);
    const QString work = freshFolder("load-pipe-" + QString(name).replace('/', '-'));
    const QString folder = work + "/recording";
    QVERIFY(QProcess::execute("cp", {"-r", mRecording, folder}) == 0);
    const QString path = folder + "/" + name;
    QVERIFY(QFile::remove(path));
    QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0666), 0);
    QProcess host;
    host.setProcessEnvironment(mEnvironment);
    host.start(hostProgram(), {"export", folder, work + "/out.gif"});
    const bool ended = host.waitForFinished(20000);
    if (!ended) {
        host.kill();
        host.waitForFinished();
    }
    QVERIFY2(ended, "the export waits on the pipe");
    const QStringList lines = QString::fromUtf8(host.readAllStandardError())
                                  .split('\n')
                                  .filter(QRegularExpression("^tavro-host: "));
    QCOMPARE(host.exitCode(), 1);
    QVERIFY2(!lines.isEmpty() && lines.last().contains(path), qPrintable(lines.join('\n')));
    QVERIFY(!QFileInfo::exists(work + "/out.gif"));
}

void TestSharedFolder::loadJoinsSoundOnlyInItsFolder_data() {
    QTest::addColumn<bool>("folderLinked");
    QTest::newRow("the sound folder linked to a folder of the user's") << true;
    QTest::newRow("a link to a file of the user's at the joined name") << false;
}

void TestSharedFolder::loadJoinsSoundOnlyInItsFolder() {
    // Sound left in its segments (a stop on a full disk) is joined when the folder is loaded.
    QFETCH(bool, folderLinked);
    const QString work = freshFolder(QString("load-%1").arg(folderLinked));
    const QString recording = work + "/recording";
    const QString outside = work + "/outside";
    QDir().mkpath(recording);
    QDir().mkpath(outside);
    const QString voice = recording + "/" + TavRecordFolder::kVoiceFolder;
    const QString base = TavRecordFolder::kSystemAudioPrefix + "20260101_120000";
    const QString segments = folderLinked ? outside : voice;
    QDir().mkpath(segments);
    QVERIFY(PlaybackTest::writeTone(segments + "/" + base + "_part0.wav", 44100, 2, 0.5, 0.5));
    QVERIFY(PlaybackTest::writeTone(segments + "/" + base + "_part1.wav", 44100, 2, 0.5, 0.5));
    const QString victim = outside + "/victim";
    const QByteArray victimBytes = "a file of the user's";
    QFile file(victim);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(victimBytes) == victimBytes.size());
    file.close();
    if (folderLinked)
        QCOMPARE(::symlink(QFile::encodeName(outside).constData(), QFile::encodeName(voice).constData()), 0);
    else
        QCOMPARE(::symlink(QFile::encodeName(victim).constData(),
                           QFile::encodeName(voice + "/" + base + ".wav").constData()),
                 0);
    QMap<QString, QByteArray> before;
    for (const QString& name : QDir(outside).entryList(QDir::Files))
        before.insert(name, digest(readAll(outside + "/" + name)));

    const QString played = TavPlaybackVoiceTrack::soundFile(voice, TavRecordFolder::kSystemAudioPrefix);
    QVERIFY(!played.isEmpty());
    QMap<QString, QByteArray> after;
    for (const QString& name : QDir(outside).entryList(QDir::Files))
        after.insert(name, digest(readAll(outside + "/" + name)));
    QCOMPARE(after, before);
    if (!folderLinked) {
        // Joined into a file of the folder's own, where the link stood.
        QVERIFY2(isRegular(voice + "/" + base + ".wav"), qPrintable(played));
        QCOMPARE(played, voice + "/" + base + ".wav");
    }
}

QTEST_MAIN(TestSharedFolder)
#include "tst_shared_folder.moc"
