#pragma once

#include <functional>
#include <vector>

/// Time stretch by overlap-add of Hann-windowed grains of 1024 frames, laid out 256 frames apart.
/// Each output frame is divided by the sum of the window weights that reached it, which keeps
/// the level of the input (dividing by the sum of squared weights would raise it by a third).
namespace TavTimeStretch {
constexpr int kWindowFrames = 1024;
constexpr int kOutputHop = 256;

/// w[i] = (1 - cos(2 pi i / 1023)) / 2, made once.
const std::vector<float>& hannWindow();
/// max(1, round(rate × 256)).
int inputHop(double rate);

/// A chunk as the player plays it: max(1, n / rate) frames out, whole grains only; a chunk shorter
/// than one grain gives silence. Samples interleaved, channels ≥ 1.
std::vector<float> stretchChunk(const std::vector<float>& in, int channels, double rate);

/// A whole file: grains until the input is used up, the input read as 0 past its end, in a
/// buffer of ceil(n / rate) + 1024 frames. progress hears each grain's input position (0..99).
std::vector<float> stretchAll(const std::vector<float>& in, int channels, double rate,
                              const std::function<void(int)>& progress);
} // namespace TavTimeStretch
