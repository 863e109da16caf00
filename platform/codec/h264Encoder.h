#pragma once

#include "platform/codec/TavAVCodecEncoder.h"

#include <QSize>
#include <memory>

/// An MP4 with H.264 video in 4:2:0, tagged with its colour matrix, its index at the front so
/// that it plays while it downloads. Any picture size, 1 x 1 included.
class TAVAVCODEC_EXPORT h264Encoder : public TavAVCodecEncoder {
public:
    struct Params {
        QSize frameSize;
        int pixelFormat = 6; ///< the QImage::Format the pictures come in; others are converted
        QString outputPath;
        int fps = 25;
        int quality = 90; ///< 0..100
    };

    explicit h264Encoder(const Params& params);
    ~h264Encoder() override;

    bool addFrame(quint64 index, const QImage& image) override;
    bool close() override;
    QString lastError() const override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};
