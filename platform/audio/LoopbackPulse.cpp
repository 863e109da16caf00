// The sound seam on PulseAudio: the default sink's monitor, read through libpulse's own main loop
// on the caller's thread.

#include "platform/audio/TavLoopbackCapture.h"

#include <pulse/pulseaudio.h>

#include <chrono>

namespace {

constexpr int kConnectTimeoutMs = 3000;
// The whole look at the devices, connection included: the window that asks waits for it.
constexpr int kDeviceLookMs = 1000;
constexpr int kFragmentMs = 10;
const char* const kDefaultMonitor = "@DEFAULT_MONITOR@";
const char* const kSilentServer = "no sound server: it does not answer";

using Clock = std::chrono::steady_clock;
using Deadline = Clock::time_point;

Deadline after(int ms) {
    return Clock::now() + std::chrono::milliseconds(ms);
}

struct LoopDeleter {
    void operator()(pa_mainloop* loop) const { pa_mainloop_free(loop); }
};
struct ContextDeleter {
    void operator()(pa_context* context) const {
        pa_context_disconnect(context);
        pa_context_unref(context);
    }
};
struct StreamDeleter {
    void operator()(pa_stream* stream) const {
        pa_stream_disconnect(stream);
        pa_stream_unref(stream);
    }
};
struct OperationDeleter {
    void operator()(pa_operation* operation) const { pa_operation_unref(operation); }
};

/// One connection to the sound server, driven by the thread that owns it. Every wait ends at a
/// deadline: a server that takes the connection and then never answers holds nobody longer.
class Connection {
public:
    bool open(std::string& error, Deadline deadline) {
        mLoop.reset(pa_mainloop_new());
        if (!mLoop) {
            error = "no sound server: the client library could not start";
            return false;
        }
        mContext.reset(pa_context_new(pa_mainloop_get_api(mLoop.get()), "Tavro recorder"));
        if (!mContext || pa_context_connect(mContext.get(), nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            error = std::string("no sound server: ") +
                    pa_strerror(mContext ? pa_context_errno(mContext.get()) : 0);
            return false;
        }
        const bool ready = iterateUntil(deadline, [this] {
            const pa_context_state_t state = pa_context_get_state(mContext.get());
            return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
        });
        if (!ready || pa_context_get_state(mContext.get()) != PA_CONTEXT_READY) {
            error = ready ? std::string("no sound server: ") + pa_strerror(pa_context_errno(mContext.get()))
                          : std::string(kSilentServer);
            return false;
        }
        return true;
    }

    /// Runs the loop until done() holds or the deadline passes; true when it holds.
    template <typename Done> bool iterateUntil(Deadline deadline, Done done) {
        while (!done()) {
            const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
            if (left.count() <= 0)
                return false;
            if (pa_mainloop_prepare(mLoop.get(), int(left.count())) < 0 ||
                pa_mainloop_poll(mLoop.get()) < 0 || pa_mainloop_dispatch(mLoop.get()) < 0)
                return false;
        }
        return true;
    }

    /// Waits for an operation; false when it did not finish by the deadline. An operation given up
    /// is cancelled, so that a late answer does not call back into a caller that has returned.
    bool finish(pa_operation* raw, Deadline deadline) {
        std::unique_ptr<pa_operation, OperationDeleter> operation(raw);
        if (!operation)
            return false;
        const bool done = iterateUntil(
            deadline, [&] { return pa_operation_get_state(operation.get()) != PA_OPERATION_RUNNING; });
        if (!done)
            pa_operation_cancel(operation.get());
        return done;
    }

    bool good() const { return PA_CONTEXT_IS_GOOD(pa_context_get_state(mContext.get())); }
    pa_context* context() const { return mContext.get(); }
    pa_mainloop* loop() const { return mLoop.get(); }

    /// The names of the default sink and source (empty when there is none); false when the server
    /// did not answer in time.
    bool defaultDevices(std::string& sink, std::string& source, Deadline deadline) {
        auto take = [&](const pa_server_info& info) {
            sink = info.default_sink_name ? info.default_sink_name : "";
            source = info.default_source_name ? info.default_source_name : "";
        };
        using Take = decltype(take);
        const auto callback = [](pa_context*, const pa_server_info* info, void* data) {
            if (info)
                (*static_cast<Take*>(data))(*info);
        };
        sink.clear();
        source.clear();
        return finish(pa_context_get_server_info(mContext.get(), callback, &take), deadline);
    }

    /// Whether the server has the sink, and its sample format; false when it did not answer in time.
    bool findSink(const std::string& name, bool& found, pa_sample_spec& sampleSpec, Deadline deadline) {
        found = false;
        return lookUp(pa_context_get_sink_info_by_name, name, deadline, [&](const pa_sink_info& info) {
            found = true;
            sampleSpec = info.sample_spec;
        });
    }

    /// Whether the server has the source, and whether it is the monitor of a sink (which hears
    /// what the sink plays); false when it did not answer in time.
    bool findSource(const std::string& name, bool& found, bool& monitor, Deadline deadline) {
        found = false;
        return lookUp(pa_context_get_source_info_by_name, name, deadline, [&](const pa_source_info& info) {
            found = true;
            monitor = info.monitor_of_sink != PA_INVALID_INDEX;
        });
    }

private:
    /// Looks a device up by name; take(info) runs when the server has it.
    template <typename Info, typename Take>
    bool lookUp(pa_operation* (*get)(pa_context*, const char*, void (*)(pa_context*, const Info*, int, void*),
                                     void*),
                const std::string& name, Deadline deadline, Take take) {
        const auto callback = [](pa_context*, const Info* info, int eol, void* data) {
            if (eol == 0 && info)
                (*static_cast<Take*>(data))(*info);
        };
        return finish(get(mContext.get(), name.c_str(), callback, &take), deadline);
    }

    // The context goes before its loop.
    std::unique_ptr<pa_mainloop, LoopDeleter> mLoop;
    std::unique_ptr<pa_context, ContextDeleter> mContext;
};

bool toSampleFormat(const TavAudioFormat& format, pa_sample_format_t& sample) {
    const uint16_t tag = format.sampleTag();
    if (tag == TavAudioFormat::kIeeeFloat && format.bitsPerSample == 32)
        sample = PA_SAMPLE_FLOAT32LE;
    else if (tag == TavAudioFormat::kPcm && format.bitsPerSample == 16)
        sample = PA_SAMPLE_S16LE;
    else if (tag == TavAudioFormat::kPcm && format.bitsPerSample == 24)
        sample = PA_SAMPLE_S24LE;
    else if (tag == TavAudioFormat::kPcm && format.bitsPerSample == 32)
        sample = PA_SAMPLE_S32LE;
    else
        return false;
    return true;
}

class PulseLoopback final : public TavLoopbackCapture {
public:
    bool mixFormat(TavAudioFormat& format, std::string& error) override {
        if (!connect(error))
            return false;
        const Deadline deadline = after(kConnectTimeoutMs);
        std::string sink, source;
        bool found = false;
        pa_sample_spec sampleSpec{};
        if (!mConnection->defaultDevices(sink, source, deadline) ||
            (!sink.empty() && !mConnection->findSink(sink, found, sampleSpec, deadline))) {
            error = kSilentServer;
            return false;
        }
        if (!found) {
            error = "no default output device";
            return false;
        }
        format = TavAudioFormat();
        format.formatTag = TavAudioFormat::kIeeeFloat;
        format.bitsPerSample = 32;
        format.channels = sampleSpec.channels;
        format.samplesPerSecond = sampleSpec.rate;
        return true;
    }

    bool start(const TavAudioFormat& device, TavAudioFormat& stream, bool& waitable,
               std::string& error) override {
        for (const TavLoopbackChoice& choice : choicesFor(device)) {
            if (startAs(choice.format, error)) {
                stream = choice.format;
                waitable = choice.wait;
                return true;
            }
        }
        return false;
    }

    Wait waitForPacket(int timeoutMs) override {
        if (!mStream)
            return Wait::Failed;
        const bool ready =
            mConnection->iterateUntil(after(timeoutMs), [this] { return readable() || broken(); });
        if (broken())
            return Wait::Failed;
        return ready ? Wait::Ready : Wait::TimedOut;
    }

    bool nextPacket(TavAudioPacket& packet) override {
        if (!mStream || mPeeked)
            return false;
        pa_mainloop_iterate(mConnection->loop(), 0, nullptr);
        if (!readable())
            return false;
        const void* data = nullptr;
        size_t bytes = 0;
        if (pa_stream_peek(mStream.get(), &data, &bytes) < 0 || bytes == 0)
            return false;
        mPeeked = true;
        const size_t frame = pa_frame_size(pa_stream_get_sample_spec(mStream.get()));
        packet.data = data;
        packet.frames = uint32_t(bytes / frame);
        packet.silent = data == nullptr; // a hole in the stream
        // For a record stream, the time from the capture of the first unread frame until now.
        pa_usec_t latency = 0;
        int negative = 0;
        packet.ageUs = pa_stream_get_latency(mStream.get(), &latency, &negative) == 0 && !negative
                           ? int64_t(latency)
                           : -1;
        return true;
    }

    void releasePacket() override {
        if (mStream && mPeeked)
            pa_stream_drop(mStream.get());
        mPeeked = false;
    }

    void stop() override {
        releasePacket();
        mStream.reset();
    }

    ~PulseLoopback() override {
        stop();
        mConnection.reset();
    }

private:
    /// One attempt in one format; a stream of an earlier attempt is dropped first.
    bool startAs(const TavAudioFormat& format, std::string& error) {
        stop();
        if (!connect(error))
            return false;
        pa_sample_spec sampleSpec{};

        if (!toSampleFormat(format, sampleSpec.format)) {
            error = "unsupported sample format";
            return false;
        }
        sampleSpec.rate = format.samplesPerSecond;
        sampleSpec.channels = uint8_t(format.channels);
        if (!pa_sample_spec_valid(&sampleSpec)) {
            error = "unsupported sample format";
            return false;
        }
        mStream.reset(pa_stream_new(mConnection->context(), "loopback", &sampleSpec, nullptr));
        if (!mStream) {
            error = pa_strerror(pa_context_errno(mConnection->context()));
            return false;
        }
        pa_buffer_attr attributes;
        attributes.maxlength = uint32_t(-1);
        attributes.tlength = attributes.prebuf = attributes.minreq = uint32_t(-1);
        attributes.fragsize = uint32_t(pa_usec_to_bytes(kFragmentMs * 1000, &sampleSpec));
        const auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING |
                                             PA_STREAM_AUTO_TIMING_UPDATE);
        if (pa_stream_connect_record(mStream.get(), kDefaultMonitor, &attributes, flags) < 0) {
            error = pa_strerror(pa_context_errno(mConnection->context()));
            mStream.reset();
            return false;
        }
        const bool settled = mConnection->iterateUntil(after(kConnectTimeoutMs), [this] {
            const pa_stream_state_t state = pa_stream_get_state(mStream.get());
            return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
        });
        if (!settled || pa_stream_get_state(mStream.get()) != PA_STREAM_READY) {
            error = std::string("the default output cannot be captured: ") +
                    pa_strerror(pa_context_errno(mConnection->context()));
            mStream.reset();
            return false;
        }
        return true;
    }

    bool connect(std::string& error) {
        if (mConnection && mConnection->good())
            return true;
        mStream.reset();
        mConnection = std::make_unique<Connection>();
        if (mConnection->open(error, after(kConnectTimeoutMs)))
            return true;
        mConnection.reset();
        return false;
    }

    bool readable() const { return mStream && pa_stream_readable_size(mStream.get()) > 0; }
    bool broken() const {
        return !mStream || !PA_STREAM_IS_GOOD(pa_stream_get_state(mStream.get())) || !mConnection->good();
    }

    std::unique_ptr<Connection> mConnection;
    std::unique_ptr<pa_stream, StreamDeleter> mStream;
    bool mPeeked = false;
};

} // namespace

std::unique_ptr<TavLoopbackCapture> TavLoopbackCapture::create() {
    return std::make_unique<PulseLoopback>();
}

TavAudioDevices TavDefaultAudioDevices() {
    TavAudioDevices devices;
    const auto unanswered = [](const std::string& reason) {
        TavAudioDevices none;
        none.outputReason = none.inputReason = reason;
        return none;
    };
    const Deadline deadline = after(kDeviceLookMs);
    Connection connection;
    std::string error;
    if (!connection.open(error, deadline))
        return unanswered(error);
    std::string sink, source;
    if (!connection.defaultDevices(sink, source, deadline))
        return unanswered(kSilentServer);

    pa_sample_spec sampleSpec{};
    if (!sink.empty() && !connection.findSink(sink, devices.output, sampleSpec, deadline))
        return unanswered(kSilentServer);
    bool monitor = false;
    if (!source.empty() && !connection.findSource(source, devices.input, monitor, deadline))
        return unanswered(kSilentServer);
    // Without a microphone the server falls back on the monitor of an output: it hears what is
    // played, and recorded as the microphone it would record the same sound again.
    if (devices.input && monitor) {
        devices.input = false;
        devices.inputReason = "no default input device: the default source is the monitor of an output";
    } else if (!devices.input) {
        devices.inputReason = "no default input device";
    }
    if (!devices.output)
        devices.outputReason = "no default output device";
    return devices;
}
