#include "platform/codec/h264Encoder.h"

#include "platform/codec/TavH264Writer.h"

#include <QDebug>

namespace {
constexpr int kEncoderThreads = 12;
}

TavAVCodecEncoder::~TavAVCodecEncoder() = default;

struct h264Encoder::Private {
    std::unique_ptr<TavAV::H264Queue> queue;
    bool closed = false;
    bool result = false;
};

h264Encoder::h264Encoder(const Params& params)
    : d(new Private) {
    TavAV::H264WriterOptions options;
    options.frameSize = params.frameSize;
    options.path = params.outputPath;
    options.fps = params.fps;
    options.crf = TavAV::crfForQuality(params.quality);
    options.preset = "veryfast";
    options.keyFrameInterval = std::max(1, params.fps) * 10;
    // Measured on scrolling text: fewer threads made the file up to half again as large; more
    // held more pictures (a 1080p export grew by 200 MB) and were no faster.
    options.threads = kEncoderThreads;
    options.replaceInOneStep = true;
    options.reusePictures = true;
    d->queue = std::make_unique<TavAV::H264Queue>(options, 8, 0);
}

h264Encoder::~h264Encoder() {
    if (!d->closed)
        d->queue->abandon();
}

bool h264Encoder::addFrame(quint64 index, const QImage& image) {
    Q_UNUSED(index)
    return !d->closed && d->queue->add(image);
}

bool h264Encoder::close() {
    if (!d->closed) {
        d->closed = true;
        d->result = d->queue->finish();
        if (!d->result)
            qWarning().noquote() << "[h264Encoder]" << d->queue->error();
    }
    return d->result;
}

QString h264Encoder::lastError() const {
    return d->queue->error();
}
