/*
 * Turns a picture number into an image with libav. Opening reads through the stream's packets
 * without decoding them and sorts their times, so that a picture's number is its place in the
 * sorted list. decodeFrame() answers from a one-picture cache or calls decode(), which goes on
 * from where the decoder stands or seeks first, then drops pictures until one maps to the number
 * asked for. positioned, lastOutput and draining describe the decoder's place and are reset
 * together by seekTo(). A failed open ends in close(), which keeps the error text.
 */
#include "platform/codec/TavAVCodecDecoder.h"

#include "platform/codec/TavCodecMemory.h"
#include "platform/codec/TavFrameColour.h"
#include "platform/codec/TavH264Writer.h"
#include "platform/codec/TavLibav.h"

extern "C" {
#include <libavutil/hwcontext.h>
#include <libavutil/pixdesc.h>
}

#include <QLoggingCategory>
#include <algorithm>
#include <thread>
#include <vector>

Q_LOGGING_CATEGORY(lcDecoder, "tavro.codec.decoder", QtWarningMsg)

namespace {

/// Decoding forward costs about as much as a seek once the key frame before the target lies
/// this many pictures beyond the current place.
constexpr int kForwardDecodeLimit = 8;

struct PacketInfo {
    int64_t pts = 0;
    int64_t dts = 0;
    bool key = false;
};

// libav calls this with a list that ends in AV_PIX_FMT_NONE. The hardware format is taken only
// when the list offers it; giving back AV_PIX_FMT_NONE makes decoding fail.
AVPixelFormat pickFormat(AVCodecContext* context, const AVPixelFormat* formats) {
    const auto wanted = AVPixelFormat(reinterpret_cast<intptr_t>(context->opaque));
    for (const AVPixelFormat* f = formats; *f != AV_PIX_FMT_NONE; ++f) {
        if (*f == wanted)
            return *f;
    }
    // The device cannot take this stream: the first software format.
    for (const AVPixelFormat* f = formats; *f != AV_PIX_FMT_NONE; ++f) {
        const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(*f);
        if (descriptor && !(descriptor->flags & AV_PIX_FMT_FLAG_HWACCEL))
            return *f;
    }
    return AV_PIX_FMT_NONE;
}

} // namespace

// Hidden: the class is exported, and its private part is no part of the library's interface.
struct TAVAVCODEC_NO_EXPORT TavAVCodecDecoder::Private {
    QString path;
    QString error;
    TavAV::Input input;
    TavAV::CodecContext codec;
    TavAV::Packet packet;
    TavAV::Frame frame;
    TavAV::Frame transfer;
    SwsContext* scaler = nullptr;
    int stream = -1;
    QSize pictureSize;
    std::vector<int64_t> displayPts; ///< presentation times in the order pictures are shown
    std::vector<PacketInfo> keys;    ///< key frames, in the order they are shown
    int64_t firstDts = 0;            ///< where the stream starts
    bool positioned = false;         ///< whether lastOutput tells where the decoder stands
    int lastOutput = -1;             ///< the decoder gives pictures after this one next
    bool draining = false;
    int cachedIndex = -1;
    QImage cached;
    TavAV::PicturePool pictures;

    ~Private() { sws_freeContext(scaler); }

    bool open(const QString& decoderName, const QString& hardwareDevice);
    bool scan();
    void setupHardware(const QString& hardwareDevice);
    bool seekTo(int keyPosition);
    int displayIndex(int64_t pts) const;
    int keyBefore(int index) const;
    QImage decode(int index);
    QImage convert(AVFrame* decoded);
};

// The order matters: the hardware device must be set before avcodec_open2(), and scan() needs the
// opened codec and the allocated packet, because it ends with a seek that flushes the decoder.
// Early returns leave the clearing up to the constructor.
bool TavAVCodecDecoder::Private::open(const QString& decoderName, const QString& hardwareDevice) {
    AVFormatContext* context = nullptr;
    const QByteArray file = TavAV::fileName(path);
    int result = avformat_open_input(&context, file.constData(), nullptr, nullptr);
    if (result < 0) {
        error = TavAV::errorText("Cannot open the video file", result);
        return false;
    }
    input.reset(context);
    result = avformat_find_stream_info(context, nullptr);
    if (result < 0) {
        error = TavAV::errorText("Cannot read the video file", result);
        return false;
    }
    const AVCodec* decoder = avcodec_find_decoder_by_name(decoderName.toUtf8().constData());
    if (!decoder) {
        error = QStringLiteral("No decoder named %1").arg(decoderName);
        return false;
    }
    stream = av_find_best_stream(context, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (stream < 0 || context->streams[stream]->codecpar->codec_id != decoder->id) {
        error = QStringLiteral("The file holds no video for the %1 decoder").arg(decoderName);
        return false;
    }
    const AVCodecParameters* parameters = context->streams[stream]->codecpar;
    codec.reset(avcodec_alloc_context3(decoder));
    avcodec_parameters_to_context(codec.get(), parameters);
    // hardware_concurrency() may give 0, which becomes 1; a machine with 32 threads gets 8.
    codec->thread_count = std::min(8, std::max(1, int(std::thread::hardware_concurrency())));
    codec->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    codec->pkt_timebase = context->streams[stream]->time_base;
    if (!hardwareDevice.isEmpty())
        setupHardware(hardwareDevice);
    result = avcodec_open2(codec.get(), decoder, nullptr);
    if (result < 0) {
        error = TavAV::errorText("Cannot start the decoder", result);
        return false;
    }
    pictureSize = QSize(parameters->width, parameters->height);
    // A size that 4:2:0 could not code was stored beside the padded picture.
    if (const AVDictionaryEntry* entry = av_dict_get(context->metadata, TavAV::kFrameSizeKey, nullptr, 0)) {
        const QList<QByteArray> parts = QByteArray(entry->value).split('x');
        // An entry of 641x361 beside a coded 642x362 gives 641x361. Text that is no number becomes
        // 0 and a wrong number of parts an invalid size; both fail the check below, and the coded
        // size stays.
        const QSize stored = parts.size() == 2 ? QSize(parts[0].toInt(), parts[1].toInt()) : QSize();
        if (stored.width() >= 1 && stored.height() >= 1 && stored.width() <= pictureSize.width() &&
            stored.height() <= pictureSize.height())
            pictureSize = stored;
    }
    packet.reset(av_packet_alloc());
    frame.reset(av_frame_alloc());
    transfer.reset(av_frame_alloc());
    if (!scan())
        return false;
    if (displayPts.empty()) {
        error = QStringLiteral("The video file holds no pictures");
        return false;
    }
    return true;
}

// Takes the first device type that the codec supports and that can be created here. When there is
// none, the context is left untouched and decodes in software, so a missing device is not an
// error.
void TavAVCodecDecoder::Private::setupHardware(const QString& hardwareDevice) {
    QList<AVHWDeviceType> types;
    if (hardwareDevice == QLatin1String("auto")) {
        for (AVHWDeviceType t = av_hwdevice_iterate_types(AV_HWDEVICE_TYPE_NONE); t != AV_HWDEVICE_TYPE_NONE;
             t = av_hwdevice_iterate_types(t))
            types << t;
    } else {
        types << av_hwdevice_find_type_by_name(hardwareDevice.toUtf8().constData());
    }
    for (AVHWDeviceType type : qAsConst(types)) {
        if (type == AV_HWDEVICE_TYPE_NONE)
            continue;
        AVPixelFormat format = AV_PIX_FMT_NONE;
        for (int i = 0;; ++i) {
            const AVCodecHWConfig* config = avcodec_get_hw_config(codec->codec, i);
            if (!config)
                break;
            if ((config->methods & AV_CODEC_HW_CONFIG_METHOD_HW_DEVICE_CTX) && config->device_type == type) {
                format = config->pix_fmt;
                break;
            }
        }
        AVBufferRef* device = nullptr;
        if (format == AV_PIX_FMT_NONE || av_hwdevice_ctx_create(&device, type, nullptr, nullptr, 0) < 0)
            continue;
        // The codec context owns this reference from now on and releases it when freed.
        codec->hw_device_ctx = device;
        // The format travels as a number inside the pointer; pickFormat() casts it back and never
        // dereferences it.
        codec->opaque = reinterpret_cast<void*>(intptr_t(format));
        codec->get_format = pickFormat;
        qCInfo(lcDecoder) << "Decoding" << path << "on" << av_hwdevice_get_type_name(type);
        return;
    }
    qCInfo(lcDecoder) << "No hardware decoder" << hardwareDevice << "here; decoding" << path << "in software";
}

// Packets come in decoding order, so their times must be sorted to number the pictures: times 0,
// 3, 1, 2 become 0, 1, 2, 3, and the second packet read is picture 3.
bool TavAVCodecDecoder::Private::scan() {
    std::vector<PacketInfo> packets;
    while (av_read_frame(input.get(), packet.get()) >= 0) {
        if (packet->stream_index == stream) {
            // A fragment cut short by a writer that died ends the readable video.
            if (packet->flags & AV_PKT_FLAG_CORRUPT) {
                av_packet_unref(packet.get());
                break;
            }
            PacketInfo info;
            info.dts = packet->dts;
            // Without a pts the dts stands in, and without either the packet's number, so that
            // every entry can be sorted.
            info.pts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
            if (info.pts == AV_NOPTS_VALUE)
                info.pts = int64_t(packets.size());
            info.key = packet->flags & AV_PKT_FLAG_KEY;
            packets.push_back(info);
        }
        av_packet_unref(packet.get());
    }
    if (!packets.empty())
        firstDts = packets.front().dts != AV_NOPTS_VALUE ? packets.front().dts : packets.front().pts;
    displayPts.reserve(packets.size());
    for (const PacketInfo& info : packets) {
        displayPts.push_back(info.pts);
        if (info.key)
            keys.push_back(info);
    }
    std::sort(displayPts.begin(), displayPts.end());
    std::sort(keys.begin(), keys.end(),
              [](const PacketInfo& a, const PacketInfo& b) { return a.pts < b.pts; });
    // Reading used up the file, so the first decode needs it back at the start.
    if (!displayPts.empty() && !seekTo(-1)) {
        error = QStringLiteral("Cannot return to the start of the video file");
        return false;
    }
    return true;
}

// Gives the first place whose time is not before pts. With times 0, 40 and 80, a pts of 40 gives
// 1, 50 gives 2, and 90 gives 3, which is the count and no picture.
int TavAVCodecDecoder::Private::displayIndex(int64_t pts) const {
    const auto it = std::lower_bound(displayPts.begin(), displayPts.end(), pts);
    return int(it - displayPts.begin());
}

// Finds the last key frame shown at or before the picture; index must be in range. With keys at 0,
// 100 and 200, a picture at 150 stops the search at 200, place 2, and gives 1.
int TavAVCodecDecoder::Private::keyBefore(int index) const {
    const int64_t pts = displayPts[size_t(index)];
    const auto it = std::upper_bound(keys.begin(), keys.end(), pts,
                                     [](int64_t value, const PacketInfo& key) { return value < key.pts; });
    return int(it - keys.begin()) - 1; // -1: before the first key frame, i.e. the start
}

// Moves the file to a key frame, or to the start for -1, and makes the decoder forget what it
// held. Pictures left from the old place would otherwise come out first and mislead the search in
// decode().
bool TavAVCodecDecoder::Private::seekTo(int keyPosition) {
    int result;
    if (keyPosition < 0) {
        result = av_seek_frame(input.get(), stream, firstDts, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY);
    } else {
        const PacketInfo& key = keys[size_t(keyPosition)];
        const int64_t timestamp = key.dts != AV_NOPTS_VALUE ? key.dts : key.pts;
        result = av_seek_frame(input.get(), stream, timestamp, AVSEEK_FLAG_BACKWARD);
    }
    avcodec_flush_buffers(codec.get());
    draining = false;
    positioned = result >= 0;
    // Set to the picture before the key frame, so that the key frame itself counts as lying ahead:
    // a key shown as picture 24 gives 23.
    lastOutput = keyPosition < 0 ? -1 : displayIndex(keys[size_t(keyPosition)].pts) - 1;
    return result >= 0;
}

QImage TavAVCodecDecoder::Private::convert(AVFrame* decoded) {
    AVFrame* source = decoded;
    if (decoded->hw_frames_ctx) {
        av_frame_unref(transfer.get());
        if (av_hwframe_transfer_data(transfer.get(), decoded, 0) < 0)
            return {};
        // The transfer brings over the pixels; the other properties, colour tags among them, must
        // be copied for the conversion to see them.
        av_frame_copy_props(transfer.get(), decoded);
        source = transfer.get();
    }
    return TavAV::frameToImage(source, pictureSize, &scaler, &pictures);
}

// Takes pictures until the decoder asks for input, feeds it one packet and tries again. Pictures
// before the target are decoded and dropped, since later ones may build on them.
QImage TavAVCodecDecoder::Private::decode(int index) {
    int key = keyBefore(index);
    const bool forward = positioned && index > lastOutput;
    const int keyIndex = key >= 0 ? displayIndex(keys[size_t(key)].pts) : 0;
    // With lastOutput 10 and a target of 40, a key frame at 30 is 20 ahead and worth a seek, while
    // one at 18 is 8 ahead and is reached by decoding on. A target at or before lastOutput needs a
    // seek as well.
    if (!forward || keyIndex - lastOutput > kForwardDecodeLimit) {
        qCDebug(lcDecoder) << "seek to key frame" << keyIndex << "for picture" << index;
        if (!seekTo(key)) {
            error = QStringLiteral("Cannot seek to picture %1").arg(index);
            return {};
        }
    }
    bool retried = false;
    while (true) {
        int result = avcodec_receive_frame(codec.get(), frame.get());
        if (result == 0) {
            const int64_t pts =
                frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
            const int shown = displayIndex(pts);
            lastOutput = shown;
            if (shown == index) {
                QImage image = convert(frame.get());
                av_frame_unref(frame.get());
                if (image.isNull())
                    error = QStringLiteral("Cannot convert picture %1").arg(index);
                return image;
            }
            av_frame_unref(frame.get());
            // Pictures come in the order they are shown, so once a later one appears the target
            // will not follow. Only one retry is made, and none from the start, so the search
            // ends.
            if (shown > index) {
                // The seek landed past the target: once more from the key frame before, or the start.
                if (retried || key < 0)
                    break;
                retried = true;
                key = key - 1;
                qCDebug(lcDecoder) << "seek landed at" << shown << "for picture" << index
                                   << "; seeking again";
                if (!seekTo(key))
                    break;
            }
            continue;
        }
        if (result == AVERROR_EOF)
            break;
        if (result != AVERROR(EAGAIN)) {
            error = TavAV::errorText("The decoder failed", result);
            break;
        }
        // After the end was sent there is no input left to give, so a decoder that still asks for
        // more must end the loop.
        if (draining)
            break;
        // The decoder wants more: the next packet of the stream, or the end.
        while (true) {
            result = av_read_frame(input.get(), packet.get());
            if (result < 0 || (packet->flags & AV_PKT_FLAG_CORRUPT)) {
                av_packet_unref(packet.get());
                draining = true;
                avcodec_send_packet(codec.get(), nullptr);
                break;
            }
            if (packet->stream_index != stream) {
                av_packet_unref(packet.get());
                continue;
            }
            result = avcodec_send_packet(codec.get(), packet.get());
            av_packet_unref(packet.get());
            if (result < 0 && result != AVERROR(EAGAIN))
                qCDebug(lcDecoder) << TavAV::errorText("A packet was refused", result);
            break;
        }
    }
    if (error.isEmpty())
        error = QStringLiteral("Picture %1 could not be decoded").arg(index);
    // The decoder's place is not relied on after a failure; this forces a seek on the next call.
    positioned = false;
    return {};
}

TavAVCodecDecoder::TavAVCodecDecoder(const QString& path, const QString& decoderName,
                                     const QString& hardwareDevice)
    : d(new Private) {
    TavAV::routeLogging();
    TavCodecMemory::keepLargeBlocksApart();
    d->path = path;
    if (!d->open(decoderName, hardwareDevice)) {
        qWarning().noquote() << "[TavAVCodecDecoder]" << path << d->error;
        // Drops the codec even when it was set up halfway, which is what makes isValid() false.
        close();
    }
}

TavAVCodecDecoder::~TavAVCodecDecoder() = default;

bool TavAVCodecDecoder::isValid() const {
    return d->codec != nullptr;
}

int TavAVCodecDecoder::getFrameCount() const {
    return isValid() ? int(d->displayPts.size()) : 0;
}

// Asking for the same picture again costs no decoding. A failure is not cached, so the next call
// tries again.
QImage TavAVCodecDecoder::decodeFrame(int index) {
    if (!isValid() || index < 0 || index >= getFrameCount())
        return {};
    if (index == d->cachedIndex)
        return d->cached;
    // decode() keeps an error already set instead of its general one, so an old text must go
    // first.
    d->error.clear();
    d->cached = d->decode(index);
    d->cachedIndex = d->cached.isNull() ? -1 : index;
    return d->cached;
}

void TavAVCodecDecoder::close() {
    d->codec.reset();
    d->input.reset();
    d->packet.reset();
    d->frame.reset();
    d->transfer.reset();
    d->displayPts.clear();
    d->keys.clear();
    d->cached = QImage();
    d->cachedIndex = -1;
}

QString TavAVCodecDecoder::lastError() const {
    return d->error;
}
