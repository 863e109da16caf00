/*
 * Changes how long sound lasts while keeping its pitch, by reading windowed grains inputHop frames
 * apart and adding them up kOutputHop frames apart. Both stretch functions also sum the window
 * weights for each output frame, and normalise divides by that sum at the end.
 */
#include "movie/audio/TavTimeStretch.h"

#include <algorithm>
#include <cmath>

namespace TavTimeStretch {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr float kChunkMinWeight = 0.01f;
constexpr float kFileMinWeight = 1e-6f;

void normalise(std::vector<float>& out, const std::vector<float>& weight, int channels, size_t frames,
               float minWeight) {
    for (size_t f = 0; f < frames; ++f) {
        // The window is 0 at its ends, so the first output frame has weight 0; dividing by 1
        // instead avoids 0 / 0 and leaves silence there.
        const float w = weight[f] <= minWeight ? 1.0f : weight[f];
        for (int ch = 0; ch < channels; ++ch) {
            float& v = out[f * channels + ch];
            v = std::min(1.0f, std::max(-1.0f, v / w));
        }
    }
}
} // namespace

const std::vector<float>& hannWindow() {
    static const std::vector<float> window = [] {
        std::vector<float> w(kWindowFrames);
        for (int i = 0; i < kWindowFrames; ++i)
            w[i] = float((1.0 - std::cos(2.0 * kPi * i / (kWindowFrames - 1))) * 0.5);
        return w;
    }();
    return window;
}

int inputHop(double rate) {
    // Rate 1.5 gives 384 and rate 0.5 gives 128; the floor of 1 keeps the loops moving at tiny
    // rates.
    return std::max(1, int(std::lround(rate * kOutputHop)));
}

std::vector<float> stretchChunk(const std::vector<float>& in, int channels, double rate) {
    if (channels < 1 || rate <= 0)
        return in;
    const size_t n = in.size() / channels;
    const size_t m = std::max<size_t>(1, size_t(n / rate));
    std::vector<float> out(m * channels, 0.0f);
    std::vector<float> weight(m, 0.0f);
    const std::vector<float>& w = hannWindow();
    const size_t hop = size_t(inputHop(rate));
    // With 4096 frames in at rate 2, 2048 come out: five grains, written from 0 to 1024 in steps
    // of 256 and read from 0 to 2048 in steps of 512.
    for (size_t i = 0, o = 0; o + kWindowFrames <= m && i + kWindowFrames <= n; i += hop, o += kOutputHop) {
        for (int k = 0; k < kWindowFrames; ++k) {
            for (int ch = 0; ch < channels; ++ch)
                out[(o + k) * channels + ch] += in[(i + k) * channels + ch] * w[k];
            weight[o + k] += w[k];
        }
    }
    normalise(out, weight, channels, m, kChunkMinWeight);
    return out;
}

std::vector<float> stretchAll(const std::vector<float>& in, int channels, double rate,
                              const std::function<void(int)>& progress) {
    if (channels < 1 || rate <= 0)
        return {};
    const size_t n = in.size() / channels;
    if (n == 0)
        return {};
    const size_t capacity = size_t(std::ceil(n / rate)) + kWindowFrames;
    std::vector<float> out(capacity * channels, 0.0f);
    std::vector<float> weight(capacity, 0.0f);
    const std::vector<float>& w = hannWindow();
    const size_t hop = size_t(inputHop(rate));
    size_t i = 0;
    size_t o = 0;
    while (i < n) {
        // The hop is rounded, so o can run past n / rate: at rate 1.001 it is still 256. A long
        // input then needs the bound on capacity.
        for (size_t k = 0; k < size_t(kWindowFrames) && o + k < capacity; ++k) {
            for (int ch = 0; ch < channels; ++ch) {
                const float sample = i + k < n ? in[(i + k) * channels + ch] : 0.0f;
                out[(o + k) * channels + ch] += sample * w[k];
            }
            weight[o + k] += w[k];
        }
        i += hop;
        o += kOutputHop;
        if (progress)
            progress(int(std::min<double>(99, std::trunc(i * 100.0 / n))));
    }
    // The output ends where the next grain would start: 1000 frames at rate 1 take four grains and
    // give 1024 frames, without the last grain's tail.
    const size_t frames = std::min(o, capacity);
    out.resize(frames * channels);
    normalise(out, weight, channels, frames, kFileMinWeight);
    return out;
}

} // namespace TavTimeStretch
