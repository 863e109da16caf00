// The sound seam on Windows: the default render endpoint captured in WASAPI's loopback mode, and
// the presence of the default endpoints, all on the caller's thread.

#include "platform/audio/LoopbackWasapi.h"

#include <windows.h>

#include <audioclient.h>
#include <mmreg.h>

#include <cstdio>
#include <cstring>

namespace {

// Captures what the default output plays by opening its audio client in loopback mode, and tells
// whether the default endpoints exist. mixFormat and start share one client: activate makes it on
// first need, start initialises and starts it, and stop drops it. While capturing, nextPacket
// borrows a buffer from the system and releasePacket returns it, so at most one packet is out at a
// time. Small owner types release the COM references, the format block and the event. Once start
// has a client, each of its failures goes through fail, which tears the capture down.
constexpr REFERENCE_TIME kBufferDuration = 10000000; // 1 s, in units of 100 ns
// The bytes that an extensible header adds to the plain one: 40 - 18 = 22. formatOf wants at least
// this cbSize before it reads the extra part, and waveFormatOf writes it.
constexpr WORD kExtensibleExtra = sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX);

/// Holds one reference to a COM object.
template <typename T> class ComRef {
public:
    ComRef() = default;
    // Takes a reference of its own, so the caller still owns the one it came with. Pointers that
    // arrive through put() are already counted and get no AddRef.
    explicit ComRef(T* pointer)
        : mPointer(pointer) {
        if (mPointer)
            mPointer->AddRef();
    }
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;
    ~ComRef() { reset(); }

    T* get() const { return mPointer; }
    T* operator->() const { return mPointer; }
    explicit operator bool() const { return mPointer != nullptr; }
    /// For an out parameter: lets go of what is held and hands out the slot.
    T** put() {
        // Without this the callee would write over the old pointer, and its reference would never
        // be released.
        reset();
        return &mPointer;
    }
    void** putVoid() { return reinterpret_cast<void**>(put()); }
    void reset() {
        if (mPointer)
            mPointer->Release();
        mPointer = nullptr;
    }

private:
    T* mPointer = nullptr;
};

/// Owns a block that COM's task allocator gave out.
template <typename T> class TaskMemory {
public:
    TaskMemory() = default;
    TaskMemory(const TaskMemory&) = delete;
    TaskMemory& operator=(const TaskMemory&) = delete;
    // CoTaskMemFree ignores null, so an owner that was never filled needs no test.
    ~TaskMemory() { CoTaskMemFree(mPointer); }
    T* get() const { return mPointer; }
    T** put() {
        CoTaskMemFree(mPointer);
        mPointer = nullptr;
        return &mPointer;
    }

private:
    T* mPointer = nullptr;
};

/// Owns an event handle.
class EventHandle {
public:
    EventHandle() = default;
    EventHandle(const EventHandle&) = delete;
    EventHandle& operator=(const EventHandle&) = delete;
    ~EventHandle() { reset(); }
    HANDLE get() const { return mHandle; }
    // Called without an argument it only closes what is held. Setting mHandle afterwards keeps the
    // destructor from closing the same handle again.
    void reset(HANDLE handle = nullptr) {
        if (mHandle)
            CloseHandle(mHandle);
        mHandle = handle;
    }

private:
    HANDLE mHandle = nullptr;
};

/// COM on this thread for the owner's life. A thread already in another apartment keeps it: COM
/// is usable there too, and is not ours to end.
class ComApartment {
public:
    // CoInitialize also succeeds, with S_FALSE, on a thread that already has this kind of
    // apartment, and that success needs its own CoUninitialize. It fails when the thread is in the
    // other kind; the destructor then ends nothing.
    ComApartment()
        : mResult(CoInitialize(nullptr)) {}
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;
    ~ComApartment() {
        if (SUCCEEDED(mResult))
            CoUninitialize();
    }

private:
    HRESULT mResult;
};

// For E_POINTER and the text "no device enumerator" this gives "no device enumerator
// (0x80004003)". The code takes 10 characters and a terminator, which fit in the 16.
std::string withCode(const std::string& text, HRESULT result) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(result));
    return text + " (" + code + ")";
}

/// The sub-format GUID of a plain tag: the tag, then what every such GUID shares.
GUID subFormatGuid(uint16_t tag) {
    // The tag fills the first field, so float samples (tag 3) give a GUID beginning 00000003.
    // Reading and writing formats both go through here, which keeps the two directions in step.
    return GUID{tag, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
}

TavAudioFormat formatOf(const WAVEFORMATEX& wave) {
    TavAudioFormat format;
    format.formatTag = wave.wFormatTag;
    format.channels = wave.nChannels;
    format.samplesPerSecond = wave.nSamplesPerSec;
    format.bitsPerSample = wave.wBitsPerSample;
    // The cast is valid only if the extra bytes really follow the header, so cbSize is tested as
    // well as the tag. Otherwise the extensible fields keep their defaults.
    if (wave.wFormatTag == WAVE_FORMAT_EXTENSIBLE && wave.cbSize >= kExtensibleExtra) {
        const auto& extensible = reinterpret_cast<const WAVEFORMATEXTENSIBLE&>(wave);
        format.validBitsPerSample = extensible.Samples.wValidBitsPerSample;
        format.channelMask = extensible.dwChannelMask;
        // A sub-format that matches neither tag leaves subFormat at 0. sampleTag() is then 0 too,
        // and choicesFor offers the device's format once, polled.
        for (const uint16_t tag : {TavAudioFormat::kPcm, TavAudioFormat::kIeeeFloat}) {
            if (IsEqualGUID(extensible.SubFormat, subFormatGuid(tag)))
                format.subFormat = tag;
        }
    }
    return format;
}

/// The format as Initialize takes it: plain, or with the extensible part filled in.
WAVEFORMATEXTENSIBLE waveFormatOf(const TavAudioFormat& format) {
    WAVEFORMATEXTENSIBLE wave;
    // Zeroing leaves cbSize at 0 for a plain format, which tells the reader of the header that
    // nothing follows it.
    std::memset(&wave, 0, sizeof wave);
    wave.Format.wFormatTag = format.formatTag;
    wave.Format.nChannels = format.channels;
    wave.Format.nSamplesPerSec = format.samplesPerSecond;
    // Derived from the other fields, so they agree with them: 48000 Hz stereo in 32-bit float has
    // 2 * 4 = 8 bytes a frame and 384000 a second; its 16-bit copy has 4 and 192000.
    wave.Format.nAvgBytesPerSec = format.averageBytesPerSecond();
    wave.Format.nBlockAlign = format.blockAlign();
    wave.Format.wBitsPerSample = format.bitsPerSample;
    if (format.formatTag == TavAudioFormat::kExtensible) {
        wave.Format.cbSize = kExtensibleExtra;
        // TavAudioFormat uses 0 for "all bits count", while the header needs the number itself.
        wave.Samples.wValidBitsPerSample =
            format.validBitsPerSample ? format.validBitsPerSample : format.bitsPerSample;
        wave.dwChannelMask = format.channelMask;
        wave.SubFormat = subFormatGuid(format.subFormat);
    }
    return wave;
}

/// Failures after which the stream delivers nothing more.
bool deviceGone(HRESULT result) {
    // nextPacket keeps the answer in mGone. Any other failure leaves the stream open, and the next
    // call tries again.
    return result == AUDCLNT_E_DEVICE_INVALIDATED || result == AUDCLNT_E_SERVICE_NOT_RUNNING ||
           result == AUDCLNT_E_RESOURCES_INVALIDATED;
}

class WasapiLoopback final : public TavLoopbackCapture {
public:
    /// enumerator null: the system's, made here.
    explicit WasapiLoopback(IMMDeviceEnumerator* enumerator)
        : mEnumerator(enumerator) {
        // A constructor has no way to return the error, so the result is kept and activate reports
        // it when the capture is first used.
        if (!mEnumerator)
            mEnumeratorResult = CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL,
                                                 __uuidof(IMMDeviceEnumerator), mEnumerator.putVoid());
    }

    // Runs before any member is destroyed, so a held packet and a running stream are given up
    // while the client and COM are still there.
    ~WasapiLoopback() override { stop(); }

    // Leaves the activated client in place: a start that follows opens the same device whose
    // format was reported here, even if the default has changed in between.
    bool mixFormat(TavAudioFormat& format, std::string& error) override {
        if (!activate(error))
            return false;
        TaskMemory<WAVEFORMATEX> mix;
        const HRESULT result = mClient->GetMixFormat(mix.put());
        if (FAILED(result) || !mix.get()) {
            // A call that succeeds but gives no pointer has no failure code to show, so E_POINTER
            // stands in for it.
            error = withCode("the default output has no mix format", FAILED(result) ? result : E_POINTER);
            return false;
        }
        format = formatOf(*mix.get());
        return true;
    }

    bool start(const TavAudioFormat& device, TavAudioFormat& stream, bool& waitable,
               std::string& error) override {
        if (mStarted)
            stop();
        if (!activate(error))
            return false;
        // One client is initialised once: each choice is tried on it until one is taken.
        HRESULT result = E_FAIL;
        // Points into choices, which therefore has to live, unchanged, to the end of the function.
        const TavLoopbackChoice* chosen = nullptr;
        const std::vector<TavLoopbackChoice> choices = choicesFor(device);
        // A plain float device is tried as 16-bit integers with an event, then as float without
        // one. If both are refused, the error carries the code of the last attempt.
        for (const TavLoopbackChoice& choice : choices) {
            const WAVEFORMATEXTENSIBLE wave = waveFormatOf(choice.format);
            const DWORD flags =
                AUDCLNT_STREAMFLAGS_LOOPBACK | (choice.wait ? AUDCLNT_STREAMFLAGS_EVENTCALLBACK : 0);
            result = mClient->Initialize(AUDCLNT_SHAREMODE_SHARED, flags, kBufferDuration, 0, &wave.Format,
                                         nullptr);
            if (SUCCEEDED(result)) {
                chosen = &choice;
                break;
            }
        }
        if (!chosen)
            return fail(withCode("the default output cannot be captured in its format", result), error);
        UINT32 bufferFrames = 0;
        result = mClient->GetBufferSize(&bufferFrames);
        if (FAILED(result))
            return fail(withCode("获取音频缓冲区大小失败", result), error);
        // The capture service can be had only from a client that is already initialised.
        result = mClient->GetService(__uuidof(IAudioCaptureClient), mCapture.putVoid());
        if (FAILED(result) || !mCapture)
            return fail(withCode("获取音频捕获客户端失败", FAILED(result) ? result : E_POINTER), error);
        // The event resets itself when a wait ends, and signals that come before a wait merge into
        // one. One Ready may thus stand for several packets, so the caller should take packets
        // until nextPacket returns false.
        if (chosen->wait) {
            // Before Start: a stream that signals an event does not start without one.
            mEvent.reset(CreateEventW(nullptr, FALSE, FALSE, nullptr));
            result =
                mEvent.get() ? mClient->SetEventHandle(mEvent.get()) : HRESULT_FROM_WIN32(GetLastError());
            if (FAILED(result))
                return fail(withCode("设置WASAPI事件句柄失败，格式标签:" + std::to_string(device.formatTag) +
                                         "，实际标签:" + std::to_string(chosen->format.sampleTag()),
                                     result),
                            error);
        }
        result = mClient->Start();
        if (FAILED(result))
            return fail(withCode("启动音频客户端失败", result), error);
        // Set only after Start succeeds: fail calls stop, which stops the client only if this is
        // set.
        mStarted = true;
        stream = chosen->format;
        waitable = chosen->wait;
        return true;
    }

    // Fails at once for a capture that is polled, since it has no event, and after nextPacket has
    // found the device gone.
    Wait waitForPacket(int timeoutMs) override {
        if (!mStarted || mGone || !mEvent.get())
            return Wait::Failed;
        // A negative timeout becomes 0, a mere look at the event. Cast as it is, -1 would be
        // INFINITE and the wait might never return.
        switch (WaitForSingleObject(mEvent.get(), DWORD(timeoutMs < 0 ? 0 : timeoutMs))) {
        case WAIT_OBJECT_0:
            return Wait::Ready;
        case WAIT_TIMEOUT:
            return Wait::TimedOut;
        default:
            // A wait that fails would fail at once each time: the caller must not go round again.
            return Wait::Failed;
        }
    }

    bool nextPacket(TavAudioPacket& packet) override {
        // A second GetBuffer before the first is released is an error in WASAPI, so a held packet
        // blocks the next one until releasePacket.
        if (!mStarted || mGone || mHeld)
            return false;
        BYTE* data = nullptr;
        UINT32 frames = 0;
        DWORD flags = 0;
        const HRESULT result = mCapture->GetBuffer(&data, &frames, &flags, nullptr, nullptr);
        if (FAILED(result)) {
            mGone = deviceGone(result);
            return false;
        }
        // This is a success code, so the FAILED test above lets it through. No buffer was handed
        // out, and there is none to release.
        if (result == AUDCLNT_S_BUFFER_EMPTY)
            return false;
        if (frames == 0) {
            mCapture->ReleaseBuffer(0);
            return false;
        }
        // From here the data pointer belongs to the system's buffer and is valid only until
        // releasePacket. The frame count is kept because the release must name the same number.
        mHeld = true;
        mHeldFrames = frames;
        packet.data = data;
        packet.frames = frames;
        packet.silent = (flags & AUDCLNT_BUFFERFLAGS_SILENT) != 0;
        return true;
    }

    void releasePacket() override {
        if (!mHeld)
            return;
        mCapture->ReleaseBuffer(mHeldFrames);
        mHeld = false;
        mHeldFrames = 0;
    }

    // Works from any state, also half way through a failed start. The packet goes back first,
    // while mCapture still exists; then the stream stops, and only then are the references
    // dropped.
    void stop() override {
        releasePacket();
        if (mStarted)
            mClient->Stop();
        mStarted = false;
        mGone = false;
        // A client cannot be initialised twice: a later start activates a new one.
        mCapture.reset();
        mEvent.reset();
        mClient.reset();
        mDevice.reset();
    }

private:
    bool activate(std::string& error) {
        // An existing client is kept, so the default endpoint is looked up again only after a
        // stop.
        if (mClient)
            return true;
        if (!mEnumerator) {
            error = withCode("no device enumerator", mEnumeratorResult);
            return false;
        }
        HRESULT result = mEnumerator->GetDefaultAudioEndpoint(eRender, eConsole, mDevice.put());
        if (FAILED(result) || !mDevice) {
            // E_NOTFOUND is the ordinary answer on a machine without an output, so it is told
            // without a code; other failures show theirs.
            error = result == E_NOTFOUND ? std::string("no default output device")
                                         : withCode("no default output device", result);
            return false;
        }
        result = mDevice->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr, mClient.putVoid());
        if (FAILED(result) || !mClient) {
            mClient.reset();
            error = withCode("the default output cannot be opened", FAILED(result) ? result : E_POINTER);
            return false;
        }
        return true;
    }

    bool fail(const std::string& reason, std::string& error) {
        error = reason;
        stop();
        return false;
    }

    ComApartment mApartment; // first: it outlives every reference below
    HRESULT mEnumeratorResult = S_OK;
    ComRef<IMMDeviceEnumerator> mEnumerator;
    ComRef<IMMDevice> mDevice;
    ComRef<IAudioClient> mClient;
    ComRef<IAudioCaptureClient> mCapture;
    EventHandle mEvent;
    bool mStarted = false;
    // Set by nextPacket when the device is lost, cleared by stop. Until then waits fail and no
    // packets come.
    bool mGone = false;
    bool mHeld = false;
    UINT32 mHeldFrames = 0;
};

bool systemEndpointPresent(EDataFlow flow, std::string* reason) {
    // Declared before the enumerator, so it is destroyed after it: the reference must be released
    // while COM is still initialised.
    ComApartment apartment;
    ComRef<IMMDeviceEnumerator> enumerator;
    const HRESULT result = CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL,
                                            __uuidof(IMMDeviceEnumerator), enumerator.putVoid());
    if (FAILED(result) || !enumerator) {
        if (reason)
            *reason = withCode("no device enumerator", FAILED(result) ? result : E_POINTER);
        return false;
    }
    return TavWasapiDefaultEndpointPresent(enumerator.get(), flow, reason);
}

} // namespace

std::unique_ptr<TavLoopbackCapture> TavLoopbackCapture::create() {
    return std::make_unique<WasapiLoopback>(nullptr);
}

std::unique_ptr<TavLoopbackCapture> TavWasapiLoopbackCapture(IMMDeviceEnumerator* enumerator) {
    return std::make_unique<WasapiLoopback>(enumerator);
}

bool TavWasapiDefaultEndpointPresent(IMMDeviceEnumerator* enumerator, EDataFlow flow, std::string* reason) {
    const char* const missing = flow == eRender ? "no default output device" : "no default input device";
    if (!enumerator) {
        if (reason)
            *reason = withCode(missing, E_POINTER);
        return false;
    }
    ComRef<IMMDevice> device;
    const HRESULT result = enumerator->GetDefaultAudioEndpoint(flow, eConsole, device.put());
    if (SUCCEEDED(result) && device)
        return true;
    // Success without a device counts as plainly missing, like E_NOTFOUND. A code is added only
    // for a real failure.
    if (reason)
        *reason =
            result == E_NOTFOUND || SUCCEEDED(result) ? std::string(missing) : withCode(missing, result);
    return false;
}

TavAudioDevices TavDefaultAudioDevices() {
    TavAudioDevices devices;
    // The two lookups are independent, each with its own enumerator, so a missing output does not
    // hide an input.
    devices.output = systemEndpointPresent(eRender, &devices.outputReason);
    devices.input = systemEndpointPresent(eCapture, &devices.inputReason);
    return devices;
}
