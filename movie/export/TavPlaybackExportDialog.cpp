/*
 * Runs one export behind a modal dialog: the playback manager paints each planned frame into an
 * image, an encoder takes it, and an MP4 then gets the recording's sound. A zero timer starts
 * runExport() inside the dialog's event loop; it calls writeFile(), which goes through
 * generateVideoTrack() and mixAudioTracks(), and turns the outcome into an accept, a reject or the
 * completion page. The work shares the dialog's thread and serves events between frames, so the
 * manager or the dialog may vanish midway and guarded pointers are tested after such points.
 * mCancelled is the shared sign to stop, and mCause carries the failing part's own words into the
 * message.
 */
#include "movie/export/TavPlaybackExportDialog.h"

#include "movie/audio/TavAudioSpeedProcessor.h"
#include "movie/format/TavRecordFolder.h"
#include "movie/playback/TavPlaybackScreenTrack.h"
#include "movie/playback/TavPlaybackTrackManager.h"
#include "movie/playback/TavPlaybackVoiceTrack.h"
#include "notification/TavToastsMessage.h"
#include "platform/codec/MixAudioVideoTracks.h"
#include "platform/codec/TavCodecMemory.h"
#include "platform/codec/TavScratchFolder.h"
#include "platform/codec/h264Encoder.h"
#include "platform/codec/pngEncoder.h"
#include "platform/codec/tavGifEncoder.h"
#include "platform/codec/webpEncoder.h"
#include "platform/style/TavStyleTheme.h"
#include "platform/utils/TavFolder.h"

#include <QApplication>
#include <QCheckBox>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>

namespace {
const QString kTempVideo = QStringLiteral("tav_temp_export_video.mp4");
const QString kMinimalVideo = QStringLiteral("tav_minimal_video_for_audio.mp4");
const QString kTempPrefix = QStringLiteral("tav_export_");
constexpr int kPixelFormat = 6; // QImage::Format_ARGB32_Premultiplied
// Frames between two rounds of events: a press on Cancel may wait for this many frames to be
// painted and encoded.
constexpr int kEventsEvery = 20;
// The frame loop fills the bar up to 90 percent, mixing shows 95, and 100 comes once the output is
// written.
constexpr int kLoopShare = 90;
constexpr int kMixProgress = 95;
// Copying by blocks of 1 MiB keeps a long video from being read into memory whole.
constexpr qint64 kCopyBlock = 1 << 20;

/// A folder of the user's own in the temporary folder, removed with everything in it. Making it
/// removes what killed exports left there, and beside the targets that they named.
std::unique_ptr<TavScratchFolder> privateTempFolder() {
    auto folder = std::make_unique<TavScratchFolder>(kTempPrefix);
    if (!folder->isValid()) {
        qWarning().noquote() << "Cannot create a temporary folder in" << QDir::tempPath() + QLatin1Char(':')
                             << folder->errorString();
        return nullptr;
    }
    return folder;
}

QSpacerItem* spacer() {
    // The layout that the item is added to takes ownership of it.
    return new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
}
} // namespace

TavPlaybackExportDialog::TavPlaybackExportDialog(const ExportParams& params, QWidget* parent)
    : QDialog(parent)
    , mParams(params)
    , mManager(params.manager) {
    // Has to come first, as the lines below use the widgets that it creates. The title and the
    // modality that it sets are replaced further down.
    buildForm();
    setWindowTitle(tr("Exporting..."));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    AppleStyleParams style;
    style.files = QStringList{QStringLiteral(":/TavMovie/TavPlaybackExportDialog")};
    TavStyleTheme::instance()->appleStyleTo(this, style);
    mStack->setCurrentWidget(mPageExporting);
    mProgress->setRange(0, 100);
    mProgress->setValue(0);
    mProgressComplete->setRange(0, 100);
    mProgressComplete->setValue(100);
    setWindowModality(Qt::WindowModal);
}

TavPlaybackExportDialog::~TavPlaybackExportDialog() = default;

void TavPlaybackExportDialog::buildForm() {
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("TavPlaybackExportDialog"));
    setWindowModality(Qt::ApplicationModal);
    resize(523, 118);
    setWindowTitle(tr("Export Progress"));
    auto* layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    mStack = new QStackedWidget(this);
    mStack->setObjectName(QStringLiteral("stackedWidget"));
    layout->addWidget(mStack);

    mPageExporting = new QWidget;
    mPageExporting->setObjectName(QStringLiteral("pageExporting"));
    auto* exporting = new QVBoxLayout(mPageExporting);
    exporting->setObjectName(QStringLiteral("verticalLayout_2"));
    mProgress = new QProgressBar(mPageExporting);
    mProgress->setObjectName(QStringLiteral("progressBar"));
    mProgress->setValue(0);
    exporting->addWidget(mProgress);
    auto* buttons = new QHBoxLayout;
    buttons->setObjectName(QStringLiteral("horizontalLayout"));
    auto* minimize = new QPushButton(tr("Minimize"), mPageExporting);
    minimize->setObjectName(QStringLiteral("btnMinimize"));
    buttons->addWidget(minimize);
    buttons->addItem(spacer());
    auto* cancel = new QPushButton(tr("Cancel"), mPageExporting);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(cancel);
    exporting->addLayout(buttons);
    mStack->addWidget(mPageExporting);

    mPageComplete = new QWidget;
    mPageComplete->setObjectName(QStringLiteral("pageComplete"));
    auto* complete = new QVBoxLayout(mPageComplete);
    complete->setObjectName(QStringLiteral("verticalLayout_3"));
    mProgressComplete = new QProgressBar(mPageComplete);
    mProgressComplete->setObjectName(QStringLiteral("progressBarComplete"));
    mProgressComplete->setValue(100);
    complete->addWidget(mProgressComplete);
    auto* check = new QHBoxLayout;
    check->setObjectName(QStringLiteral("horizontalLayout_2"));
    mAutoExit = new QCheckBox(tr("Auto-exit recording after encoding"), mPageComplete);
    mAutoExit->setObjectName(QStringLiteral("cboxAutoExit"));
    check->addWidget(mAutoExit);
    complete->addLayout(check);
    auto* finish = new QHBoxLayout;
    finish->setObjectName(QStringLiteral("horizontalLayout_3"));
    finish->addItem(spacer());
    auto* exitRecord = new QPushButton(tr("Exit Record"), mPageComplete);
    exitRecord->setObjectName(QStringLiteral("btnExitRecord"));
    finish->addWidget(exitRecord);
    auto* done = new QPushButton(tr("Complete"), mPageComplete);
    done->setObjectName(QStringLiteral("btnComplete"));
    finish->addWidget(done);
    complete->addLayout(finish);
    mStack->addWidget(mPageComplete);
    mStack->setCurrentIndex(0);
    // Connects the on_<object name>_clicked slots to the buttons by their object names, so
    // renaming a button or its slot on one side only breaks the link without a compile error. It
    // finds children only, so it must follow the addWidget() calls that put both pages, made
    // without a parent, under the dialog.
    QMetaObject::connectSlotsByName(this);
}

bool TavPlaybackExportDialog::exportWithDialog(const ExportParams& params, QWidget* parent, QString* error) {
    // On the heap: an event that the export serves may delete the parent, and the dialog with it.
    const QPointer<TavPlaybackExportDialog> dialog = new TavPlaybackExportDialog(params, parent);
    TavPlaybackExportDialog* running = dialog;
    // The dialog is the timer's context, so the call is dropped if the dialog is deleted before
    // the timer fires. With no delay it fires as soon as the event loop of exec() below runs.
    QTimer::singleShot(0, running, [running] { running->runExport(); });
    // Names the base class on purpose: this class's own exec() would queue runExport() a second
    // time.
    const int result = running->QDialog::exec();
    // The dialog went with its parent, so there is no result to read; error keeps whatever the
    // caller had in it.
    if (!dialog)
        return false;
    const bool done = result == QDialog::Accepted && !dialog->mCancelled;
    // A cancelled export returns false with an empty error, which is how a caller tells it from a
    // failed one.
    if (error)
        *error = done ? QString() : dialog->mError;
    delete dialog.data();
    return done;
}

int TavPlaybackExportDialog::exec() {
    QTimer::singleShot(0, this, [this] { runExport(); });
    return QDialog::exec();
}

void TavPlaybackExportDialog::setVisible(bool visible) {
    // Escape, the window's close button and reject() all end up hiding the dialog, so this one
    // place turns each of them into a cancel while the export works. The frame loop sees the flag
    // after its next round of events.
    if (!visible && mWorking)
        mCancelled = true;
    QDialog::setVisible(visible);
}

void TavPlaybackExportDialog::on_btnMinimize_clicked() {
    QWidget* window = QApplication::activeWindow();
    if (!window)
        window = this->window();
    // The active window may be this dialog itself; climbing to the topmost parent minimizes the
    // application's window rather than the dialog alone.
    while (window->parentWidget())
        window = window->parentWidget();
    window->showMinimized();
}

void TavPlaybackExportDialog::on_btnCancel_clicked() {
    // During the export this slot runs from within the frame loop's event round. reject() hides
    // the dialog at once, but exec() returns only after runExport() has unwound, and the flag is
    // what makes it do so.
    mCancelled = true;
    reject();
}

void TavPlaybackExportDialog::on_btnExitRecord_clicked() {
    accept();
}

void TavPlaybackExportDialog::on_btnComplete_clicked() {
    // Reports the box's state even when the user never touched it; changes are also reported as
    // they happen, through the connection made in showCompletion().
    if (mParams.autoExitCallback)
        mParams.autoExitCallback(mAutoExit->isChecked());
    accept();
}

void TavPlaybackExportDialog::showError(const QString& text) {
    if (mCancelled || text.isEmpty())
        return;
    // On the heap: while it shows, this dialog may go with its parent, and the box with it.
    const QPointer<QMessageBox> box =
        new QMessageBox(QMessageBox::Critical, tr("Export Error"), text, QMessageBox::Ok, this);
    box->exec();
    // The pointer is null if the box was already deleted with the dialog, and deleting null does
    // nothing.
    delete box.data();
}

void TavPlaybackExportDialog::runExport() {
    // The frame loop and the error box serve events, and one of them may delete this dialog
    // (with its parent): after each, the pointer tells whether there still is one.
    const QPointer<TavPlaybackExportDialog> self(this);
    mWorking = true;
    QString error;
    bool done = false;
    try {
        // Exceptions are caught here because runExport() is called from a timer, and Qt's event
        // loop does not support exceptions passing through it.
        done = writeFile(error);
    } catch (const std::exception& exception) {
        error = tr("An error occurred during export: %1").arg(QString::fromLocal8Bit(exception.what()));
    } catch (...) {
        error = tr("An unknown error occurred during export");
    }
    // What the export took is freed by now; the host keeps only what it had before.
    TavCodecMemory::releaseFreed();
    if (!self)
        return;
    // Must be cleared before the accept() and reject() calls below: they hide the dialog, and
    // setVisible() would take that for a cancel and so turn a finished export into a failed one.
    mWorking = false;
    if (!done) {
        // The user is told why, in the words of the part that failed.
        if (!error.isEmpty() && !mCause.isEmpty())
            error += QStringLiteral(": ") + mCause;
        mError = mCancelled ? QString() : error;
        showError(error);
        if (self)
            reject();
        return;
    }
    showCompletion();
    // The dialog stays open in one case only: the option is offered and not ticked beforehand, so
    // the completion page waits for the user.
    if (!mParams.showAutoExitOption || mParams.autoExitChecked)
        accept();
}

// Returns true only when the output is in place. A cancel returns false as well, and runExport()
// then drops any error text, so the checks for mCancelled need not set one.
bool TavPlaybackExportDialog::writeFile(QString& error) {
    const QPointer<TavPlaybackExportDialog> self(this);
    mProgress->setValue(0);
    if (mCancelled)
        return false;
    if (mManager && !mManager->folderError().isEmpty()) {
        error = mManager->folderError();
        return false;
    }
    // A recording without frames is left to generateVideoTrack(), which fails on it; the message
    // made here speaks of the trim and would mislead.
    if (mManager && mManager->totalFrames() > 0) {
        if (const QString empty = emptySpanError(mParams); !empty.isEmpty()) {
            error = empty;
            return false;
        }
    }
    // Refused before anything is written: a pipe there would take the whole file, a device its
    // bytes. The encoders check it again as they put the file in place.
    const QFileInfo target(mParams.outputPath);
    if (target.exists() && !target.isFile()) {
        error = tr("Cannot write %1: it exists and is not a regular file").arg(mParams.outputPath);
        return false;
    }
    // Without this folder an MP4 export fails in generateVideoTrack(), having no place for its
    // intermediate video. The other formats are encoded straight to the output path and go on.
    mTempDir = privateTempFolder();
    if (mTempDir)
        mTempDir->noteTarget(mParams.outputPath);
    if (!generateVideoTrack()) {
        if (self)
            error = tr("Failed to generate video track");
        return false;
    }
    if (mCancelled)
        return false;
    if (mParams.format == 0) {
        mProgress->setValue(kMixProgress);
        if (!mixAudioTracks()) {
            error = tr("Failed to mix audio and video tracks");
            return false;
        }
    }
    if (mCancelled)
        return false;
    mProgress->setValue(100);
    if (mCancelled)
        return false;
    // Removes the intermediate video and the speed-adjusted sound now, instead of keeping them for
    // as long as the completion page stays open.
    mTempDir.reset();
    return true;
}

QString TavPlaybackExportDialog::intermediateVideo() const {
    return mTempDir ? mTempDir->filePath(kTempVideo) : QString();
}

bool TavPlaybackExportDialog::generateVideoTrack() {
    // Held apart from the dialog: the shown frame comes back even when the dialog went first.
    const QPointer<TavPlaybackTrackManager> manager = mManager;
    // mParams.manager is a plain pointer and does not turn null when the manager is deleted. It is
    // only tested here, to tell a manager that has gone from one that was never given; the first
    // is a cancel, the second an error.
    if (mParams.manager && !manager) {
        // Deleted by an event served while the dialog showed: the export is over.
        mCancelled = true;
        return false;
    }
    if (!manager) {
        qWarning() << "Track manager is null";
        return false;
    }
    manager->pause();
    const int shownFrame = manager->currentFrame();
    if (mParams.fps < 1) {
        qWarning() << "Invalid export frame rate:" << mParams.fps;
        return false;
    }
    QString target = mParams.outputPath;
    if (mParams.format == 0) {
        // The sound can only be joined to a finished video, so an MP4 is first encoded into the
        // temporary folder and reaches the output path in mixAudioTracks().
        target = intermediateVideo();
        if (target.isEmpty())
            return false;
    }
    const QSize size = manager->recordArea().size();
    if (size.isEmpty() || size.width() > kMaxSide || size.height() > kMaxSide) {
        qWarning() << "Invalid playback area size";
        return false;
    }
    auto* screen = manager->findTrack<TavPlaybackScreenTrack>();
    if (!screen || screen->videoFrameCount() < 1) {
        qWarning() << "No usable screen track";
        return false;
    }
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) {
        qWarning() << "Invalid playback area size";
        return false;
    }
    // A new QImage holds undefined pixels. The black is laid once; after that each frame is
    // painted over the one before it.
    image.fill(Qt::black);
    std::unique_ptr<TavAVCodecEncoder> encoder(
        createExportEncoder(mParams.format, size, target, mParams.fps, mParams.quality));
    if (!encoder) {
        qWarning() << "Failed to create encoder";
        return false;
    }
    if (manager->totalFrames() <= 0) {
        qWarning() << "No frames to export";
        return false;
    }
    mPlan = planFor(mParams);
    if (mPlan.holdsNothing()) {
        qWarning() << "No frames to export";
        return false;
    }
    const int count = mPlan.count;
    // Spaces out the forced repaints to about a hundred in a long export: 5000 frames give one
    // every 50, while 300 frames give one every 10.
    const int repaintStep = std::max(10, count / 100);
    // The returns above come before the frames are prepared and have none to give up. Those below
    // must call finishFrames() and seek back to the shown frame, either through stop() or by the
    // same two calls after the loop.
    manager->prepareFrames(mPlan.frames());
    // Ends the loop: the encoder goes without closing, so the target stays as it was. The caller
    // checks whether the dialog outlived the seek.
    const auto stop = [&] {
        encoder.reset();
        if (manager) {
            manager->finishFrames();
            manager->seek(shownFrame);
        }
        return false;
    };
    const QPointer<TavPlaybackExportDialog> self(this);
    int shownProgress = -1;
    QPainter painter;
    for (int i = 0; i < count; ++i) {
        // Widened before multiplying, since 90 x i leaves the range of int near i = 23.9 million.
        // Frame 150 of 300 gives 45.
        const int progress = int(qint64(kLoopShare) * i / count);
        if (progress != shownProgress) {
            mProgress->setValue(progress);
            shownProgress = progress;
        }
        if (i % repaintStep == 0 || i == count - 1)
            mProgress->repaint();
        if (i % kEventsEvery == 0 || i == count - 1) {
            // Any of these events may end the export: a dismissal of the dialog, a load of
            // another recording or the recorder deleted (the manager with it), this dialog deleted.
            QCoreApplication::processEvents();
            // Has to precede the read of mCancelled, which is a member and gone with the dialog.
            // stop() uses nothing but locals of this function, so it may still run then.
            if (!self)
                return stop();
        }
        if (mCancelled || !manager) {
            // A manager that has vanished counts as a cancel, so that runExport() shows no error
            // for it.
            mCancelled = true;
            return stop();
        }
        manager->setExportFrame(mPlan.frameAt(i));
        painter.begin(&image);
        manager->paintTracks(&painter);
        // Ended before the encoder reads the image, so that all drawing has reached the pixels.
        painter.end();
        if (!encoder->addFrame(quint64(i), image)) {
            mCause = encoder->lastError();
            qWarning().noquote() << "Failed to encode frame" << i << ":" << encoder->lastError();
            return stop();
        }
    }
    const bool closed = encoder->close();
    if (!closed) {
        // The reason has to be taken while the encoder still exists; it is deleted just below,
        // whether or not closing worked.
        mCause = encoder->lastError();
        qWarning().noquote() << "Failed to write" << target << ":" << encoder->lastError();
    }
    encoder.reset();
    manager->finishFrames();
    manager->seek(shownFrame);
    // The seek tells the host, whose code may have deleted this dialog.
    if (!self || !closed)
        return false;
    const QFileInfo written(target);
    if (!written.exists()) {
        mCause = QStringLiteral("Output file does not exist: %1").arg(target);
        qWarning().noquote() << mCause;
        return false;
    }
    if (written.size() == 0) {
        mCause = QStringLiteral("Output file is empty: %1").arg(target);
        qWarning().noquote() << mCause;
        return false;
    }
    return true;
}

TavExportPlan TavPlaybackExportDialog::planFor(const ExportParams& params) {
    const TavPlaybackTrackManager* manager = params.manager;
    if (!manager)
        return TavExportPlan();
    return TavExportPlan::make(manager->totalFrames(), manager->fps(), manager->duration(),
                               params.trimStartMs, params.trimEndMs, params.speed, params.fps);
}

QString TavPlaybackExportDialog::emptySpanError(const ExportParams& params) {
    const TavExportPlan plan = planFor(params);
    // An empty text means that there is nothing to object to. With a trim of 5000 to 8000 ms on a
    // recording of 4000 ms the end is cut to 4000, which lies before the start, so the plan has no
    // frames and the text names all three numbers.
    if (!params.manager || !plan.holdsNothing() || params.trimStartMs < 0 || params.trimEndMs < 0)
        return QString();
    const TavPlaybackTrackManager* manager = params.manager;
    const qint64 length =
        TavExportPlan::lengthOf(manager->totalFrames(), manager->fps(), manager->duration());
    return tr("The trim %1 to %2 ms holds nothing of the recording, which lasts %3 ms")
        .arg(QString::number(params.trimStartMs), QString::number(params.trimEndMs), QString::number(length));
}

bool TavPlaybackExportDialog::replaceFile(const QString& source, const QString& target, QString* error) {
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("Cannot read %1: %2").arg(source, in.errorString());
        return false;
    }
    TavReplacement out;
    if (!out.begin(target, error))
        return false;
    while (!in.atEnd()) {
        const QByteArray block = in.read(kCopyBlock);
        // An empty block before the end of the file means that reading failed; without this test
        // the loop would spin forever. An empty source never enters the loop and goes straight to
        // commit().
        if (block.isEmpty() || !TavFolder::writeAll(out.descriptor(), block.constData(), block.size())) {
            if (error)
                *error = QStringLiteral("Cannot write %1: %2").arg(target, TavFolder::lastError());
            return false;
        }
    }
    return out.commit(error);
}

bool TavPlaybackExportDialog::mixAudioTracks() {
    if (mParams.format != 0)
        return true;
    const QString temp = intermediateVideo();
    // Delivers the video without sound. It serves the cases where no sound is found or wanted, and
    // also a failed mix whose output could still be written.
    const auto copyOnly = [&] {
        const bool copied = replaceFile(temp, mParams.outputPath, &mCause);
        if (!copied)
            qWarning() << "Failed to copy video file to output path:" << mCause;
        return copied;
    };
    if (!mManager) {
        mCancelled = true;
        return false;
    }
    TavPlaybackVoiceTrack* voice = mManager->voiceTrack();
    if (!voice || (!voice->hasSystemAudio() && !voice->hasMicrophone()))
        return copyOnly();
    QString folder = mParams.trackDataDir;
    if (folder.isEmpty()) {
        // The folder given in the request wins. An unknown property name yields an invalid
        // QVariant, so folder stays empty and the video goes out without sound.
        const QVariant property = mManager->property("trackDataDir");
        if (property.isValid())
            folder = property.toString();
    }
    if (folder.isEmpty())
        return copyOnly();
    const QString voiceFolder = TavRecordFolder::join(folder, TavRecordFolder::kVoiceFolder);
    if (!QDir(voiceFolder).exists())
        return copyOnly();

    // The sound starts with the first picture and lasts as long as the pictures do, in the time
    // of the speed-adjusted files: a file that ends sooner is made up with silence.
    const double soundStartMs = mPlan.startMs / mParams.speed;
    QList<AudioTrack> tracks;
    const auto add = [&](bool present, bool muted, double volume, const QString& prefix) {
        if (!present || muted || volume <= 0)
            return;
        const QString path = TavPlaybackVoiceTrack::soundFile(voiceFolder, prefix);
        if (path.isEmpty() || !QFile::exists(path))
            return;
        AudioTrack track;
        track.path = createSpeedAdjustedAudio(path, mParams.speed, mTempDir ? mTempDir->path() : QString());
        track.volume = 0.0;
        track.trimStartMs = soundStartMs;
        // Both ends are times in the adjusted file. A trim that starts at 4000 ms, played at speed
        // 2 with 100 frames at 25 fps, takes the sound from 2000 to 6000 ms.
        track.trimEndMs = soundStartMs + mPlan.playMs();
        track.padded = true;
        tracks.append(track);
    };
    add(voice->hasSystemAudio(), voice->isSystemAudioMuted(), voice->systemAudioVolume(),
        TavRecordFolder::kSystemAudioPrefix);
    add(voice->hasMicrophone(), voice->isMicrophoneMuted(), voice->microphoneVolume(),
        TavRecordFolder::kMicrophonePrefix);
    if (tracks.isEmpty())
        return copyOnly();
    MixFailure failure = MixFailure::None;
    QString mixError;
    if (MixAudioVideoTracks(temp, tracks, mParams.outputPath, {}, failure, mixError))
        return true;
    // A file that could not be written (a full disk) is a failed export, not one without sound.
    if (failure == MixFailure::Output) {
        mCause = mixError;
        return false;
    }
    qWarning() << "Mixing the sound failed; the video is written without it";
    return copyOnly();
}

void TavPlaybackExportDialog::showCompletion() {
    // Three outcomes: without the option nothing is shown, with the box ticked beforehand a short
    // notice appears, and otherwise the dialog turns to its completion page. In the first two
    // runExport() closes the dialog right after.
    if (!mParams.showAutoExitOption)
        return;
    if (mParams.autoExitChecked) {
        TavToastsMessage::Params toast;
        toast.type = 1;
        toast.text = tr("Encoding completed.");
        toast.durationMs = 3000;
        toast.showClose = true;
        toast.spareFlag = false;
        TavToastsMessage::showMessage(toast, nullptr);
        return;
    }
    setWindowTitle(tr("Export Complete"));
    mAutoExit->setChecked(mParams.autoExitChecked);
    // Connected after the box has its first state, so that setting it does not call the callback.
    connect(mAutoExit, &QCheckBox::stateChanged, this, [this](int state) {
        if (mParams.autoExitCallback)
            mParams.autoExitCallback(state == Qt::Checked);
    });
    mStack->setCurrentWidget(mPageComplete);
}

// The caller owns the encoder and must delete it. The numbers are those of ExportParams::format;
// an unknown one gives null, which generateVideoTrack() treats as a failure.
TavAVCodecEncoder* TavPlaybackExportDialog::createExportEncoder(int format, QSize size, const QString& path,
                                                                int fps, int quality) {
    switch (format) {
    case 0:
        return new h264Encoder(h264Encoder::Params{size, kPixelFormat, path, fps, quality});
    case 1:
        return new tavGifEncoder(size, path, fps, quality, QString());
    case 2:
        return new pngEncoder(size, path, fps, quality, QString());
    case 3:
        return new webpEncoder(size, path, fps, quality, QString());
    default:
        qWarning() << "Unsupported export format " << format;
        return nullptr;
    }
}

QString TavPlaybackExportDialog::createSpeedAdjustedAudio(const QString& wav, double speed,
                                                          const QString& folder) {
    // At unit speed there is nothing to convert, and without a folder there is no place for a
    // result, so the original path is returned. Callers therefore must not delete the returned
    // file as if it were always a temporary one.
    if (TavAudioSpeedProcessor::isUnitSpeed(speed) || folder.isEmpty())
        return wav;
    // The speed is rounded to one decimal in the name, so 1.52 and 1.48 both give 1.5. The base
    // name keeps the system sound and the microphone apart within one folder.
    const QString output = folder + QStringLiteral("/speed_adjusted_") + QString::number(speed, 'f', 1) +
                           QLatin1Char('_') + QFileInfo(wav).baseName() + QStringLiteral(".wav");
    TavAudioSpeedProcessor processor;
    return processor.process(wav, speed, output) ? output : wav;
}

QString TavPlaybackExportDialog::createMinimalVideo(const QString& folder) {
    const QString path = TavRecordFolder::join(folder, kMinimalVideo);
    h264Encoder encoder(h264Encoder::Params{QSize(1, 1), kPixelFormat, path, 1, 50});
    QImage black(1, 1, QImage::Format_ARGB32_Premultiplied);
    black.fill(Qt::black);
    // close() runs only if the frame was taken. The size is checked too, and any failure gives an
    // empty path.
    const bool written = encoder.addFrame(0, black) && encoder.close();
    return written && QFileInfo(path).size() > 0 ? path : QString();
}

QString TavPlaybackExportDialog::createTrimmedAudioFile(const QString& audioPath, int startMs, int endMs,
                                                        const QString& outputPath) {
    AudioTrack track;
    track.path = audioPath;
    track.volume = 0.0;
    track.trimStartMs = startMs;
    track.trimEndMs = endMs;
    // Must outlive the mixing below, since the minimal video lies in it; the folder goes when this
    // function returns.
    std::unique_ptr<TavScratchFolder> folder = privateTempFolder();
    if (folder)
        folder->noteTarget(outputPath);
    const QString minimal = folder ? createMinimalVideo(folder->path()) : QString();
    if (minimal.isEmpty()) {
        qWarning() << "Failed to create minimal video file for audio trimming";
        return QString();
    }
    // MixAudioVideoTracks() works from a video file, so the one-pixel video stands in as its
    // picture while the trim of the single track does the cutting.
    const bool ok = MixAudioVideoTracks(minimal, {track}, outputPath, {});
    if (!ok) {
        qWarning() << "Failed to create trimmed audio file";
        return QString();
    }
    return outputPath;
}
