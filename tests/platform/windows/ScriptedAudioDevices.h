#pragma once

// Audio devices that play a script: a device enumerator, its endpoints, their audio clients and
// capture clients, all real COM objects. They answer what the script says, write each call into
// its log, and note each breach of the rules that the system's devices hold callers to.

#include <windows.h>

#include <audioclient.h>
#include <mmdeviceapi.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace ScriptedAudio {

/// One answer of IAudioCaptureClient::GetBuffer.
struct Packet {
    HRESULT result = S_OK;
    UINT32 frames = 0;
    DWORD flags = 0;   ///< AUDCLNT_BUFFERFLAGS_...
    std::string bytes; ///< what the packet holds
};

struct Script {
    // What the devices answer.
    HRESULT defaultRender = S_OK;  ///< GetDefaultAudioEndpoint(eRender)
    HRESULT defaultCapture = S_OK; ///< GetDefaultAudioEndpoint(eCapture)
    HRESULT activate = S_OK;
    HRESULT mixFormatResult = S_OK;
    std::string mixFormat;           ///< the bytes of a WAVEFORMATEX (and its extra part)
    std::vector<HRESULT> initialize; ///< the answer to each Initialize in turn; S_OK after the last
    HRESULT bufferSize = S_OK;
    HRESULT service = S_OK;
    HRESULT eventHandle = S_OK;
    HRESULT start = S_OK;
    std::deque<Packet> packets; ///< GetBuffer hands them out in turn; then the buffer is empty

    // What was asked of them.
    std::vector<std::string> calls;  ///< each call, in order, e.g. "GetBuffer" or "ReleaseBuffer(480)"
    std::vector<std::string> faults; ///< each broken rule
};

/// The calls of a log, separated by spaces.
std::string joined(const std::vector<std::string>& calls);

/// A wave format's bytes, plain or extensible.
std::string plainFormat(WORD tag, WORD channels, DWORD rate, WORD bits);
std::string extensibleFormat(WORD subFormatTag, WORD channels, DWORD rate, WORD bits, WORD validBits,
                             DWORD channelMask);

/// Makes the scripted objects and keeps one reference to each until it is destroyed.
class Devices {
public:
    explicit Devices(Script& script);
    ~Devices();
    Devices(const Devices&) = delete;
    Devices& operator=(const Devices&) = delete;

    IMMDeviceEnumerator* enumerator();
    /// Hands the packet out after those already waiting, and signals the running stream's event, as
    /// a device does when a period's packet is ready.
    void deliver(Packet packet);
    /// References to the objects held by anyone but this set of devices.
    long outstandingReferences() const;

    struct State;

private:
    std::unique_ptr<State> mState;
};

} // namespace ScriptedAudio
