#include "movie/export/TavExportPlan.h"

#include <algorithm>
#include <cmath>
#include <limits>

TavExportPlan TavExportPlan::make(int totalFrames, qint64 durationMs, int trimStartMs, int trimEndMs,
                                  double speed, int fps) {
    TavExportPlan plan;
    const qint64 last = std::max(totalFrames - 1, 0);
    plan.endFrame = int(last);
    qint64 span = durationMs;
    if (trimStartMs >= 0 && trimEndMs >= 0 && durationMs > 0) {
        const qint64 start = std::min<qint64>(trimStartMs, durationMs);
        const qint64 end = std::max(start, std::min<qint64>(trimEndMs, durationMs));
        plan.startFrame = int(std::clamp<qint64>(start * last / durationMs, 0, last));
        plan.endFrame = int(std::clamp<qint64>(end * last / durationMs, plan.startFrame, last));
        plan.trimStartMs = int(start);
        plan.trimEndMs = int(end);
        span = end - start;
    }
    const double frames = speed > 0 && fps > 0 ? std::trunc(span / speed * fps / 1000.0) : 0.0;
    plan.count = int(std::max(1.0, std::min(frames, double(std::numeric_limits<int>::max()))));
    return plan;
}

int TavExportPlan::frameAt(int i) const {
    const int range = endFrame - startFrame;
    const double position = count > 1 ? double(range) * i / (count - 1) : 0.0;
    return startFrame + std::clamp(int(std::round(position)), 0, range);
}

QVector<int> TavExportPlan::frames() const {
    QVector<int> result;
    result.reserve(count);
    for (int i = 0; i < count; ++i)
        result.append(frameAt(i));
    return result;
}
