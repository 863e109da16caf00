#pragma once

#include "platform/codec/TavAVCodecDecoder.h"

/// Reads lossless FFV1 video (as Matroska files hold it).
class TAVAVCODEC_EXPORT ffv1Decoder : public TavAVCodecDecoder {
public:
    explicit ffv1Decoder(const QString& path);

    static bool isSupported();
};
