#pragma once

#include "platform/audio/TavLoopbackAudioExport.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The sound seam of the recorder: what the default output device plays (loopback), and whether a
// default output and input exist. Free of Qt, so that each system's back end stays small.
//
// Threads: a capture object is made, used and destroyed on one thread, the caller's; it makes no
// callbacks and starts no thread that outlives it (on Windows it holds COM initialised on that
// thread for its life). The presence functions may run on any thread; they look once and
// do not wait for a device to appear.
// Back end: one source file per system, chosen by the build (LoopbackPulse.cpp, LoopbackWasapi.cpp).

/// A stream's sample format, in the terms of a WAV "fmt " chunk. An extensible format (the layout
/// that most devices mix in) names its kind of sample by a sub-format and its speakers by a mask.
struct TavAudioFormat {
    static constexpr uint16_t kPcm = 1;             ///< integer samples
    static constexpr uint16_t kIeeeFloat = 3;       ///< 32-bit float samples
    static constexpr uint16_t kExtensible = 0xFFFE; ///< see subFormat, validBitsPerSample, channelMask

    uint16_t formatTag = kIeeeFloat;
    uint16_t channels = 2;
    uint32_t samplesPerSecond = 48000;
    uint16_t bitsPerSample = 32;
    // Extensible formats only.
    uint16_t subFormat = 0;          ///< kPcm or kIeeeFloat; 0 for any other kind of sample
    uint16_t validBitsPerSample = 0; ///< the bits of a sample that carry it; 0 for all of them
    uint32_t channelMask = 0;        ///< the speaker of each channel; 0 for none in particular

    /// The kind of sample: the tag, or an extensible format's sub-format.
    uint16_t sampleTag() const { return formatTag == kExtensible ? subFormat : formatTag; }
    uint16_t blockAlign() const { return uint16_t(channels * (bitsPerSample / 8)); }
    uint32_t averageBytesPerSecond() const { return blockAlign() * samplesPerSecond; }
};

/// One way to capture a device: the format to ask for, and whether packets are waited for (else
/// the caller polls).
struct TavLoopbackChoice {
    TavAudioFormat format;
    bool wait = false;
};

/// One packet of captured frames, valid until releasePacket. A silent packet carries no bytes to
/// read: its frames are to be taken as zeros.
struct TavAudioPacket {
    const void* data = nullptr;
    uint32_t frames = 0;
    bool silent = false;
    /// How long before it was taken the packet's first frame was heard, in microseconds, as the
    /// sound system tells it; -1 when it does not.
    int64_t ageUs = -1;
};

class TAVLOOPBACKAUDIO_EXPORT TavLoopbackCapture {
public:
    enum class Wait { Ready, TimedOut, Failed };

    /// The back end of this system.
    static std::unique_ptr<TavLoopbackCapture> create();
    /// The ways to capture a device of the given format, in the order to try them: a plain float
    /// format as a 16-bit integer copy, waited on, then as itself, polled; integer samples as they
    /// are, waited on; anything else (an extensible float format, for one) as it is, polled.
    static std::vector<TavLoopbackChoice> choicesFor(const TavAudioFormat& device);
    virtual ~TavLoopbackCapture();

    /// The format in which the default output mixes; false, with the reason, when there is none.
    virtual bool mixFormat(TavAudioFormat& format, std::string& error) = 0;
    /// Starts capturing the default output, whose format is device (mixFormat's, or one kept from an
    /// earlier capture), trying choicesFor(device) in turn. On success stream is the format in which
    /// packets come and waitable the choice's wait: true, the caller waits with waitForPacket; false,
    /// it calls nextPacket and sleeps a little whenever none is there. False, with the reason, when
    /// no choice starts.
    virtual bool start(const TavAudioFormat& device, TavAudioFormat& stream, bool& waitable,
                       std::string& error) = 0;
    /// Waits up to timeoutMs until a packet can be taken. Failed: the device went away (or the
    /// capture is not waited on); nothing more will come.
    virtual Wait waitForPacket(int timeoutMs) = 0;
    /// Takes the next packet without waiting; false when none is there (or the device went away).
    virtual bool nextPacket(TavAudioPacket& packet) = 0;
    /// Gives back the packet that nextPacket took.
    virtual void releasePacket() = 0;
    /// Stops capturing; start may be called again afterwards.
    virtual void stop() = 0;

protected:
    TavLoopbackCapture() = default;
};

/// The default devices that the system has now. An input that only hears an output (the monitor
/// of a sound server's sink) is no microphone and counts as missing.
struct TavAudioDevices {
    bool output = false;      ///< a default output: speakers
    bool input = false;       ///< a default input: a microphone
    std::string outputReason; ///< why there is no output (no sound server, no device), when there is none
    std::string inputReason;  ///< the same for the input
};

/// Looks at both devices at once and answers within about a second, also when a sound server
/// takes the connection and never answers: what does not answer in time counts as missing.
TAVLOOPBACKAUDIO_EXPORT TavAudioDevices TavDefaultAudioDevices();
/// One of the two; when it is missing, reason tells why.
TAVLOOPBACKAUDIO_EXPORT bool TavDefaultOutputPresent(std::string* reason = nullptr);
TAVLOOPBACKAUDIO_EXPORT bool TavDefaultInputPresent(std::string* reason = nullptr);
