// The loopback capture and the endpoint presence on Windows. The capture is driven through scripted
// devices, since Wine captures no loopback; the system's own devices are asked once, to see that
// the capture fails at once with its reason and that the presence of the endpoints is told.
#include "platform/audio/LoopbackWasapi.h"
#include "tests/platform/windows/ScriptedAudioDevices.h"
#include "tests/support/windows/TavWinTest.h"

#include <mmreg.h>

#include <cstring>

using ScriptedAudio::Devices;
using ScriptedAudio::extensibleFormat;
using ScriptedAudio::joined;
using ScriptedAudio::Packet;
using ScriptedAudio::plainFormat;
using ScriptedAudio::Script;
using TavWinTest::Row;

namespace {

constexpr DWORD kStereo = SPEAKER_FRONT_LEFT | SPEAKER_FRONT_RIGHT;
const char* const kOpen = "GetDefaultAudioEndpoint(render, console) Activate(IAudioClient, all) GetMixFormat";
const char* const kGetReady = "GetBufferSize GetService(IAudioCaptureClient)";

std::string floatMix() {
    return plainFormat(WAVE_FORMAT_IEEE_FLOAT, 2, 48000, 32);
}

std::string describe(const TavAudioFormat& format) {
    std::string text = std::to_string(format.formatTag) + " " + std::to_string(format.channels) + "x" +
                       std::to_string(format.bitsPerSample) + " " + std::to_string(format.samplesPerSecond);
    if (format.formatTag == TavAudioFormat::kExtensible)
        text += " sub" + std::to_string(format.subFormat) + " valid" +
                std::to_string(format.validBitsPerSample) + " mask" + std::to_string(format.channelMask);
    return text;
}

/// A capture of the script's devices, started in the mix format.
struct StartedCapture {
    explicit StartedCapture(Script& script)
        : devices(script)
        , capture(TavWasapiLoopbackCapture(devices.enumerator())) {
        TavAudioFormat mix;
        std::string error;
        mixed = capture->mixFormat(mix, error);
        started = mixed && capture->start(mix, stream, waitable, error);
        this->error = error;
    }

    Devices devices;
    std::unique_ptr<TavLoopbackCapture> capture;
    TavAudioFormat stream;
    bool waitable = false;
    bool mixed = false;
    bool started = false;
    std::string error;
};

Packet packet(UINT32 frames, char fill, DWORD flags = 0) {
    Packet p;
    p.frames = frames;
    p.flags = flags;
    p.bytes = std::string(frames * 4, fill);
    return p;
}

Packet failure(HRESULT result) {
    Packet p;
    p.result = result;
    return p;
}

} // namespace

TAV_TEST(mixFormatOfTheDefaultOutput) {
    struct {
        const char* name;
        std::string mixFormat;
        HRESULT defaultRender;
        HRESULT activate;
        HRESULT mixFormatResult;
        bool found;
        const char* format;
        const char* error;
        const char* calls;
    } rows[] = {
        {"extensible float, as devices mix",
         extensibleFormat(WAVE_FORMAT_IEEE_FLOAT, 2, 48000, 32, 32, kStereo), S_OK, S_OK, S_OK, true,
         "65534 2x32 48000 sub3 valid32 mask3", "", kOpen},
        {"extensible PCM, 24 bits in 32", extensibleFormat(WAVE_FORMAT_PCM, 6, 44100, 32, 24, 0x3F), S_OK,
         S_OK, S_OK, true, "65534 6x32 44100 sub1 valid24 mask63", "", kOpen},
        {"plain PCM, mono", plainFormat(WAVE_FORMAT_PCM, 1, 44100, 16), S_OK, S_OK, S_OK, true,
         "1 1x16 44100", "", kOpen},
        {"no default output", floatMix(), E_NOTFOUND, S_OK, S_OK, false, "", "no default output device",
         "GetDefaultAudioEndpoint(render, console)"},
        {"the output cannot be opened", floatMix(), S_OK, AUDCLNT_E_DEVICE_INVALIDATED, S_OK, false, "",
         "the default output cannot be opened (0x88890004)",
         "GetDefaultAudioEndpoint(render, console) Activate(IAudioClient, all)"},
        {"no mix format", floatMix(), S_OK, S_OK, E_OUTOFMEMORY, false, "",
         "the default output has no mix format (0x8007000E)", kOpen},
    };
    for (const auto& row : rows) {
        Row r(row.name);
        Script script;
        script.mixFormat = row.mixFormat;
        script.defaultRender = row.defaultRender;
        script.activate = row.activate;
        script.mixFormatResult = row.mixFormatResult;
        Devices devices(script);
        {
            std::unique_ptr<TavLoopbackCapture> capture = TavWasapiLoopbackCapture(devices.enumerator());
            TavAudioFormat format;
            std::string error;
            TAV_COMPARE(capture->mixFormat(format, error), row.found);
            TAV_COMPARE(error, std::string(row.error));
            if (row.found)
                TAV_COMPARE(describe(format), std::string(row.format));
        }
        TAV_COMPARE(joined(script.calls), std::string(row.calls));
        TAV_COMPARE(devices.outstandingReferences(), 0L);
        TAV_COMPARE(joined(script.faults), std::string());
    }
}

TAV_TEST(startChoosesTheFormatAndTheMode) {
    const std::string pcm16Wait = "Initialize(shared loopback+event 1000ms pcm16/2/48000)";
    struct {
        const char* name;
        std::string mixFormat;
        std::vector<HRESULT> initialize;
        HRESULT bufferSize;
        HRESULT service;
        HRESULT eventHandle;
        HRESULT start;
        bool started;
        const char* stream;
        bool waitable;
        std::string calls; // after the mix format
        const char* error;
    } rows[] = {
        {"plain float: a 16-bit copy, waited on",
         floatMix(),
         {},
         S_OK,
         S_OK,
         S_OK,
         S_OK,
         true,
         "1 2x16 48000",
         true,
         pcm16Wait + " " + kGetReady + " SetEventHandle Start Stop",
         ""},
        {"plain float, the copy refused: the float format, polled",
         floatMix(),
         {AUDCLNT_E_UNSUPPORTED_FORMAT},
         S_OK,
         S_OK,
         S_OK,
         S_OK,
         true,
         "3 2x32 48000",
         false,
         pcm16Wait + " Initialize(shared loopback 1000ms float32/2/48000) " + kGetReady + " Start Stop",
         ""},
        {"extensible float: polled as it is",
         extensibleFormat(WAVE_FORMAT_IEEE_FLOAT, 2, 48000, 32, 32, kStereo),
         {},
         S_OK,
         S_OK,
         S_OK,
         S_OK,
         true,
         "65534 2x32 48000 sub3 valid32 mask3",
         false,
         std::string("Initialize(shared loopback 1000ms ext-float32/2/48000 valid32 mask3) ") + kGetReady +
             " Start Stop",
         ""},
        {"extensible PCM: waited on",
         extensibleFormat(WAVE_FORMAT_PCM, 2, 48000, 16, 16, kStereo),
         {},
         S_OK,
         S_OK,
         S_OK,
         S_OK,
         true,
         "65534 2x16 48000 sub1 valid16 mask3",
         true,
         std::string("Initialize(shared loopback+event 1000ms ext-pcm16/2/48000 valid16 mask3) ") +
             kGetReady + " SetEventHandle Start Stop",
         ""},
        {"plain PCM: waited on",
         plainFormat(WAVE_FORMAT_PCM, 2, 44100, 16),
         {},
         S_OK,
         S_OK,
         S_OK,
         S_OK,
         true,
         "1 2x16 44100",
         true,
         std::string("Initialize(shared loopback+event 1000ms pcm16/2/44100) ") + kGetReady +
             " SetEventHandle Start Stop",
         ""},
        {"every format refused",
         floatMix(),
         {AUDCLNT_E_UNSUPPORTED_FORMAT, AUDCLNT_E_UNSUPPORTED_FORMAT},
         S_OK,
         S_OK,
         S_OK,
         S_OK,
         false,
         "",
         false,
         pcm16Wait + " Initialize(shared loopback 1000ms float32/2/48000)",
         "the default output cannot be captured in its format (0x88890008)"},
        {"no buffer size",
         floatMix(),
         {},
         AUDCLNT_E_NOT_INITIALIZED,
         S_OK,
         S_OK,
         S_OK,
         false,
         "",
         false,
         pcm16Wait + " GetBufferSize",
         "获取音频缓冲区大小失败 (0x88890001)"},
        {"no capture client, as under Wine",
         floatMix(),
         {},
         S_OK,
         AUDCLNT_E_WRONG_ENDPOINT_TYPE,
         S_OK,
         S_OK,
         false,
         "",
         false,
         pcm16Wait + " " + kGetReady,
         "获取音频捕获客户端失败 (0x88890003)"},
        {"the event refused",
         floatMix(),
         {},
         S_OK,
         S_OK,
         E_INVALIDARG,
         S_OK,
         false,
         "",
         false,
         pcm16Wait + " " + kGetReady + " SetEventHandle",
         "设置WASAPI事件句柄失败，格式标签:3，实际标签:1 (0x80070057)"},
        {"the start refused",
         floatMix(),
         {},
         S_OK,
         S_OK,
         S_OK,
         AUDCLNT_E_DEVICE_IN_USE,
         false,
         "",
         false,
         pcm16Wait + " " + kGetReady + " SetEventHandle Start",
         "启动音频客户端失败 (0x8889000A)"},
    };
    for (const auto& row : rows) {
        Row r(row.name);
        Script script;
        script.mixFormat = row.mixFormat;
        script.initialize = row.initialize;
        script.bufferSize = row.bufferSize;
        script.service = row.service;
        script.eventHandle = row.eventHandle;
        script.start = row.start;
        {
            StartedCapture run(script);
            TAV_VERIFY(run.mixed);
            TAV_COMPARE(run.started, row.started);
            TAV_COMPARE(run.error, std::string(row.error));
            if (row.started) {
                TAV_COMPARE(describe(run.stream), std::string(row.stream));
                TAV_COMPARE(run.waitable, row.waitable);
            } else {
                TavAudioPacket packet;
                TAV_VERIFY(run.capture->waitForPacket(0) == TavLoopbackCapture::Wait::Failed);
                TAV_VERIFY(!run.capture->nextPacket(packet));
            }
            run.capture.reset();
            TAV_COMPARE(run.devices.outstandingReferences(), 0L);
        }
        TAV_COMPARE(joined(script.calls), std::string(kOpen) + " " + row.calls);
        TAV_COMPARE(joined(script.faults), std::string());
    }
}

TAV_TEST(packetsAreTakenAndGivenBack) {
    struct {
        const char* name;
        std::vector<HRESULT> initialize;
        bool waitable;
    } rows[] = {
        {"waited on", {}, true},
        {"polled", {AUDCLNT_E_UNSUPPORTED_FORMAT}, false},
    };
    for (const auto& row : rows) {
        Row r(row.name);
        Script script;
        script.mixFormat = floatMix();
        script.initialize = row.initialize;
        StartedCapture run(script);
        TAV_VERIFY(run.started);
        TAV_COMPARE(run.waitable, row.waitable);
        TavLoopbackCapture& capture = *run.capture;
        const auto nothingWaiting =
            row.waitable ? TavLoopbackCapture::Wait::TimedOut : TavLoopbackCapture::Wait::Failed;
        TAV_VERIFY(capture.waitForPacket(10) == nothingWaiting);
        script.calls.clear();

        const Packet sound = packet(480, 'a');
        run.devices.deliver(sound);
        run.devices.deliver(packet(240, 'x', AUDCLNT_BUFFERFLAGS_SILENT));
        Packet empty;
        run.devices.deliver(empty); // a packet of no frames
        run.devices.deliver(packet(120, 'c'));
        if (row.waitable)
            TAV_VERIFY(capture.waitForPacket(30000) == TavLoopbackCapture::Wait::Ready);

        TavAudioPacket taken;
        TAV_VERIFY(capture.nextPacket(taken));
        TAV_COMPARE(taken.frames, 480u);
        TAV_VERIFY(!taken.silent);
        TAV_VERIFY(taken.data && std::memcmp(taken.data, sound.bytes.data(), sound.bytes.size()) == 0);
        TavAudioPacket second;
        TAV_VERIFY(!capture.nextPacket(second)); // not before the first is given back
        capture.releasePacket();
        TAV_VERIFY(capture.nextPacket(taken));
        TAV_COMPARE(taken.frames, 240u);
        TAV_VERIFY(taken.silent);
        capture.releasePacket();
        // The drain at the end takes packets until none is left.
        TAV_VERIFY(!capture.nextPacket(taken));
        TAV_VERIFY(capture.nextPacket(taken));
        TAV_COMPARE(taken.frames, 120u);
        capture.releasePacket();
        TAV_VERIFY(!capture.nextPacket(taken));
        capture.releasePacket(); // nothing held: nothing to give back
        TAV_COMPARE(joined(script.calls),
                    std::string("GetBuffer ReleaseBuffer(480) GetBuffer ReleaseBuffer(240) "
                                "GetBuffer ReleaseBuffer(0) GetBuffer ReleaseBuffer(120) "
                                "GetBuffer"));

        // Stopping with a packet held gives it back first.
        run.devices.deliver(packet(60, 'd'));
        TAV_VERIFY(capture.nextPacket(taken));
        script.calls.clear();
        capture.stop();
        TAV_COMPARE(joined(script.calls), std::string("ReleaseBuffer(60) Stop"));
        TAV_VERIFY(!capture.nextPacket(taken));
        run.capture.reset();
        TAV_COMPARE(run.devices.outstandingReferences(), 0L);
        TAV_COMPARE(joined(script.faults), std::string());
    }
}

TAV_TEST(aFailedPacketEndsTheStreamOnlyWhenTheDeviceIsGone) {
    struct {
        const char* name;
        bool waitable;
        HRESULT failure;
        bool gone;
    } rows[] = {
        {"device invalidated, waited on", true, AUDCLNT_E_DEVICE_INVALIDATED, true},
        {"device invalidated, polled", false, AUDCLNT_E_DEVICE_INVALIDATED, true},
        {"the audio service stopped", true, AUDCLNT_E_SERVICE_NOT_RUNNING, true},
        {"a passing failure, waited on", true, AUDCLNT_E_BUFFER_ERROR, false},
        {"a passing failure, polled", false, AUDCLNT_E_BUFFER_ERROR, false},
    };
    for (const auto& row : rows) {
        Row r(row.name);
        Script script;
        script.mixFormat = floatMix();
        if (!row.waitable)
            script.initialize = {AUDCLNT_E_UNSUPPORTED_FORMAT};
        StartedCapture run(script);
        TAV_VERIFY(run.started);
        TAV_COMPARE(run.waitable, row.waitable);
        run.devices.deliver(failure(row.failure));
        run.devices.deliver(packet(480, 'a'));
        if (row.waitable)
            TAV_VERIFY(run.capture->waitForPacket(30000) == TavLoopbackCapture::Wait::Ready);
        TavAudioPacket taken;
        TAV_VERIFY(!run.capture->nextPacket(taken));
        script.calls.clear();
        TAV_COMPARE(run.capture->nextPacket(taken), !row.gone);
        if (row.gone) {
            // Nothing more is asked of a device that has gone, and a wait says so at once.
            TAV_COMPARE(joined(script.calls), std::string());
            TAV_VERIFY(run.capture->waitForPacket(30000) == TavLoopbackCapture::Wait::Failed);
        } else {
            TAV_COMPARE(taken.frames, 480u);
            run.capture->releasePacket();
        }
        run.capture.reset();
        TAV_COMPARE(run.devices.outstandingReferences(), 0L);
        TAV_COMPARE(joined(script.faults), std::string());
    }
}

TAV_TEST(aStoppedCaptureStartsAgainOnANewClient) {
    Script script;
    script.mixFormat = floatMix();
    StartedCapture run(script);
    TAV_VERIFY(run.started);
    run.capture->stop();
    script.calls.clear();
    TavAudioFormat device; // plain float, 2 x 32 bits at 48000 Hz, as the mix
    TavAudioFormat stream;
    bool waitable = false;
    std::string error;
    TAV_VERIFY(run.capture->start(device, stream, waitable, error));
    TAV_COMPARE(error, std::string());
    TAV_COMPARE(joined(script.calls),
                std::string("GetDefaultAudioEndpoint(render, console) Activate(IAudioClient, all) "
                            "Initialize(shared loopback+event 1000ms pcm16/2/48000) ") +
                    kGetReady + " SetEventHandle Start");
    run.devices.deliver(packet(480, 'a'));
    TAV_VERIFY(run.capture->waitForPacket(30000) == TavLoopbackCapture::Wait::Ready);
    run.capture.reset();
    TAV_COMPARE(run.devices.outstandingReferences(), 0L);
    TAV_COMPARE(joined(script.faults), std::string());
}

TAV_TEST(presenceOfTheDefaultEndpoints) {
    struct {
        const char* name;
        EDataFlow flow;
        HRESULT answer;
        bool present;
        const char* reason;
        const char* call;
    } rows[] = {
        {"an output", eRender, S_OK, true, "", "GetDefaultAudioEndpoint(render, console)"},
        {"no output", eRender, E_NOTFOUND, false, "no default output device",
         "GetDefaultAudioEndpoint(render, console)"},
        {"a microphone", eCapture, S_OK, true, "", "GetDefaultAudioEndpoint(capture, console)"},
        {"no microphone", eCapture, E_NOTFOUND, false, "no default input device",
         "GetDefaultAudioEndpoint(capture, console)"},
        {"the device service refuses", eCapture, E_OUTOFMEMORY, false, "no default input device (0x8007000E)",
         "GetDefaultAudioEndpoint(capture, console)"},
    };
    for (const auto& row : rows) {
        Row r(row.name);
        Script script;
        script.defaultRender = script.defaultCapture = row.answer;
        Devices devices(script);
        std::string reason;
        TAV_COMPARE(TavWasapiDefaultEndpointPresent(devices.enumerator(), row.flow, &reason), row.present);
        TAV_COMPARE(reason, std::string(row.reason));
        TAV_COMPARE(joined(script.calls), std::string(row.call));
        TAV_COMPARE(devices.outstandingReferences(), 0L);
    }
}

TAV_TEST(theSystemsEndpointsAreTold) {
    // Wine's default output and input are those of the sound server that the tests run with.
    std::string reason;
    TAV_VERIFY(TavDefaultOutputPresent(&reason));
    TAV_COMPARE(reason, std::string());
    TAV_VERIFY(TavDefaultInputPresent(&reason));
    TAV_COMPARE(reason, std::string());
}

TAV_TEST(theSystemsLoopbackFailsWithItsReason) {
    // Wine has the default output but no loopback capture of it: the start fails at once, with the
    // reason, and leaves a capture that answers nothing.
    std::unique_ptr<TavLoopbackCapture> capture = TavLoopbackCapture::create();
    TavAudioFormat mix;
    std::string error;
    TAV_VERIFY(capture->mixFormat(mix, error));
    TAV_COMPARE(error, std::string());
    TAV_VERIFY(mix.channels > 0 && mix.samplesPerSecond > 0);
    TavAudioFormat stream;
    bool waitable = false;
    TAV_VERIFY(!capture->start(mix, stream, waitable, error));
    TAV_COMPARE(error, std::string("获取音频捕获客户端失败 (0x88890003)"));
    TavAudioPacket packet;
    TAV_VERIFY(capture->waitForPacket(30000) == TavLoopbackCapture::Wait::Failed);
    TAV_VERIFY(!capture->nextPacket(packet));
    capture->stop();
    capture.reset();
}
