#pragma once

#include "platform/codec/TavAVCodecDecoder.h"

/// Which decoder reads an H.264 file: a libav decoder name and a hardware device type (empty:
/// software only).
struct TAVAVCODEC_EXPORT H264DecodeParams {
    QString decoderName = QStringLiteral("h264");
    QString hardwareDevice;
};

class TAVAVCODEC_EXPORT h264Decoder : public TavAVCodecDecoder {
public:
    h264Decoder(const QString& path, const H264DecodeParams& params);

    static bool isSupported();
    /// With hardwareAcceleration, the first hardware device that works, else software.
    static H264DecodeParams PreferH264DecodeParams(bool hardwareAcceleration);
};
