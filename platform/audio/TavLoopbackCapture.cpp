// What every back end of the sound seam shares: the order in which a device's format is tried, and
// the single-device questions.

#include "platform/audio/TavLoopbackCapture.h"

namespace {
constexpr uint16_t kCopyBits = 16; // the integer copy of a float format
} // namespace

TavLoopbackCapture::~TavLoopbackCapture() = default;

std::vector<TavLoopbackChoice> TavLoopbackCapture::choicesFor(const TavAudioFormat& device) {
    if (device.formatTag == TavAudioFormat::kIeeeFloat) {
        // Integer samples can be waited for; the float format itself is the fallback, polled.
        TavAudioFormat copy = device;
        copy.formatTag = TavAudioFormat::kPcm;
        copy.bitsPerSample = kCopyBits;
        return {{copy, true}, {device, false}};
    }
    return {{device, device.sampleTag() == TavAudioFormat::kPcm}};
}

bool TavDefaultOutputPresent(std::string* reason) {
    const TavAudioDevices devices = TavDefaultAudioDevices();
    if (!devices.output && reason)
        *reason = devices.outputReason;
    return devices.output;
}

bool TavDefaultInputPresent(std::string* reason) {
    const TavAudioDevices devices = TavDefaultAudioDevices();
    if (!devices.input && reason)
        *reason = devices.inputReason;
    return devices.input;
}
