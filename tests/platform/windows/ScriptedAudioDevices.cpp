/*
 * Plays a scripted WASAPI chain in which the enumerator gives endpoints, an endpoint gives audio
 * clients and an audio client gives its capture client. All of them work on one shared State,
 * which holds a reference to the caller's Script and keeps the reference each object is born with
 * until Devices is destroyed. A call is first written to the log, then checked against its
 * arguments and the stream's state, and only then answered from the script. An event-driven stream
 * needs Initialize, SetEventHandle and Start in that order. From then on deliver queues a packet
 * and sets the event, and GetBuffer and ReleaseBuffer must alternate.
 */
#include "tests/platform/windows/ScriptedAudioDevices.h"

#include <mmreg.h>

#include <cstring>

namespace ScriptedAudio {

namespace {

// GetBufferSize reports this size whatever duration or format Initialize was given.
constexpr UINT32 kBufferFrames = 48000;

// A sub-format GUID carries the plain format tag in its first field and is otherwise fixed, so
// WAVE_FORMAT_PCM (1) gives 00000001-0000-0010-8000-00aa00389b71.
GUID subFormatGuid(WORD tag) {
    return GUID{tag, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
}

std::string hex(unsigned long value) {
    // On Windows an unsigned long has 32 bits, so the longest text is "0xFFFFFFFF": ten characters
    // and the terminator, well within the array.
    char text[16] = {};
    std::snprintf(text, sizeof text, "0x%lX", value);
    return text;
}

/// A wave format in a few words: "pcm16/2/48000", "ext-float32/2/48000 valid32 mask3".
std::string describe(const WAVEFORMATEX* format, std::vector<std::string>& faults) {
    // A null format is described but not recorded as a fault.
    if (!format)
        return "null";
    std::string kind;
    std::string extra;
    const WORD tag = format->wFormatTag;
    if (tag == WAVE_FORMAT_PCM) {
        kind = "pcm";
    } else if (tag == WAVE_FORMAT_IEEE_FLOAT) {
        kind = "float";
    } else if (tag == WAVE_FORMAT_EXTENSIBLE) {
        // The size must be checked before the cast below, because SubFormat and the other extra
        // fields exist only if cbSize covers them. The extra part is 40 - 18 = 22 bytes.
        if (format->cbSize < sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX)) {
            faults.push_back("an extensible format without its extensible part");
            kind = "ext-?";
        } else {
            const auto* extensible = reinterpret_cast<const WAVEFORMATEXTENSIBLE*>(format);
            kind = IsEqualGUID(extensible->SubFormat, subFormatGuid(WAVE_FORMAT_PCM))          ? "ext-pcm"
                   : IsEqualGUID(extensible->SubFormat, subFormatGuid(WAVE_FORMAT_IEEE_FLOAT)) ? "ext-float"
                                                                                               : "ext-other";
            // The mask is printed in decimal, so front left plus front right reads "mask3". Valid
            // bits can be fewer than the container's bits, which are printed after the kind.
            extra = " valid" + std::to_string(extensible->Samples.wValidBitsPerSample) + " mask" +
                    std::to_string(extensible->dwChannelMask);
        }
    } else {
        kind = "tag" + std::to_string(tag) + "-";
    }
    // Two channels of 16 bits need a block of 2 * 16 / 8 = 4 bytes, and at 48000 frames a second 4
    // * 48000 = 192000 bytes a second. A mismatch adds a fault, but the description is still
    // returned, so the call is logged either way.
    if (format->nBlockAlign != format->nChannels * format->wBitsPerSample / 8 ||
        format->nAvgBytesPerSec != format->nBlockAlign * format->nSamplesPerSec)
        faults.push_back("a format whose sizes do not agree");
    if (tag != WAVE_FORMAT_EXTENSIBLE && format->cbSize != 0)
        faults.push_back("a plain format with extra bytes");
    return kind + std::to_string(format->wBitsPerSample) + "/" + std::to_string(format->nChannels) + "/" +
           std::to_string(format->nSamplesPerSec) + extra;
}

// The text starts with "loopback" or "no-loopback", so a log always shows which one was asked for.
// Loopback and event flags together with 0x80000 give "loopback+event+0x80000".
std::string flagNames(DWORD flags) {
    std::string names = "loopback";
    if (!(flags & AUDCLNT_STREAMFLAGS_LOOPBACK))
        names = "no-loopback";
    if (flags & AUDCLNT_STREAMFLAGS_EVENTCALLBACK)
        names += "+event";
    // Flags without a name here are gathered into one hexadecimal number, so an unexpected flag
    // still changes the logged text.
    const DWORD others = flags & ~DWORD(AUDCLNT_STREAMFLAGS_LOOPBACK | AUDCLNT_STREAMFLAGS_EVENTCALLBACK);
    if (others)
        names += "+" + hex(others);
    return names;
}

/// A COM object's reference count; the object goes with the last reference.
class Counted {
public:
    // Must be virtual, since releaseReference deletes the COM object through its Counted base.
    virtual ~Counted() = default;
    LONG references() const { return mReferences; }
    ULONG addReference() { return ULONG(InterlockedIncrement(&mReferences)); }
    ULONG releaseReference() {
        // The decision rests on the value the decrement returned. Reading mReferences again could
        // see another thread's change, or memory already freed.
        const LONG left = InterlockedDecrement(&mReferences);
        if (left == 0)
            delete this;
        // Uses the local copy, as the member may be gone by now.
        return ULONG(left);
    }

private:
    // Starts at one for the creator. State::keep takes over that reference, so whoever hands the
    // object out must add another.
    LONG mReferences = 1;
};

// The IUnknown half for a class that derives from both Interface and Counted. The cast picks the
// Interface base, and a request for IUnknown gets that same pointer, as COM identity requires.
// AddRef and Release go to the shared count in Counted. An unknown interface sets the out pointer
// to null and leaves the count alone.
#define SCRIPTED_UNKNOWN(Interface)                                                                          \
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {                              \
        if (!out)                                                                                            \
            return E_POINTER;                                                                                \
        if (IsEqualIID(iid, __uuidof(IUnknown)) || IsEqualIID(iid, __uuidof(Interface))) {                   \
            *out = static_cast<Interface*>(this);                                                            \
            addReference();                                                                                  \
            return S_OK;                                                                                     \
        }                                                                                                    \
        *out = nullptr;                                                                                      \
        return E_NOINTERFACE;                                                                                \
    }                                                                                                        \
    ULONG STDMETHODCALLTYPE AddRef() override {                                                              \
        return addReference();                                                                               \
    }                                                                                                        \
    ULONG STDMETHODCALLTYPE Release() override {                                                             \
        return releaseReference();                                                                           \
    }

} // namespace

// Declared in the named namespace because State points to it. A definition inside an unnamed
// namespace would be a different class.
class AudioClient;

// What the COM objects share. They hold it by reference, so once Devices is destroyed a surviving
// object may only have its references counted, not be asked for anything else.
struct Devices::State {
    explicit State(Script& s)
        : script(s) {}

    // Owned by the caller, and must outlive Devices. Answers are read at the time of the call, so
    // a test can change them between calls.
    Script& script;
    std::vector<Counted*> objects; // one reference each
    IMMDeviceEnumerator* enumerator = nullptr;
    // Owns nothing; the pointer stays valid because objects holds a reference to the client.
    AudioClient* latestClient = nullptr; ///< the client that deliver signals
    size_t initializeCount = 0;          ///< Initialize calls over all clients

    void log(const std::string& call) { script.calls.push_back(call); }
    void fault(const std::string& what) { script.faults.push_back(what); }
    // Takes over the reference from construction and returns the same pointer. An object handed to
    // a caller therefore counts two: this one and the caller's.
    template <typename T> T* keep(T* object) {
        objects.push_back(object);
        return object;
    }
};

namespace {

using State = Devices::State;

class CaptureClient final : public IAudioCaptureClient, public Counted {
public:
    explicit CaptureClient(State& state)
        : mState(state) {}
    SCRIPTED_UNKNOWN(IAudioCaptureClient)

    HRESULT STDMETHODCALLTYPE GetBuffer(BYTE** data, UINT32* frames, DWORD* flags, UINT64* position,
                                        UINT64* counter) override {
        mState.log("GetBuffer");
        if (!data || !frames || !flags)
            return E_POINTER;
        // The position and the counter are optional for the caller, and no script value feeds
        // them, so they read zero.
        if (position)
            *position = 0;
        if (counter)
            *counter = 0;
        *data = nullptr;
        *frames = 0;
        *flags = 0;
        // A second GetBuffer before ReleaseBuffer takes nothing from the queue, so the held packet
        // and the waiting ones stay as they were.
        if (mHeld) {
            mState.fault("GetBuffer while a packet is held");
            return AUDCLNT_E_OUT_OF_ORDER;
        }
        // This is a success code, so FAILED does not catch it. No packet is held afterwards, and a
        // ReleaseBuffer now would be a fault.
        if (mState.script.packets.empty())
            return AUDCLNT_S_BUFFER_EMPTY;
        // The packet moves into the member so that the data pointer given out stays valid until a
        // later GetBuffer replaces it.
        mPacket = std::move(mState.script.packets.front());
        mState.script.packets.pop_front();
        // A scripted failure is used up but not held. With a failure and then a 480-frame packet
        // queued, the first call fails and the next one returns the 480 frames, with no
        // ReleaseBuffer in between.
        if (FAILED(mPacket.result))
            return mPacket.result;
        *data = reinterpret_cast<BYTE*>(mPacket.bytes.data());
        *frames = mPacket.frames;
        *flags = mPacket.flags;
        mHeld = true;
        return mPacket.result;
    }

    HRESULT STDMETHODCALLTYPE ReleaseBuffer(UINT32 frames) override {
        mState.log("ReleaseBuffer(" + std::to_string(frames) + ")");
        if (!mHeld) {
            mState.fault("ReleaseBuffer without a packet");
            return AUDCLNT_E_OUT_OF_ORDER;
        }
        // Cleared before the size check, so a wrong size ends the hold too, and another
        // ReleaseBuffer would be out of order.
        mHeld = false;
        // For a packet of 480 frames, 480 and 0 are accepted and 240 is a fault. Zero does not put
        // the packet back in the queue.
        if (frames != mPacket.frames && frames != 0) {
            mState.fault("ReleaseBuffer of another size than the packet's");
            return AUDCLNT_E_INVALID_SIZE;
        }
        return S_OK;
    }

    // Looks at the first waiting packet, not at a held one, which has already left the queue. An
    // empty queue gives 0 with S_OK.
    HRESULT STDMETHODCALLTYPE GetNextPacketSize(UINT32* frames) override {
        mState.log("GetNextPacketSize");
        if (!frames)
            return E_POINTER;
        *frames = mState.script.packets.empty() ? 0 : mState.script.packets.front().frames;
        return S_OK;
    }

private:
    State& mState;
    Packet mPacket;
    bool mHeld = false;
};

} // namespace

class AudioClient final : public IAudioClient, public Counted {
public:
    explicit AudioClient(State& state)
        : mState(state) {}
    SCRIPTED_UNKNOWN(IAudioClient)

    HRESULT STDMETHODCALLTYPE Initialize(AUDCLNT_SHAREMODE mode, DWORD flags, REFERENCE_TIME duration,
                                         REFERENCE_TIME periodicity, const WAVEFORMATEX* format,
                                         LPCGUID session) override {
        // The text is built before any check, so rejected calls are logged as well. REFERENCE_TIME
        // counts 100 ns units: 2000000 / 10000 gives "200ms", and fractions of a millisecond are
        // dropped. A typical entry is "Initialize(shared loopback+event 200ms pcm16/2/48000)".
        std::string call = std::string("Initialize(") +
                           (mode == AUDCLNT_SHAREMODE_SHARED ? "shared" : "exclusive") + " " +
                           flagNames(flags) + " " + std::to_string(duration / 10000) + "ms";
        if (periodicity != 0)
            call += " period" + std::to_string(periodicity);
        call += " " + describe(format, mState.script.faults);
        if (session)
            call += " session";
        mState.log(call + ")");
        // Comes before the script is consulted, so a repeated Initialize does not use up an
        // answer.
        if (mInitialized) {
            mState.fault("Initialize of a client that is initialised");
            return AUDCLNT_E_ALREADY_INITIALIZED;
        }
        HRESULT result = S_OK;
        // The index runs over all clients. With one scripted failure, the first Initialize fails
        // and the next succeeds, whether it comes from the same client or a new one.
        if (mState.initializeCount < mState.script.initialize.size())
            result = mState.script.initialize[mState.initializeCount];
        ++mState.initializeCount;
        // A failed Initialize leaves the client uninitialised, so it can be tried again.
        if (SUCCEEDED(result)) {
            mInitialized = true;
            mEventCallback = (flags & AUDCLNT_STREAMFLAGS_EVENTCALLBACK) != 0;
        }
        return result;
    }

    HRESULT STDMETHODCALLTYPE GetBufferSize(UINT32* frames) override {
        mState.log("GetBufferSize");
        if (!frames)
            return E_POINTER;
        if (!mInitialized)
            return AUDCLNT_E_NOT_INITIALIZED;
        *frames = kBufferFrames;
        // The frame count has been written even if the script makes this call fail.
        return mState.script.bufferSize;
    }

    HRESULT STDMETHODCALLTYPE GetStreamLatency(REFERENCE_TIME*) override {
        return notScripted("GetStreamLatency");
    }
    HRESULT STDMETHODCALLTYPE GetCurrentPadding(UINT32*) override { return notScripted("GetCurrentPadding"); }
    HRESULT STDMETHODCALLTYPE IsFormatSupported(AUDCLNT_SHAREMODE, const WAVEFORMATEX*,
                                                WAVEFORMATEX**) override {
        return notScripted("IsFormatSupported");
    }

    HRESULT STDMETHODCALLTYPE GetMixFormat(WAVEFORMATEX** format) override {
        mState.log("GetMixFormat");
        if (!format)
            return E_POINTER;
        *format = nullptr;
        if (FAILED(mState.script.mixFormatResult))
            return mState.script.mixFormatResult;
        // The script's bytes go out unchanged, including any extra part after the WAVEFORMATEX.
        // They must form a whole format, such as plainFormat or extensibleFormat makes, because
        // the caller reads them as one.
        const std::string& bytes = mState.script.mixFormat;
        // COM task memory, because the caller of GetMixFormat frees the result with CoTaskMemFree.
        auto* copy = static_cast<WAVEFORMATEX*>(CoTaskMemAlloc(bytes.size()));
        if (!copy)
            return E_OUTOFMEMORY;
        std::memcpy(copy, bytes.data(), bytes.size());
        *format = copy;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetDevicePeriod(REFERENCE_TIME*, REFERENCE_TIME*) override {
        return notScripted("GetDevicePeriod");
    }

    HRESULT STDMETHODCALLTYPE Start() override {
        mState.log("Start");
        if (!mInitialized)
            return AUDCLNT_E_NOT_INITIALIZED;
        // Checked before the scripted answer, so a missing event is recorded even where Start is
        // scripted to fail.
        if (mEventCallback && !mEvent) {
            mState.fault("Start of an event stream without its event");
            return AUDCLNT_E_EVENTHANDLE_NOT_SET;
        }
        if (FAILED(mState.script.start))
            return mState.script.start;
        // Reached only on success; after a failed first Start, deliver queues packets without
        // signalling.
        mRunning = true;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE Stop() override {
        mState.log("Stop");
        // The event handle is kept, so a later Start needs no new SetEventHandle.
        mRunning = false;
        return mInitialized ? S_OK : AUDCLNT_E_NOT_INITIALIZED;
    }

    HRESULT STDMETHODCALLTYPE Reset() override { return notScripted("Reset"); }

    HRESULT STDMETHODCALLTYPE SetEventHandle(HANDLE event) override {
        mState.log("SetEventHandle");
        if (!mInitialized)
            return AUDCLNT_E_NOT_INITIALIZED;
        if (!mEventCallback) {
            mState.fault("SetEventHandle of a stream that was not made for events");
            return AUDCLNT_E_EVENTHANDLE_NOT_EXPECTED;
        }
        if (!event)
            return E_INVALIDARG;
        if (FAILED(mState.script.eventHandle))
            return mState.script.eventHandle;
        // The handle is neither duplicated nor closed here. The caller owns it and must keep it
        // open while the stream can still be signalled.
        mEvent = event;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetService(REFIID iid, void** out) override {
        const bool capture = IsEqualIID(iid, __uuidof(IAudioCaptureClient));
        mState.log(capture ? "GetService(IAudioCaptureClient)" : "GetService(other)");
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (!mInitialized)
            return AUDCLNT_E_NOT_INITIALIZED;
        if (!capture)
            return E_NOINTERFACE;
        if (FAILED(mState.script.service))
            return mState.script.service;
        // Made on the first successful request and shared afterwards, so repeated requests see the
        // same held packet. The State keeps the first reference, and the AddRef below is the
        // caller's.
        if (!mCapture)
            mCapture = mState.keep(new CaptureClient(mState));
        mCapture->AddRef();
        *out = static_cast<IAudioCaptureClient*>(mCapture);
        return S_OK;
    }

    /// As the device does when a packet is ready: signals the running stream's event.
    void signal() {
        // A stopped stream, or one without an event, gets no signal, but the packet stays queued
        // for GetBuffer.
        if (mRunning && mEvent)
            SetEvent(mEvent);
    }

private:
    // For methods without a scripted answer: the call still shows up in the log, and the caller
    // gets E_NOTIMPL.
    HRESULT notScripted(const char* name) {
        mState.log(name);
        return E_NOTIMPL;
    }

    State& mState;
    CaptureClient* mCapture = nullptr;
    HANDLE mEvent = nullptr;
    bool mInitialized = false;
    bool mEventCallback = false;
    bool mRunning = false;
};

namespace {

class Endpoint final : public IMMDevice, public Counted {
public:
    explicit Endpoint(State& state)
        : mState(state) {}
    SCRIPTED_UNKNOWN(IMMDevice)

    HRESULT STDMETHODCALLTYPE Activate(REFIID iid, DWORD context, PROPVARIANT*, void** out) override {
        const bool audioClient = IsEqualIID(iid, __uuidof(IAudioClient));
        // A context other than CLSCTX_ALL is shown as a number, so CLSCTX_INPROC_SERVER gives
        // "Activate(IAudioClient, 0x1)". Activation parameters are not logged.
        mState.log(std::string("Activate(") + (audioClient ? "IAudioClient" : "other") +
                   (context == CLSCTX_ALL ? ", all)" : ", " + hex(context) + ")"));
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (!audioClient)
            return E_NOINTERFACE;
        if (FAILED(mState.script.activate))
            return mState.script.activate;
        // Every successful activation makes a new, uninitialised client.
        AudioClient* client = mState.keep(new AudioClient(mState));
        // From here on deliver signals this client only, even if it never starts and an older one
        // is still running.
        mState.latestClient = client;
        client->AddRef();
        *out = static_cast<IAudioClient*>(client);
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE OpenPropertyStore(DWORD, IPropertyStore**) override {
        mState.log("OpenPropertyStore");
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetId(LPWSTR*) override {
        mState.log("GetId");
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetState(DWORD*) override {
        mState.log("GetState");
        return E_NOTIMPL;
    }

private:
    State& mState;
};

class Enumerator final : public IMMDeviceEnumerator, public Counted {
public:
    explicit Enumerator(State& state)
        : mState(state) {}
    SCRIPTED_UNKNOWN(IMMDeviceEnumerator)

    HRESULT STDMETHODCALLTYPE EnumAudioEndpoints(EDataFlow, DWORD, IMMDeviceCollection**) override {
        mState.log("EnumAudioEndpoints");
        return E_NOTIMPL;
    }

    HRESULT STDMETHODCALLTYPE GetDefaultAudioEndpoint(EDataFlow flow, ERole role, IMMDevice** out) override {
        const char* flowName = flow == eRender ? "render" : flow == eCapture ? "capture" : "all";
        const char* roleName = role == eConsole      ? "console"
                               : role == eMultimedia ? "multimedia"
                                                     : "communications";
        mState.log(std::string("GetDefaultAudioEndpoint(") + flowName + ", " + roleName + ")");
        if (!out)
            return E_POINTER;
        *out = nullptr;
        // Only the flow selects the answer; the role is just logged. Any flow but render or
        // capture is refused with E_INVALIDARG.
        const HRESULT result = flow == eRender    ? mState.script.defaultRender
                               : flow == eCapture ? mState.script.defaultCapture
                                                  : E_INVALIDARG;
        if (FAILED(result))
            return result;
        // Each successful call makes a new endpoint, so asking twice gives two objects with
        // separate counts.
        Endpoint* endpoint = mState.keep(new Endpoint(mState));
        endpoint->AddRef();
        *out = endpoint;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetDevice(LPCWSTR, IMMDevice**) override {
        mState.log("GetDevice");
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE RegisterEndpointNotificationCallback(IMMNotificationClient*) override {
        mState.log("RegisterEndpointNotificationCallback");
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE UnregisterEndpointNotificationCallback(IMMNotificationClient*) override {
        mState.log("UnregisterEndpointNotificationCallback");
        return E_NOTIMPL;
    }

private:
    State& mState;
};

} // namespace

// {"Start", "Stop"} gives "Start Stop", and an empty log gives an empty text. Entries may contain
// spaces themselves, so the result suits comparison, not splitting.
std::string joined(const std::vector<std::string>& calls) {
    std::string text;
    for (const std::string& call : calls)
        text += (text.empty() ? "" : " ") + call;
    return text;
}

std::string plainFormat(WORD tag, WORD channels, DWORD rate, WORD bits) {
    // Zeroed first, which leaves cbSize at 0, as describe expects of a plain format.
    WAVEFORMATEX format = {};
    format.wFormatTag = tag;
    format.nChannels = channels;
    format.nSamplesPerSec = rate;
    format.wBitsPerSample = bits;
    format.nBlockAlign = WORD(channels * bits / 8);
    format.nAvgBytesPerSec = format.nBlockAlign * rate;
    // The length is passed because the bytes contain zeros, which would otherwise end the string
    // early.
    return std::string(reinterpret_cast<const char*>(&format), sizeof format);
}

std::string extensibleFormat(WORD subFormatTag, WORD channels, DWORD rate, WORD bits, WORD validBits,
                             DWORD channelMask) {
    WAVEFORMATEXTENSIBLE format = {};
    format.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
    format.Format.nChannels = channels;
    format.Format.nSamplesPerSec = rate;
    format.Format.wBitsPerSample = bits;
    // Uses the container's bits, not the valid ones: 24 valid bits in 32, with two channels, still
    // take 2 * 32 / 8 = 8 bytes a frame.
    format.Format.nBlockAlign = WORD(channels * bits / 8);
    format.Format.nAvgBytesPerSec = format.Format.nBlockAlign * rate;
    // Counts only the bytes after the WAVEFORMATEX, 22 here, which is the least that describe
    // accepts for an extensible format.
    format.Format.cbSize = sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX);
    format.Samples.wValidBitsPerSample = validBits;
    format.dwChannelMask = channelMask;
    format.SubFormat = subFormatGuid(subFormatTag);
    return std::string(reinterpret_cast<const char*>(&format), sizeof format);
}

// The State lives on the heap because the objects refer to it and need its address to stay fixed.
Devices::Devices(Script& script)
    : mState(new State(script)) {
    mState->enumerator = mState->keep(new Enumerator(*mState));
}

Devices::~Devices() {
    // Gives up only this set's own references. An object the caller still holds lives on until its
    // last Release.
    for (Counted* object : mState->objects)
        object->releaseReference();
}

// Adds no reference: the pointer is borrowed, and a caller that means to Release it must call
// AddRef first.
IMMDeviceEnumerator* Devices::enumerator() {
    return mState->enumerator;
}

void Devices::deliver(Packet packet) {
    // Queued before the signal, so that whoever the event wakes finds the packet. Without a client
    // it simply waits in the queue.
    mState->script.packets.push_back(std::move(packet));
    if (mState->latestClient)
        mState->latestClient->signal();
}

long Devices::outstandingReferences() const {
    long references = 0;
    // One reference of each object belongs to this set and is left out. With counts of 1 for the
    // enumerator, 2 for an endpoint and 2 for a client, the sum is 0 + 1 + 1 = 2. Zero means
    // callers have released all they were given.
    for (const Counted* object : mState->objects)
        references += object->references() - 1;
    return references;
}

} // namespace ScriptedAudio
