#pragma once

#include <QVector>

/// Which logic frame each exported frame shows. Exported frame i stands for the time
/// start + i / fps of the recording (times the speed) and shows what was on the screen then: the
/// last logic frame taken at or before that time. Logic frame k was taken at k / recordFps, the
/// tick of the recording's clock; in a recording whose frames do not fill its duration (a clock
/// that kept another rate than the one it states) the frames are spread over the duration instead.
struct TavExportPlan {
    /// The span of the recording that goes out, in ms, cut to the recording.
    qint64 startMs = 0;
    qint64 endMs = 0;
    /// Exported frames: those that fit the span at the export's rate and speed, at least one;
    /// 0 when the span holds nothing of the recording.
    int count = 0;
    int fps = 1;
    double speed = 1.0;
    int lastFrame = 0;

    /// How long the recording lasts, in ms: its duration, or its frames at their rate when the
    /// duration is not known.
    static qint64 lengthOf(int totalFrames, int recordFps, qint64 durationMs);
    /// A trim is used when both ends are >= 0, else the whole recording goes. The end is cut to
    /// the recording; a span that is empty, reversed or starts at or past the end holds nothing.
    static TavExportPlan make(int totalFrames, int recordFps, qint64 durationMs, int trimStartMs,
                              int trimEndMs, double speed, int fps);

    bool holdsNothing() const { return count < 1; }
    /// The logic frame of exported frame i.
    int frameAt(int i) const;
    QVector<int> frames() const;
    /// How long the export plays, in ms: count frames at its rate. Its sound lasts as long.
    double playMs() const;

private:
    /// Logic frame k was taken at k x timeDen / timeNum ms.
    qint64 mTimeNum = 1;
    qint64 mTimeDen = 1;
};
