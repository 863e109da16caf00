#pragma once

#include "movie/format/TavMouseTrackFiles.h"
#include "movie/playback/TavPlaybackTrack.h"

#include <QMap>
#include <QPixmap>
#include <QPoint>
#include <QSize>
#include <QVector>
#include <memory>

class TavMouseButtonLottie;
class TavMouseWheelLottie;

/// The recorded cursor: its picture at its place, shrunk while a button is held, and the click
/// and wheel effects of the "Mouse" folder of a recording.
class TavPlaybackMouseTrack : public TavPlaybackTrack {
    Q_OBJECT
public:
    /// Beyond these the cursor counts as hidden, unless the record area is larger.
    static constexpr int kHideBeyondX = 2000;
    static constexpr int kHideBeyondY = 1500;
    static constexpr int kShrinkFrames = 6;
    static constexpr float kShrinkScale = 0.8f;

    explicit TavPlaybackMouseTrack(const QString& folder);
    ~TavPlaybackMouseTrack() override;

    void setPixelRatio(double ratio) { mPixelRatio = ratio; }
    /// The size of the record area, in the positions' pixels.
    void setRecordArea(const QSize& area) { mArea = area; }

    void setFrame(int frame) override;
    void paint(QPainter* painter) override;
    int nextChangeFrame() override;
    /// Clears every effect and forgets which clicks were handled: the next frame starts afresh.
    void resetEffects();

    bool loadCursors();
    bool loadMouseMoves();
    bool loadMouseClicks();

    /// Whether paint draws the cursor.
    bool cursorDrawn() const { return mHasCursorPicture && mCursorShown; }
    bool shrinkActive() const { return mShrink.active; }
    float shrinkScale() const { return mShrink.scale; }
    int effectEntryCount() const { return mEntries.size(); }
    QStringList cursorIds() const { return mCursorPictures.keys(); }

private:
    struct Entry {
        int id = 0;
        QString kind;
        int startFrame = 0;
        int endFrame = 0;
        int remaining = 0;
        bool hold = false;
        int delta = 0;
        QPoint position;
        int currentFrame = 0;
        int holdFrame = 0;
        int frameCount = 0;
        bool waitingForRelease = false;
        bool pressed = false;
        bool holdReached = false;
    };
    struct Shrink {
        bool active = false;
        bool pressing = false;
        bool releasing = false;
        QString button;
        float scale = 1.0f;
        float target = 1.0f;
        int counter = 0;
        int duration = kShrinkFrames;
    };

    void placeCursor(int frame);
    void ageEntries();
    void stepShrink(int frames);
    void handleClick(int index, int frame);
    void handleWheel(const TavMouseEventRecord& click, int frame);
    void handleRelease(int index, int frame);
    void addButtonEntry(const Entry& entry);
    void paintEntry(QPainter* painter, const Entry& entry, bool wheel);
    bool buttonAllowed(const QString& button) const;
    bool hiddenAt(const TavMouseEventRecord& move) const;

    QList<TavMouseEventRecord> mMoves;
    QList<TavMouseEventRecord> mClicks;
    QMap<QString, QPixmap> mCursorPictures;
    QMap<QString, QString> mImageNames;
    QMap<QString, QPoint> mHotspots;
    int mCurrentFrame = -1;
    int mLastClickFrame = -1; ///< clicks up to here are handled
    QPoint mCursorPosition;
    QString mCurrentCursorId;
    QPixmap mCurrentCursor;
    bool mHasCursorPicture = false;
    bool mCursorShown = true;
    int mButtonMask = 7;
    bool mWheelEffects = true;
    bool mOneEntryPerButton = false;
    double mPixelRatio = 1.0;
    QSize mArea;
    QList<Entry> mEntries;
    int mActiveWheel = -1; ///< id of the entry
    int mNextEntryId = 0;
    int mLastWheelDirection = 0;
    int mWheelIdle = 0;
    // Declared before the effects, which the constructor builds from them.
    int mClickKind = 6;
    int mWheelKind = 0;
    int mEffectFps = 30;
    std::unique_ptr<TavMouseButtonLottie> mClickEffect;
    std::unique_ptr<TavMouseWheelLottie> mWheelEffect;
    Shrink mShrink;
};
