/*
 * Turns a recording's frame count, rate, duration and trim into the number of frames to export and
 * the logic frame that each one shows. make() settles the span in ms and a reduced fraction,
 * mTimeNum / mTimeDen, of logic frames per ms; frameAt() takes an exported index to a time and
 * through that fraction to a frame. At unit speed the sums start out in integers so that a time on
 * a tick stays exact, while other speeds go through long double.
 */
#include "movie/export/TavExportPlan.h"

#include "movie/audio/TavAudioSpeedProcessor.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace {

constexpr qint64 kMax = std::numeric_limits<qint64>::max();
/// Frames further than this from filling the duration tell a clock that kept another rate.
constexpr int kClockSlackTicks = 2;

/// floor(a x b / (c x d)) for a, b >= 0 and c, d > 0: exact while the products fit in 64 bits,
/// else in long double.
qint64 floorRatio(qint64 a, qint64 b, qint64 c, qint64 d) {
    // Dividing the limit tests each product before it is formed, as a signed overflow would be
    // undefined; b == 0 is let through first because it cannot be divided by.
    if ((b == 0 || a <= kMax / b) && c <= kMax / d)
        return a * b / (c * d);
    return qint64(std::floor(static_cast<long double>(a) * b / (static_cast<long double>(c) * d)));
}

} // namespace

qint64 TavExportPlan::lengthOf(int totalFrames, int recordFps, qint64 durationMs) {
    if (durationMs > 0)
        return durationMs;
    return floorRatio(std::max(totalFrames, 0), 1000, std::max(recordFps, 1), 1);
}

TavExportPlan TavExportPlan::make(int totalFrames, int recordFps, qint64 durationMs, int trimStartMs,
                                  int trimEndMs, double speed, int fps) {
    TavExportPlan plan;
    plan.fps = std::max(fps, 1);
    plan.speed = speed;
    plan.lastFrame = std::max(totalFrames - 1, 0);
    recordFps = std::max(recordFps, 1);
    const qint64 length = lengthOf(totalFrames, recordFps, durationMs);
    plan.mTimeNum = recordFps;
    plan.mTimeDen = 1000;
    if (durationMs > 0 && totalFrames > 0) {
        const long double framesMs = static_cast<long double>(totalFrames) * 1000;
        const long double durationTicks = static_cast<long double>(durationMs) * recordFps;
        // 300 frames at 25 fps with 12040 ms differ by one tick, so the stated rate holds (1/40
        // frame per ms); with 15000 ms they differ by 75 ticks and are spread, 300/15000 = 1/50.
        if (std::abs(framesMs - durationTicks) > 1000.0L * kClockSlackTicks) {
            plan.mTimeNum = totalFrames;
            plan.mTimeDen = durationMs;
        }
    }
    const qint64 divisor = std::gcd(plan.mTimeNum, plan.mTimeDen);
    plan.mTimeNum /= divisor;
    plan.mTimeDen /= divisor;

    const bool trimmed = trimStartMs >= 0 && trimEndMs >= 0;
    plan.startMs = trimmed ? trimStartMs : 0;
    plan.endMs = trimmed ? std::min<qint64>(trimEndMs, length) : length;
    // Leaves count at 0; the negated test also catches a NaN speed.
    if (fps < 1 || !(speed > 0) || plan.endMs <= plan.startMs)
        return plan;
    const qint64 span = plan.endMs - plan.startMs;
    const long double frames = TavAudioSpeedProcessor::isUnitSpeed(speed)
                                   ? floorRatio(span, fps, 1000, 1)
                                   : std::floor(static_cast<long double>(span) * fps / (1000.0L * speed));
    // A span of 30 ms at 25 fps floors to 0 frames and still gives one.
    plan.count = int(std::clamp<long double>(frames, 1, std::numeric_limits<int>::max()));
    return plan;
}

int TavExportPlan::frameAt(int i) const {
    i = std::max(i, 0);
    qint64 frame = 0;
    if (TavAudioSpeedProcessor::isUnitSpeed(speed)) {
        // In units of 1/fps ms, so that a time on a tick is exact.
        const qint64 at =
            startMs <= (kMax - qint64(i) * 1000) / fps ? startMs * fps + qint64(i) * 1000 : kMax;
        frame = floorRatio(at, mTimeNum, fps, mTimeDen);
    } else {
        const long double at = startMs + static_cast<long double>(i) * 1000 * speed / fps;
        // The small addition keeps a time that rounding left just under a tick from falling to the
        // frame before.
        frame = qint64(std::floor(at * mTimeNum / mTimeDen + 1e-9L));
    }
    return int(std::clamp<qint64>(frame, 0, lastFrame));
}

QVector<int> TavExportPlan::frames() const {
    QVector<int> result;
    result.reserve(count);
    for (int i = 0; i < count; ++i)
        result.append(frameAt(i));
    return result;
}

double TavExportPlan::playMs() const {
    return double(count) * 1000 / fps;
}
