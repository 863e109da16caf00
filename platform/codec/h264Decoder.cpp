/*
 * Selects libav's H.264 decoder, by name and hardware device, for the shared TavAVCodecDecoder to
 * use.
 */
#include "platform/codec/h264Decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

h264Decoder::h264Decoder(const QString& path, const H264DecodeParams& params)
    : TavAVCodecDecoder(path, params.decoderName.isEmpty() ? QStringLiteral("h264") : params.decoderName,
                        params.hardwareDevice) {}

bool h264Decoder::isSupported() {
    // Any H.264 decoder in libav counts; neither decoderName nor a hardware device is tried.
    return avcodec_find_decoder(AV_CODEC_ID_H264) != nullptr;
}

H264DecodeParams h264Decoder::PreferH264DecodeParams(bool hardwareAcceleration) {
    H264DecodeParams params;
    if (hardwareAcceleration)
        params.hardwareDevice = QStringLiteral("auto");
    return params;
}
