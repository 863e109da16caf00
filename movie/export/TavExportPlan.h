#pragma once

#include <QVector>

/// Which logic frame each exported frame shows: a span of the recording spread evenly over the
/// frames that fit its length at the export's rate and speed.
struct TavExportPlan {
    int startFrame = 0;
    int endFrame = 0;
    int count = 1;
    /// The trim actually used, in ms of the recording; -1 each when the whole recording goes.
    int trimStartMs = -1;
    int trimEndMs = -1;

    /// A trim is used when both ends are >= 0 and the duration is known; it is clamped to the
    /// recording, and an empty or inverted span gives one frame at its start.
    static TavExportPlan make(int totalFrames, qint64 durationMs, int trimStartMs, int trimEndMs,
                              double speed, int fps);
    /// The logic frame of exported frame i.
    int frameAt(int i) const;
    QVector<int> frames() const;
};
