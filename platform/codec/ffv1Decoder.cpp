/*
 * Binds the shared libav decoder to FFV1 by name, with no hardware device.
 */
#include "platform/codec/ffv1Decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

ffv1Decoder::ffv1Decoder(const QString& path)
    : TavAVCodecDecoder(path, QStringLiteral("ffv1"), QString()) {}

bool ffv1Decoder::isSupported() {
    return avcodec_find_decoder(AV_CODEC_ID_FFV1) != nullptr;
}
