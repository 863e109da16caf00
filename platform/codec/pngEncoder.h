#pragma once

#include "platform/codec/TavAVCodecEncoder.h"

#include <QSize>
#include <memory>

/// A looping animated PNG in lossless RGB. Each picture holds only the part that changed and
/// lasts exactly its frames (its delay is the fraction frames / fps).
class TAVAVCODEC_EXPORT pngEncoder : public TavAVCodecEncoder {
public:
    /// Lossless at every quality; options is unused and kept for callers.
    pngEncoder(const QSize& frameSize, const QString& path, int fps, int quality, const QString& options);
    ~pngEncoder() override;

    bool addFrame(quint64 index, const QImage& image) override;
    bool close() override;
    QString lastError() const override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};
