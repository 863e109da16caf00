#pragma once

#include "movie/format/TavKeyLogFile.h"
#include "movie/playback/TavPlaybackTrack.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QVector>

/// The key presses of a recording as labels (Ctrl+C, typed text, repeat counts and a short
/// history), worked out for every logic frame at load and painted as boxes at the bottom.
class TavPlaybackKeyboardTrack : public TavPlaybackTrack {
    Q_OBJECT
public:
    enum Kind { NoKind = 0, Characters = 1, OtherKey = 2, Modifiers = 4, Combination = 8 };
    enum Position { BottomCentre = 1, BottomLeft = 2, BottomRight = 3 };

    struct Label {
        QString text;
        int kind = NoKind;
        int timeMs = 0;
        int count = 0;
        bool operator==(const Label& o) const {
            return text == o.text && kind == o.kind && timeMs == o.timeMs && count == o.count;
        }
    };
    struct Entry {
        int frame = 0;
        Label label;
        QVector<Label> history; ///< oldest first
    };
    struct Rules {
        int fps = TavKeyLogFile::kFrameRateField;
        int keepSeconds = 3;
        int historyLimit = 5;
        int runLength = 20;
    };

    TavPlaybackKeyboardTrack(const QString& folder, int totalFrames, double pixelRatio);

    /// The labels of frames 0 .. totalFrames - 1, at most one entry a frame, in frame order.
    static QVector<Entry> buildLabels(const QVector<TavKeyRecord>& records, int totalFrames,
                                      const Rules& rules);

    void setFrame(int frame) override;
    void paint(QPainter* painter) override;
    int nextChangeFrame() override;
    bool isVisible() const override { return mEnabled && mKindMask != 0; }
    void reset();

    void setKindMask(int mask) { mKindMask = mask; }
    void setEnabled(bool enabled) { mEnabled = enabled; }

    const QVector<Entry>& entries() const { return mEntries; }

private:
    QRect paintLabel(QPainter* painter, const Label& label);

    int mTotalFrames = 0;
    Rules mRules;
    QSize mFrameSize;
    QVector<TavKeyRecord> mRecords;
    QVector<Entry> mEntries;
    double mPixelRatio = 1.0;
    QFont mFont;
    int mFontPixelSize = 16;
    QColor mTextColor{255, 255, 255, 255};
    QColor mBackground{0, 0, 0, 180};
    int mPosition = BottomCentre;
    int mKindMask = 0;
    bool mEnabled = true;
    int mCurrentIndex = -1;
    int mStackOffset = 0;
    QImage mCache;
    bool mCleared = false;
};
