#pragma once

#include "platform/audio/TavLoopbackAudioExport.h"

#include <cstdint>
#include <memory>
#include <string>

// The sound seam of the recorder: what the default output device plays (loopback), and whether a
// default output and input exist. Free of Qt, so that each system's back end stays small.
//
// Threads: a capture object is made, used and destroyed on one thread, the caller's; it makes no
// callbacks and starts no thread that outlives it. The presence functions may run on any thread.
// Back end: one source file per system, chosen by the build.

/// A stream's sample format, in the terms of a WAV "fmt " chunk.
struct TavAudioFormat {
    static constexpr uint16_t kPcm = 1;       ///< integer samples
    static constexpr uint16_t kIeeeFloat = 3; ///< 32-bit float samples

    uint16_t formatTag = kIeeeFloat;
    uint16_t channels = 2;
    uint32_t samplesPerSecond = 48000;
    uint16_t bitsPerSample = 32;

    uint16_t blockAlign() const { return uint16_t(channels * (bitsPerSample / 8)); }
    uint32_t averageBytesPerSecond() const { return blockAlign() * samplesPerSecond; }
};

/// One packet of captured frames, valid until releasePacket. A silent packet carries no bytes to
/// read: its frames are to be taken as zeros.
struct TavAudioPacket {
    const void* data = nullptr;
    uint32_t frames = 0;
    bool silent = false;
};

class TAVLOOPBACKAUDIO_EXPORT TavLoopbackCapture {
public:
    enum class Wait { Ready, TimedOut, Failed };

    /// The back end of this system.
    static std::unique_ptr<TavLoopbackCapture> create();
    virtual ~TavLoopbackCapture();

    /// The format in which the default output mixes; false, with the reason, when there is none.
    virtual bool mixFormat(TavAudioFormat& format, std::string& error) = 0;
    /// Starts capturing the default output in the given format; false, with the reason, when it
    /// cannot. waitable tells whether waitForPacket may be used (else the caller polls nextPacket).
    virtual bool start(const TavAudioFormat& format, bool& waitable, std::string& error) = 0;
    /// Waits up to timeoutMs until a packet can be taken.
    virtual Wait waitForPacket(int timeoutMs) = 0;
    /// Takes the next packet without waiting; false when none is there.
    virtual bool nextPacket(TavAudioPacket& packet) = 0;
    /// Gives back the packet that nextPacket took.
    virtual void releasePacket() = 0;
    /// Stops capturing; start may be called again afterwards.
    virtual void stop() = 0;

protected:
    TavLoopbackCapture() = default;
};

/// Whether the system has a default output (speakers) and a default input (microphone) now.
/// When not, reason tells why (no sound server, no device).
TAVLOOPBACKAUDIO_EXPORT bool TavDefaultOutputPresent(std::string* reason = nullptr);
TAVLOOPBACKAUDIO_EXPORT bool TavDefaultInputPresent(std::string* reason = nullptr);
