// tavro-host window: the host's recording toolbar and, after a recording, its play bar with the
// playback panels, beside entries for the account, the tutorial and notifications. It wires the
// recorder controls to the recorder as a host does; the settings live in QSettings.

#include "auth/TavAuth.h"
#include "auth/session/Application.h"
#include "examples/host/HostCommand.h"
#include "examples/host/HostSettings.h"
#include "movie/TavMovieConfig.h"
#include "movie/TavMovieUI.h"
#include "movie/TavMultiTrackRecorder.h"
#include "movie/playback/TavPlaybackTrackManager.h"
#include "movie/widgets/AudioCtrlWidget.h"
#include "movie/widgets/CursorCtrlWidget.h"
#include "movie/widgets/EncodeFormatLabel.h"
#include "movie/widgets/KeyboardCtrlWidget.h"
#include "movie/widgets/KeyboardMouseCtrlLabel.h"
#include "movie/widgets/PlayProgressBar.h"
#include "movie/widgets/PlaySpeedLabel.h"
#include "movie/widgets/ProgressCtrlWidget.h"
#include "movie/widgets/RecordAudioCtrlWidget.h"
#include "movie/widgets/RecordModePanel.h"
#include "movie/widgets/SaveQualityPanel.h"
#include "movie/widgets/TavPlayCtrlWidget.h"
#include "movie/widgets/TavRecordButton.h"
#include "movie/widgets/TavRecordFpsLabel.h"
#include "movie/widgets/TavRecordTimeLable.h"
#include "notification/TavMsgBox.h"
#include "notification/TavNotificationWindow.h"
#include "platform/style/TavStyle.h"
#include "platform/style/TavStyleTheme.h"
#include "tutorial/TavroTutorialDialog.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QTextStream>
#include <QTimer>
#include <QVBoxLayout>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kTickMs = 100;

void say(const QString& line) {
    QTextStream out(stdout);
    out << line << '\n';
    out.flush();
}

/// The length in ms that the recorder wrote into a recording folder, or 0.
qint64 recordedDuration(const QString& folder) {
    QFile meta(folder + QStringLiteral("/TrackManager.meta"));
    if (!meta.open(QIODevice::ReadOnly))
        return 0;
    return QJsonDocument::fromJson(meta.readAll())
        .object()
        .value(QLatin1String("duration"))
        .toVariant()
        .toLongLong();
}

/// A new, empty folder under base for a recording that starts now, named by its time. A name that is
/// taken (a recording of the same second, a clock set back, an export left beside it) gets a
/// The system's reason why the folder `path` cannot be made: that of making the first of its
/// folders that is missing (Qt tells none).
QString whyNotMade(const QString& path) {
    QFileInfo missing(QDir::cleanPath(QDir::current().absoluteFilePath(path)));
    while (!missing.isRoot() && !QFileInfo(missing.absolutePath()).exists())
        missing.setFile(missing.absolutePath());
    const QByteArray name = QFile::encodeName(missing.absoluteFilePath());
    if (::mkdir(name.constData(), 0777) == 0) {
        ::rmdir(name.constData());
        return QStringLiteral("it could be made now");
    }
    return QString::fromLocal8Bit(std::strerror(errno));
}

/// number, so that no recording writes into another's folder or export. Empty when base takes no
/// folder, with the system's reason in `error`.
QString newRecordingFolder(const QString& base, QString& error) {
    const QDir dir(base);
    // ASCII digits whatever the language, so that every folder is named alike.
    const QString stamp =
        QLocale::c().toString(QDateTime::currentDateTime(), QStringLiteral("yyyyMMdd-hhmmss"));
    for (int n = 1;; ++n) {
        const QString name = n == 1 ? stamp : stamp + QLatin1Char('-') + QString::number(n);
        if (!dir.entryList({name + QStringLiteral(".*")}, QDir::AllEntries | QDir::Hidden).isEmpty())
            continue;
        // mkdir fails on a folder that is there: the check and the claim are one step.
        if (dir.mkdir(name))
            return dir.filePath(name);
        if (!dir.exists(name)) {
            error = whyNotMade(dir.filePath(name));
            return QString();
        }
    }
}

/// The host's window; one recorder, one recording at a time.
class HostWindow : public QWidget {
public:
    HostWindow(const QString& folder, HostSettings* settings)
        : mBaseFolder(folder)
        , mSettings(settings) {
        setObjectName(QStringLiteral("TavroHostWindow"));
        setWindowTitle(tr("Tavro host"));
        mRecorder = mUi.createMultiTrackRecorder();
        connect(mRecorder, &TavMultiTrackRecorder::recordingError, this,
                [](const QString& message) { say(QStringLiteral("error ") + message); });
        // The recorder stops by itself when the disk fills; the window then ends the recording too,
        // once the recorder has finished telling of it.
        connect(
            mRecorder, &TavMultiTrackRecorder::recordingStopped, this,
            [this] {
                if (mTick.isActive() && mDelayLeftMs <= 0 && !mRecorder->isRecording())
                    stop();
            },
            Qt::QueuedConnection);

        auto* layout = new QVBoxLayout(this);
        layout->addWidget(buildToolbar());
        layout->addWidget(buildPlayback());
        layout->addWidget(buildEntries());
        mPlayback->hide();
        restyle();
        adjustSize();
        connect(&mTick, &QTimer::timeout, this, [this] { onTick(); });
    }

    /// The base look and the recorder controls' sheet on the theme's background.
    void restyle() {
        const double ratio = getPixelRatio(this);
        TavStyleTheme* theme = TavStyleTheme::instance();
        theme->appleStyleTo(this, {{QStringLiteral(":/TavMovie/TavPlayCtrlWidget")}, ratio, true, 0});
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, theme->getColor(QStringLiteral("ColorBg0")));
        setPalette(palette);
        setAutoFillBackground(true);
    }

    /// Tells where the controls are on the screen (logical pixels), so that a script can drive the
    /// window; told again whenever the window moves.
    void reportPlaces() {
        const QList<QPair<const char*, QWidget*>> places = {{"record", mRecord},
                                                            {"pause", mPause},
                                                            {"delay", mTime},
                                                            {"fps", mFps},
                                                            {"format", mFormat},
                                                            {"export", mExport},
                                                            {"progress", mPlayBar->progressBar()}};
        for (const auto& place : places) {
            if (!place.second->isVisible())
                continue;
            const QRect r(place.second->mapToGlobal(QPoint(0, 0)), place.second->size());
            say(QStringLiteral("at %1 %2 %3 %4 %5")
                    .arg(QString::fromLatin1(place.first), QString::number(r.x()), QString::number(r.y()),
                         QString::number(r.width()), QString::number(r.height())));
        }
    }

protected:
    void moveEvent(QMoveEvent* event) override {
        QWidget::moveEvent(event);
        if (isVisible())
            reportPlaces();
    }

private:
    QFrame* frame(const char* name) {
        auto* box = new QFrame(this);
        box->setObjectName(QLatin1String(name));
        return box;
    }

    QWidget* buildToolbar() {
        QFrame* bar = frame("RecordToolbar");
        auto* row = new QHBoxLayout(bar);
        mRecord = new TavRecordButton(bar);
        mPause = new TavRecordPauseButton(bar);
        mPause->setEnabled(false);
        mTime = new TavRecordTimeLable(bar);
        mFps = new TavRecordFpsLabel(bar);
        mSwitches = new KeyboardMouseCtrlLabel(bar);
        mRecordAudio = new RecordAudioCtrlWidget(bar);
        mModeButton = new QPushButton(tr("Mode"), bar);
        mModeButton->setObjectName(QStringLiteral("RecordModeButton"));
        auto* modes = new RecordModePanel(mModeButton);
        modes->setAttachParentWidget(mModeButton);
        connect(modes, &RecordModePanel::sigRecordModeSelected, this, [](int mode) {
            gTavMovieConfigIO->setInt(QStringLiteral("TavMovie.record.recordMode"), mode);
        });
        for (QWidget* w : std::initializer_list<QWidget*>{mRecord, mPause, mTime, mFps, mSwitches,
                                                          mRecordAudio, mModeButton})
            row->addWidget(w);
        row->addStretch();

        connect(mRecord, &TavRecordButton::sigRecordStateChanged, this, [this](bool recording) {
            if (mStopping) {
                // Served inside the stop's wait for its tracks: the recording is still being
                // written, and the button shows what the stop leaves.
                mRecord->setRecording(false);
                say(QStringLiteral("record ignored: the recording is stopping"));
                return;
            }
            recording ? onRecordClicked() : stop();
        });
        connect(mPause, &TavRecordPauseButton::sigPauseStateChanged, this, [this](bool pause) {
            if (mStopping) {
                mPause->setPause(!pause);
                say(QStringLiteral("pause ignored: the recording is stopping"));
                return;
            }
            if (pause) {
                // The pause waits for the sound and serves events: a Stop clicked then ends the
                // recording, and there is no pause left to count.
                mRecorder->pauseRecording();
                if (!mRecorder->isPaused())
                    return;
                mPausedSince.start();
                say(QStringLiteral("paused"));
            } else if (mRecorder->isPaused() && mRecorder->startRecording()) {
                mPausedMs += mPausedSince.elapsed();
                mPausedSince.invalidate();
                say(QStringLiteral("resumed"));
            } else {
                // The button shows the running glyph already; the recording still stands paused.
                mPause->setPause(true);
                say(QStringLiteral("resume failed"));
            }
        });
        return bar;
    }

    QWidget* buildPlayback() {
        mPlayback = frame("PlaybackBar");
        auto* column = new QVBoxLayout(mPlayback);
        auto* progressFrame = new QFrame(mPlayback);
        progressFrame->setObjectName(QStringLiteral("PlayProgressFrame"));
        auto* progressLayout = new QVBoxLayout(progressFrame);
        progressLayout->setContentsMargins(0, 0, 0, 0);
        mPlayBar = new TavPlayCtrlWidget(progressFrame);
        progressLayout->addWidget(mPlayBar);
        column->addWidget(progressFrame);

        auto* row = new QHBoxLayout;
        mAudio = new AudioCtrlWidget(mPlayback);
        auto* cursor = new CursorCtrlWidget(true, true, mPlayback);
        auto* keys = new KeyboardCtrlWidget(mPlayback);
        auto* overlay = new ProgressCtrlWidget(mPlayback);
        auto* speed = new PlaySpeedLabel(mPlayback);
        mFormat = new EncodeFormatLabel(mPlayback);
        auto* qualityButton = new QPushButton(tr("Quality"), mPlayback);
        qualityButton->setObjectName(QStringLiteral("ExportQualityButton"));
        auto* quality = new SaveQualityPanel(qualityButton);
        quality->setAttachParentWidget(qualityButton);
        mExport = new QPushButton(tr("Export"), mPlayback);
        mExport->setObjectName(QStringLiteral("ExportButton"));
        mExport->setProperty("MainButton", 1);
        for (QWidget* w : std::initializer_list<QWidget*>{mAudio, cursor, keys, overlay, speed, mFormat})
            row->addWidget(w);
        row->addStretch();
        row->addWidget(qualityButton);
        row->addWidget(mExport);
        column->addLayout(row);

        connect(mPlayBar, &TavPlayCtrlWidget::sigPlayRangeChanged, this, [this](int start, int end, int) {
            mTrimStartMs = start;
            mTrimEndMs = end;
        });
        connect(mPlayBar->progressBar(), &PlayProgressBar::sigRangeAdjustEnd, this,
                [this](int) { say(QStringLiteral("range %1 %2").arg(mTrimStartMs).arg(mTrimEndMs)); });
        connect(speed, &PlaySpeedLabel::sigSpeedChanged, this,
                [](double value) { say(QStringLiteral("speed %1").arg(value)); });
        connect(quality, &SaveQualityPanel::qualitySelected, this,
                [](int value) { say(QStringLiteral("quality %1").arg(value)); });
        setUpExport();
        return mPlayback;
    }

    /// Exports the trimmed range in the chosen format beside the recording folder.
    void setUpExport() {
        connect(mExport, &QPushButton::clicked, this, [this] {
            // An export that fails or is cancelled leaves an earlier file at the path as it was.
            const QString path = mFolder + QLatin1Char('.') + TavMovieFormatSuffix();
            const int fps = mRecorder->recordConfig().fps;
            say(QStringLiteral("exporting %1 %2 %3")
                    .arg(path, QString::number(mTrimStartMs), QString::number(mTrimEndMs)));
            if (mRecorder->exportToVideoWithTrim(path, gTavMovieConfig.playbackEncodeFormat, mTrimStartMs,
                                                 mTrimEndMs, 0, fps))
                say(QStringLiteral("exported ") + path);
            else
                say(QStringLiteral("export failed"));
        });
    }

    QWidget* buildEntries() {
        QFrame* bar = frame("EntryBar");
        auto* row = new QHBoxLayout(bar);
        auto* account = new QPushButton(tr("Account"), bar);
        auto* tutorial = new QPushButton(tr("Tutorial"), bar);
        auto* notify = new QPushButton(tr("Notification"), bar);
        row->addWidget(account);
        row->addWidget(tutorial);
        row->addWidget(notify);
        row->addStretch();
        connect(account, &QPushButton::clicked, this, [this] {
            const bool signedIn = TavAuth::Application::instance()->isLogined();
            TavMsgBox::information(this, tr("Account"),
                                   signedIn ? tr("You are signed in.") : tr("You are signed out."));
        });
        connect(tutorial, &QPushButton::clicked, this, [] { TavroTutorialDialog::ShowDialog(); });
        connect(notify, &QPushButton::clicked, this, [] {
            TavNotificationParams params;
            params.message = tr("Recordings are kept in the host's data folder.");
            params.autoCloseMs = 5000;
            TavNotificationShow(params);
        });
        return bar;
    }

    void onRecordClicked() {
        mTime->setIsRecording(true);
        mFps->panel()->setDisplayEnable(false);
        mRecordAudio->setAudioOptionsEnabled(false);
        mDelayLeftMs = 1000 * gTavMovieConfig.recordDelay;
        if (mDelayLeftMs > 0)
            say(QStringLiteral("delayed %1").arg(mDelayLeftMs));
        mTime->setRecordTime(-mDelayLeftMs);
        mClock.start();
        mTick.start(kTickMs);
        if (mDelayLeftMs <= 0)
            start();
    }

    void start() {
        QString reason;
        const QString folder = newRecordingFolder(mBaseFolder, reason);
        if (folder.isEmpty()) {
            endRecordingUi();
            const QString message = tr("The folder %1 takes no new recording: %2.")
                                        .arg(QDir::toNativeSeparators(mBaseFolder), reason);
            say(QStringLiteral("refused ") + message);
            TavMsgBox::warning(this, tr("Recording"), message);
            return;
        }
        TavMultiTrackRecorder::RecordConfig config;
        config.outputDir = folder;
        config.fps = gTavMovieConfig.recordFps;
        config.recordMouseActions = gTavMovieConfig.recordMouse;
        config.recordKeyboard = gTavMovieConfig.recordKeyboard;
        config.recordSystemAudio = gTavMovieConfig.recordSystemAudio;
        config.recordMicrophone = gTavMovieConfig.recordMicrophone;
        QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
        mRecorder->setRecordArea(screen->geometry());
        mRecorder->setRecordConfig(config);
        if (!mRecorder->startRecording()) {
            // The folder stays only where the recorder left something in it.
            QDir().rmdir(folder);
            endRecordingUi();
            const QString error = mRecorder->lastError();
            say(QStringLiteral("refused ") + error);
            TavMsgBox::warning(this, tr("Recording"),
                               error.isEmpty() ? tr("The recording did not start.") : error);
            return;
        }
        // The play bar and the export keep to the last stopped recording until this one has begun.
        mFolder = folder;
        mSwitches->setRecorder(mRecorder);
        mPause->setEnabled(true);
        mClock.start();
        mPausedMs = 0;
        mPausedSince.invalidate();
        mTime->setRecordTime(0);
        if (mPlayback->isVisible()) {
            mPlayback->hide();
            adjustSize();
            QTimer::singleShot(0, this, [this] { reportPlaces(); });
        }
        say(QStringLiteral("recording %1 fps").arg(config.fps));
    }

    void onTick() {
        if (mDelayLeftMs > 0) {
            const qint64 left = mDelayLeftMs - mClock.elapsed();
            if (left > 0) {
                // Whole seconds, rounded up: the label takes a new time only in a new whole second,
                // and the delay's last part (-0.9 s) would count as the recording's first second.
                mTime->setRecordTime(-(left + 999) / 1000 * 1000);
                return;
            }
            mDelayLeftMs = 0;
            start();
            return;
        }
        mTime->setRecordTime(recordedMs());
        if (mTime->text() != mShownTime) {
            mShownTime = mTime->text();
            say(QStringLiteral("time ") + mShownTime);
        }
    }

    qint64 recordedMs() const {
        const qint64 paused = mPausedMs + (mPausedSince.isValid() ? mPausedSince.elapsed() : 0);
        return mClock.elapsed() - paused;
    }

    void endRecordingUi() {
        mTick.stop();
        mRecord->setRecording(false);
        mPause->setPause(false);
        mPause->setEnabled(false);
        mTime->setIsRecording(false);
        mFps->panel()->setDisplayEnable(true);
        mRecordAudio->setAudioOptionsEnabled(true);
        mSwitches->setRecorder(nullptr);
    }

    void stop() {
        if (mDelayLeftMs > 0) {
            mDelayLeftMs = 0;
            endRecordingUi();
            return;
        }
        if (mStopping)
            return;
        qint64 recorded = recordedMs();
        // The stop serves events while it waits for the tracks: a click then must not start or
        // pause anything.
        mStopping = true;
        mRecorder->stopRecording();
        mStopping = false;
        endRecordingUi();
        if (mRecorder->loadRecording(mFolder)) {
            TavPlaybackTrackManager* manager = mRecorder->playbackManager();
            manager->setProperty("trackDataDir", mFolder);
            mAudio->setPlaybackManager(manager);
            if (const qint64 duration = recordedDuration(mFolder); duration > 0)
                recorded = duration;
        }
        say(QStringLiteral("stopped %1 %2").arg(QString::number(recorded), mFolder));
        mRecordedMs = recorded;
        mTrimStartMs = 0;
        mTrimEndMs = int(recorded);
        mPlayBar->setDuration(recorded);
        mPlayBar->setPlayTime(0);
        mPlayback->show();
        adjustSize();
        mSettings->sync();
        QTimer::singleShot(0, this, [this] { reportPlaces(); });
    }

    TavMovieUI mUi;
    TavMultiTrackRecorder* mRecorder = nullptr;
    QString mBaseFolder;
    QString mFolder;
    HostSettings* mSettings;
    TavRecordButton* mRecord = nullptr;
    TavRecordPauseButton* mPause = nullptr;
    TavRecordTimeLable* mTime = nullptr;
    TavRecordFpsLabel* mFps = nullptr;
    KeyboardMouseCtrlLabel* mSwitches = nullptr;
    RecordAudioCtrlWidget* mRecordAudio = nullptr;
    QPushButton* mModeButton = nullptr;
    QFrame* mPlayback = nullptr;
    TavPlayCtrlWidget* mPlayBar = nullptr;
    AudioCtrlWidget* mAudio = nullptr;
    EncodeFormatLabel* mFormat = nullptr;
    QPushButton* mExport = nullptr;
    QTimer mTick;
    QElapsedTimer mClock;
    QElapsedTimer mPausedSince;
    qint64 mPausedMs = 0;
    QString mShownTime;
    qint64 mDelayLeftMs = 0;
    bool mStopping = false;
    qint64 mRecordedMs = 0;
    int mTrimStartMs = 0;
    int mTrimEndMs = 0;
};

void describe(QCommandLineParser& parser) {
    parser.addOption({QStringLiteral("folder"),
                      QStringLiteral("Where recordings go (default: the host's data folder)."),
                      QStringLiteral("DIR")});
}

int run(QCommandLineParser& parser) {
    if (parser.positionalArguments().size() != 1)
        return usageError(QStringLiteral("window takes no arguments"));
    if (!hostHasDisplay())
        return needsDisplay(QStringLiteral("window"));
    QString folder = hostPath(parser.value(QStringLiteral("folder")));
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) +
                 QStringLiteral("/recordings");
    if (!QDir().mkpath(folder))
        return usageError(QStringLiteral("cannot make the folder '%1': %2").arg(folder, whyNotMade(folder)));

    HostSettings settings;
    TavMovieConfigInit(&settings);
    TavAuth::AuthConfig authConfig;
    authConfig.loginDataDir = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    TavAuth::init(TavAuth::AuthCallback(), authConfig, authConfig);

    HostWindow window(folder, &settings);
    say(QStringLiteral("settings fps=%1 delay=%2 format=%3 mode=%4")
            .arg(gTavMovieConfig.recordFps)
            .arg(gTavMovieConfig.recordDelay)
            .arg(gTavMovieConfig.playbackEncodeFormat)
            .arg(gTavMovieConfig.recordMode));
    window.show();
    QTimer::singleShot(0, &window, [&window] { window.reportPlaces(); });
    const int code = QApplication::exec();
    settings.sync();
    return code;
}

const HostCommandRegistration registration({"window", "Opens the host's recording window.", describe, run});

} // namespace
