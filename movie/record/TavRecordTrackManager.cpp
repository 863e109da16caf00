#include "movie/record/TavRecordTrackManager.h"

#include "movie/format/TavFrameIndexFile.h"
#include "movie/format/TavRecordFolder.h"
#include "movie/format/TavRecordMeta.h"
#include "movie/record/TavFrameClock.h"
#include "movie/record/TavRecordKeyboardTrack.h"
#include "movie/record/TavRecordMouseTrack.h"
#include "movie/record/TavRecordScreenTrack.h"
#include "movie/record/TavRecordTrackThreadWrap.h"
#include "movie/record/TavRecordVoiceTrack.h"
#include "platform/style/TavStyle.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace {
constexpr int kScreenQuality = 100;
constexpr qint64 kMegabyte = 1024 * 1024;
constexpr std::int64_t kNsPerMs = 1000000;

/// Marks a call as running for as long as it is in scope.
class BusyScope {
public:
    explicit BusyScope(int& depth)
        : mDepth(depth) {
        ++mDepth;
    }
    ~BusyScope() { --mDepth; }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    int& mDepth;
};
} // namespace

TavRecordTrackManager::TavRecordTrackManager(const QRect& area, const Config& config, QObject* parent)
    : QObject(parent)
    , mArea(makeEvenRect(area))
    , mAskedSize(area.size())
    , mPixelRatio(getPixelRatio(mArea))
    , mDevicePixelRatio(getDevicePixelRatio(mArea))
    , mConfig(config)
    , mClock(new TavFrameClock([this](std::int64_t frame) { onRecordTick(frame); }))
    , mSpaceCheck(new QTimer(this))
    , mFiles(config.folder.isValid() ? config.folder
                                     : (QDir().mkpath(config.outputDir), TavFolder::open(config.outputDir)))
    , mStopReserve(mFiles) {
    mSpaceCheck->setInterval(kSpaceCheckMs);
    connect(mSpaceCheck, &QTimer::timeout, this, &TavRecordTrackManager::onSpaceCheck);
    createRecordTracks();
}

TavRecordTrackManager::~TavRecordTrackManager() {
    if (mRecording)
        stop();
    // No tick may reach a wrap that is going.
    mClock->stop();
    releaseResources();
    for (TavRecordTrackThreadWrap* wrap : mWraps)
        delete wrap;
    mWraps.clear();
    delete mVoice;
    delete mClock;
}

QStringList TavRecordTrackManager::recordingFiles(const Config& config) {
    using namespace TavRecordFolder;
    // Names in the longest form that they take: files written whole at the stop get a temporary
    // name beside them (".XXXXXX"), the sound's segments a number.
    const QString whole = QStringLiteral(".XXXXXX");
    QStringList files{kMetaFile + whole, kStopReserveFile, QStringLiteral(".write-check-XXXXXX")};
    if (config.screen)
        files << join(kScreenFolder, kScreenVideo) << join(kScreenFolder, kFrameIndexFile + whole);
    if (config.mouse)
        files << join(kMouseFolder, kMouseMovesFile + whole) << join(kMouseFolder, kMouseClicksFile + whole)
              << join(kMouseFolder, kCursorFile + whole)
              << join(join(kMouseFolder, kCursorPictureFolder),
                      cursorPictureName(QString(23, QLatin1Char('x'))));
    if (config.keyboard)
        files << join(kKeyboardFolder, kKeyLogFile + whole);
    if (config.systemAudio || config.microphone) {
        const QDateTime time(QDate(2000, 1, 1), QTime(0, 0));
        for (const QString& prefix : {kSystemAudioPrefix, kMicrophonePrefix})
            files << segmentFile(audioFile(kVoiceFolder, prefix, time), 999999999);
    }
    return files;
}

bool TavRecordTrackManager::prepareFolder(const Config& config, QString& error, TavFolder* opened) {
    const QString folder = config.outputDir;
    if (folder.isEmpty()) {
        error = QStringLiteral("no recording folder given");
        return false;
    }
    // Every file is opened by its whole path somewhere (the video by libav, the sound by the
    // audio recorder): a path that the system does not take would only fail at the stop.
    const QString absolute = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    for (const QString& name : recordingFiles(config)) {
        const int bytes = QFile::encodeName(TavRecordFolder::join(absolute, name)).size();
        if (bytes > kLongestPath) {
            error =
                QStringLiteral("cannot record into %1: the path of its file %2 would be %3 bytes, and the "
                               "system takes at most %4 (%5)")
                    .arg(
                        folder, name, QString::number(bytes), QString::number(kLongestPath),
                        QString::fromStdString(std::make_error_code(std::errc::filename_too_long).message()));
            return false;
        }
    }
    // The folders that this start makes go again when it is refused: a refused start leaves the
    // disk as it found it.
    QStringList made;
    const auto refuse = [&made] {
        for (auto it = made.crbegin(); it != made.crend(); ++it)
            QDir().rmdir(*it);
        return false;
    };
    QStringList missing;
    for (QFileInfo info(absolute); !info.exists() && !info.isSymLink(); info.setFile(info.absolutePath())) {
        missing.prepend(info.absoluteFilePath());
        if (info.isRoot() || info.absolutePath() == info.absoluteFilePath())
            break;
    }
    for (const QString& path : qAsConst(missing)) {
        errno = 0;
        if (!QDir().mkdir(path)) {
            // Qt tells no reason; the system's call just made has one.
            const int code = errno;
            QString reason =
                code ? QString::fromLocal8Bit(std::strerror(code)) : QStringLiteral("unknown reason");
            // exFAT and FAT answer so for a name that they do not take (a ':', say).
            if (code == ENOENT && QFileInfo(QFileInfo(path).absolutePath()).isDir())
                reason +=
                    QStringLiteral(" (the folder above is there: its file system does not take this name)");
            error = QStringLiteral("cannot create the folder %1: %2").arg(path, reason);
            return refuse();
        }
        made.append(path);
    }
    if (!QFileInfo(absolute).isDir()) {
        error = QStringLiteral("cannot create the folder %1: %2")
                    .arg(folder,
                         QString::fromStdString(std::make_error_code(std::errc::not_a_directory).message()));
        return refuse();
    }
    const TavFolder files = TavFolder::open(folder, &error);
    if (!files.isValid())
        return refuse();
    if (opened)
        *opened = files;
    {
        QTemporaryFile probe(TavRecordFolder::join(folder, QStringLiteral(".write-check-XXXXXX")));
        if (!probe.open()) {
            error = QStringLiteral("cannot write into the folder %1: %2").arg(folder, probe.errorString());
            return refuse();
        }
    }
    const qint64 free = TavDiskReserve::freeBytes(folder);
    // The reserve, and the room that the recording holds beside it until the stop gives it back.
    if (free >= 0 && free < kDiskReserveBytes + TavDiskReserve::kHeldBytes) {
        error = QStringLiteral("the disk of %1 is nearly full: %2 MB free, a recording needs %3 MB")
                    .arg(folder, QString::number(free / kMegabyte),
                         QString::number(kDiskReserveBytes / kMegabyte));
        return refuse();
    }
    return TavRecordFolder::clearEarlierRecording(files, error);
}

QRect TavRecordTrackManager::makeEvenRect(const QRect& area) {
    const int width = area.width() % 2 ? area.width() + 1 : area.width();
    const int height = area.height() % 2 ? area.height() + 1 : area.height();
    return QRect(area.x(), area.y(), width, height);
}

void TavRecordTrackManager::createRecordTracks() {
    const auto trackFolder = [this](const QString& name) {
        QString error;
        const TavFolder folder = mFiles.sub(name, &error);
        if (!folder.isValid())
            qCritical().noquote() << "Cannot record into" << TavRecordFolder::join(mConfig.outputDir, name)
                                  << ":" << error;
        return folder;
    };
    if (mConfig.screen) {
        auto* track = new TavRecordScreenTrack(mArea, trackFolder(TavRecordFolder::kScreenFolder), nullptr,
                                               kScreenQuality);
        track->setAskedSize(mAskedSize);
        mWraps.append(new TavRecordTrackThreadWrap(track, this));
    }
    if (mConfig.mouse) {
        auto* track = new TavRecordMouseTrack(mArea, trackFolder(TavRecordFolder::kMouseFolder), nullptr);
        mWraps.append(new TavRecordTrackThreadWrap(track, this));
    }
    if (mConfig.keyboard) {
        auto* track =
            new TavRecordKeyboardTrack(mArea, trackFolder(TavRecordFolder::kKeyboardFolder), nullptr);
        mWraps.append(new TavRecordTrackThreadWrap(track, this));
    }
    if (mConfig.systemAudio || mConfig.microphone) {
        mVoice = new TavRecordVoiceTrack(mArea, trackFolder(TavRecordFolder::kVoiceFolder), this);
        mVoice->setSystemAudioEnabled(mConfig.systemAudio);
        mVoice->setMicrophoneEnabled(mConfig.microphone);
    }
}

void TavRecordTrackManager::deleteWhenIdle() {
    if (mDepth == 0) {
        delete this;
        return;
    }
    // Out of the parent's hands, which may be going; the running call ends, then deletes it.
    setParent(nullptr);
    mDeleteAsked = true;
    stop();
}

void TavRecordTrackManager::afterCall() {
    if (mDeleteAsked && mDepth == 0)
        delete this;
}

void TavRecordTrackManager::start() {
    if ((mRecording && !mPaused) || mDepth > 0)
        return;
    const bool first = !mRecording && !mPaused;
    for (TavRecordTrackThreadWrap* wrap : mWraps)
        wrap->startRecording();
    // The frame that the clock hands out as it starts finds every track started and free to take it.
    for (TavRecordTrackThreadWrap* wrap : mWraps)
        wrap->waitForIdle(kStopWaitMs);
    if (mVoice)
        mVoice->start();
    // Time counts from the moment the clock runs, after the tracks (sound above all) have started.
    if (first) {
        mStopReserve.hold();
        mFault.clear();
        mFrameCount = 0;
        mFrameLimitTold = false;
    } else {
        mPaused = false;
    }
    mRecording = true;
    if (first)
        mClock->start(mConfig.fps);
    else
        mClock->resume();
    // The sound of this stretch begins where its first frame lies.
    if (mVoice)
        mVoice->setTimeOrigin(mClock->startedAt());
    mSpaceCheck->start();
}

void TavRecordTrackManager::onSpaceCheck() {
    if (!mRecording || mDepth > 0)
        return;
    const qint64 free = TavDiskReserve::freeBytes(mConfig.outputDir);
    const TavRecordScreenTrack* screen = screenTrack();
    const bool videoEnded = screen && screen->diskFull();
    if (!videoEnded && (free < 0 || free >= kDiskReserveBytes))
        return;
    const QString message =
        QStringLiteral("The disk of %1 is nearly full (%2 MB free): the recording was stopped")
            .arg(mConfig.outputDir, QString::number(free / kMegabyte));
    stopByItself(message);
}

void TavRecordTrackManager::onFrameLimit() {
    // A pause or stop that runs now leaves the recording where it is; a resume asks again.
    if (!mRecording || mPaused || mDepth > 0) {
        mFrameLimitTold = false;
        return;
    }
    stopByItself(
        QStringLiteral("The recording in %1 reached the %2 frames that a recording holds: it was stopped")
            .arg(mConfig.outputDir, QString::number(TavFrameIndexFile::kMaxEntries)));
}

void TavRecordTrackManager::stopByItself(const QString& message) {
    qWarning().noquote() << message;
    {
        BusyScope busy(mDepth);
        // A stop that comes in while the sound settles ends the recording itself and tells of
        // the fault: it is known from the start.
        mFault = message;
        stopTracks();
        emit sigStoppedByItself(message);
    }
    afterCall();
}

void TavRecordTrackManager::onRecordTick(std::int64_t frame) {
    // The clock runs only between a start and a pause or stop, which stop it before they go on,
    // and the wraps stay as they are while it runs.
    if (frame >= TavFrameIndexFile::kMaxEntries) {
        // The frame index of a longer recording could not be read back. The stop is the
        // manager's thread's to make.
        if (!mFrameLimitTold.exchange(true))
            QMetaObject::invokeMethod(this, &TavRecordTrackManager::onFrameLimit, Qt::QueuedConnection);
        return;
    }
    for (TavRecordTrackThreadWrap* wrap : mWraps)
        wrap->triggerFrame(int(frame));
    mFrameCount = int(frame) + 1;
}

void TavRecordTrackManager::countClockFrames() {
    // Frames that recorded time holds but that no tick reached (the process was stopped, its clock
    // thread found no processor) are the tracks' to fill in: each shows what came before it.
    mFrameCount = int(std::min<std::int64_t>(mClock->frames(), TavFrameIndexFile::kMaxEntries));
}

void TavRecordTrackManager::pause() {
    if (!mRecording || mPaused || mDepth > 0)
        return;
    {
        BusyScope busy(mDepth);
        mClock->pause();
        mSpaceCheck->stop();
        countClockFrames();
        mPaused = true;
        for (TavRecordTrackThreadWrap* wrap : mWraps)
            wrap->pauseRecording();
        if (mVoice)
            mVoice->pause();
    }
    afterCall();
}

void TavRecordTrackManager::stop() {
    if (!mRecording)
        return;
    {
        BusyScope busy(mDepth);
        stopTracks();
    }
    afterCall();
}

void TavRecordTrackManager::stopTracks() {
    if (!mStopping) {
        mStopping = true;
        mClock->stop();
        mSpaceCheck->stop();
        countClockFrames();
        mStopDuration = mClock->recordedNs() / kNsPerMs;
        // Sound ends with the clock, not when the other tracks have finished writing. The pause
        // waits for the microphone's file and serves events: a stop served there does the rest.
        if (mVoice && !mPaused) {
            mVoice->pause();
            if (!mRecording)
                return;
        }
    }
    const qint64 duration = mStopDuration;
    // Each track is stopped once: a second stop would find its files closed. The sound's stop
    // waits for the microphone's file too, and a stop served there finds the tracks stopped.
    if (!mTracksStopped) {
        mTracksStopped = true;
        for (TavRecordTrackThreadWrap* wrap : mWraps)
            wrap->stopRecording(mFrameCount, duration);
        for (TavRecordTrackThreadWrap* wrap : mWraps)
            wrap->waitForIdle(kStopWaitMs);
    }
    if (mVoice) {
        mVoice->stop(mFrameCount, duration);
        if (!mRecording)
            return;
    }
    const bool metaSaved = saveManagerMetadata(duration);
    mRecording = false;
    mStopping = false;
    mTracksStopped = false;
    mPaused = false;
    QStringList incomplete = incompleteFiles();
    if (!metaSaved && !incomplete.contains(TavRecordFolder::kMetaFile))
        incomplete.append(TavRecordFolder::kMetaFile);
    const auto addFault = [this](const QString& fault) {
        qCritical().noquote() << fault;
        mFault = mFault.isEmpty() ? fault : mFault + QStringLiteral("; ") + fault;
    };
    if (!incomplete.isEmpty())
        addFault(QStringLiteral("The recording in %1 is not whole: %2 could not be written")
                     .arg(mConfig.outputDir, incomplete.join(QStringLiteral(", "))));
    // Its first frame went to the screen track as the clock started: a video without a picture
    // means that the screen could not be captured at all, and there is nothing to export.
    if (const TavRecordScreenTrack* screen = screenTrack()) {
        const QString reason = screen->noPictureReason();
        if (!reason.isEmpty())
            addFault(
                QStringLiteral("The recording in %1 holds no picture: %2").arg(mConfig.outputDir, reason));
    }
}

QStringList TavRecordTrackManager::incompleteFiles() const {
    QStringList missing;
    const auto check = [&](const QString& folder, const QString& name) {
        if (mFiles.existingSub(folder).size(name) <= 0)
            missing.append(folder + QLatin1Char('/') + name);
    };
    if (mConfig.screen) {
        // A video that has bytes may still lack its end: the track knows whether it was finished.
        const TavRecordScreenTrack* screen = screenTrack();
        if (!screen || !screen->videoWhole())
            missing.append(TavRecordFolder::kScreenFolder + QLatin1Char('/') + TavRecordFolder::kScreenVideo);
        if (mFiles.existingSub(TavRecordFolder::kScreenFolder).size(TavRecordFolder::kFrameIndexFile) !=
            TavFrameIndexFile::toBytes(QVector<qint32>(mFrameCount)).size())
            missing.append(TavRecordFolder::kScreenFolder + QLatin1Char('/') +
                           TavRecordFolder::kFrameIndexFile);
    }
    if (mConfig.mouse) {
        for (const QString& name : {TavRecordFolder::kMouseMovesFile, TavRecordFolder::kMouseClicksFile,
                                    TavRecordFolder::kCursorFile})
            check(TavRecordFolder::kMouseFolder, name);
    }
    if (mConfig.keyboard)
        check(TavRecordFolder::kKeyboardFolder, TavRecordFolder::kKeyLogFile);
    // Sound whose segments could not be joined is kept in them, and the folder's sound is not
    // whole. Segments of an earlier recording into the same folder are that recording's.
    if (mVoice) {
        for (const QString& segment : mVoice->leftoverSegments())
            missing.append(TavRecordFolder::kVoiceFolder + QLatin1Char('/') + segment);
    }
    return missing;
}

void TavRecordTrackManager::releaseResources() {
    if (TavRecordScreenTrack* screen = screenTrack())
        screen->releaseCapture();
}

void TavRecordTrackManager::updateRecordArea(const QRect& area) {
    mArea = makeEvenRect(area);
    mAskedSize = area.size();
    for (TavRecordTrackThreadWrap* wrap : mWraps)
        wrap->track()->setArea(mArea);
    if (TavRecordScreenTrack* screen = screenTrack())
        screen->setAskedSize(mAskedSize);
    if (mVoice)
        mVoice->setArea(mArea);
}

TavRecordScreenTrack* TavRecordTrackManager::screenTrack() const {
    for (TavRecordTrackThreadWrap* wrap : mWraps) {
        if (auto* track = qobject_cast<TavRecordScreenTrack*>(wrap->track()))
            return track;
    }
    return nullptr;
}

TavRecordKeyboardTrack* TavRecordTrackManager::keyboardTrack() const {
    for (TavRecordTrackThreadWrap* wrap : mWraps) {
        if (auto* track = qobject_cast<TavRecordKeyboardTrack*>(wrap->track()))
            return track;
    }
    return nullptr;
}

TavRecordMouseTrack* TavRecordTrackManager::mouseTrack() const {
    for (TavRecordTrackThreadWrap* wrap : mWraps) {
        if (auto* track = qobject_cast<TavRecordMouseTrack*>(wrap->track()))
            return track;
    }
    return nullptr;
}

bool TavRecordTrackManager::saveManagerMetadata(qint64 durationMs) {
    TavRecordMeta meta;
    meta.recordArea = mArea;
    meta.fps = mConfig.fps;
    meta.actualRecordedFrames = mFrameCount;
    meta.totalFrames = TavRecordMeta::totalFramesFor(durationMs, mConfig.fps, mFrameCount);
    meta.duration = durationMs;
    meta.timestamp = QDateTime::currentDateTime().toString(Qt::ISODate);
    meta.pixelRatio = mPixelRatio;
    meta.devicePixelRatio = mDevicePixelRatio;
    meta.screenTrack = mConfig.screen;
    meta.mouseTrack = mConfig.mouse;
    meta.keyboardTrack = mConfig.keyboard;
    meta.systemAudio = mConfig.systemAudio;
    meta.microphoneAudio = mConfig.microphone;
    QString error;
    if (!mStopReserve.write(TavRecordFolder::kMetaFile, meta.toBytes(), error)) {
        qCritical() << "Failed to save manager metadata:" << error;
        return false;
    }
    return true;
}
