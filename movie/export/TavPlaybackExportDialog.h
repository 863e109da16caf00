#pragma once

#include "movie/export/ExportParams.h"
#include "movie/export/TavExportPlan.h"

#include <QDialog>
#include <QPointer>
#include <QSize>
#include <memory>

class QCheckBox;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class TavScratchFolder;
class TavAVCodecEncoder;
class TavPlaybackTrackManager;

/// The modal export: every exported frame is set on the playback manager, painted by its visible
/// tracks into one image and handed to an encoder; an MP4 then gets the recording's sound. The
/// target is replaced in one step when the export finishes and left as it was otherwise.
class TavPlaybackExportDialog : public QDialog {
    Q_OBJECT
public:
    /// Largest width or height of an export image.
    static constexpr int kMaxSide = 16384;

    explicit TavPlaybackExportDialog(const ExportParams& params, QWidget* parent = nullptr);
    ~TavPlaybackExportDialog() override;

    /// Runs the export from the dialog's event loop; true when it ended accepted. When it failed,
    /// error (when given) holds what the user was told, with its cause.
    static bool exportWithDialog(const ExportParams& params, QWidget* parent, QString* error = nullptr);
    /// The encoder of a format (0 MP4, 1 GIF, 2 APNG, 3 WEBP), owned by the caller; null for others.
    static TavAVCodecEncoder* createExportEncoder(int format, QSize size, const QString& path, int fps,
                                                  int quality);
    /// wav itself at speed 1, else a copy at the speed in folder; wav again when that fails.
    static QString createSpeedAdjustedAudio(const QString& wav, double speed, const QString& folder);
    /// The part [startMs, endMs) of an audio file as an MP4's sound at outputPath; empty on failure.
    static QString createTrimmedAudioFile(const QString& audioPath, int startMs, int endMs,
                                          const QString& outputPath);
    /// Which frames an export of params shows; one that holds nothing without a manager.
    static TavExportPlan planFor(const ExportParams& params);
    /// Why the trim of params holds nothing of its recording (empty, reversed, or starting at or
    /// past the end), or an empty text when it holds something or there is no trim.
    static QString emptySpanError(const ExportParams& params);
    /// Copies source over target in one step: target is whole and new, or as it was; the file put
    /// in place is the copy, whoever else writes beside it (TavReplacement). A target that is no
    /// regular file is refused. False with the reason in error.
    static bool replaceFile(const QString& source, const QString& target, QString* error = nullptr);

    int exec() override;
    /// Hidden while the work runs (Cancel, Escape, the close button, or by any other way), the
    /// export ends as cancelled at the next frame.
    void setVisible(bool visible) override;

private slots:
    void on_btnMinimize_clicked();
    void on_btnCancel_clicked();
    void on_btnExitRecord_clicked();
    void on_btnComplete_clicked();

private:
    void buildForm();
    void runExport();
    /// The work of runExport; false with the text for the user, or an empty one after a cancel.
    bool writeFile(QString& error);
    bool generateVideoTrack();
    bool mixAudioTracks();
    void showCompletion();
    void showError(const QString& text);
    /// A one-frame 1 x 1 black MP4 in folder to carry a sound track; empty when it was not written.
    static QString createMinimalVideo(const QString& folder);
    QString intermediateVideo() const;

    ExportParams mParams;
    QPointer<TavPlaybackTrackManager> mManager;
    TavExportPlan mPlan;
    std::unique_ptr<TavScratchFolder> mTempDir;
    bool mCancelled = false;
    bool mWorking = false;
    /// Why the file was not written, in the words of the part that failed; empty while all is well.
    QString mCause;
    /// What the user was told when the export failed.
    QString mError;
    QStackedWidget* mStack = nullptr;
    QWidget* mPageExporting = nullptr;
    QWidget* mPageComplete = nullptr;
    QProgressBar* mProgress = nullptr;
    QProgressBar* mProgressComplete = nullptr;
    QCheckBox* mAutoExit = nullptr;
};
