#include "platform/codec/TavAsyncEncoder.h"

#include "platform/codec/TavH264Writer.h"
#include "platform/utils/TavFolder.h"

#include <QDebug>
#include <atomic>

struct TavAsyncEncoder::Private {
    std::unique_ptr<TavAV::H264Queue> queue;
    int nextIndex = 0;
    bool reported = false;
    /// Our copy of the output's descriptor, for as long as the writer may open it.
    int descriptor = -1;
    ~Private() {
        queue.reset();
        if (descriptor >= 0)
            TavFolder::close(descriptor);
    }

    void report() {
        if (!reported && !queue->error().isEmpty()) {
            reported = true;
            qWarning().noquote() << "[TavAsyncEncoder]" << queue->error();
        }
    }
};

TavAsyncEncoder::TavAsyncEncoder(const Params& params)
    : d(new Private) {
    TavAV::H264WriterOptions options;
    options.frameSize = params.frameSize;
    options.path = params.outputPath;
    if (params.outputDescriptor >= 0) {
        d->descriptor = TavFolder::duplicate(params.outputDescriptor);
        options.descriptor = d->descriptor >= 0 ? d->descriptor : params.outputDescriptor;
    }
    options.fps = params.fps;
    options.crf = TavAV::crfForQuality(params.quality);
    // Fast enough for whole screens 60 times a second, with no lookahead that would hold pictures back.
    options.preset = "ultrafast";
    options.tune = "stillimage";
    // A fragment a second at the video's rate, and at least one per gap of real time: a process
    // that dies loses little, however slowly the pictures come.
    options.fragmented = true;
    options.keyFrameInterval = std::max(1, params.fps);
    options.threads = params.threads;
    options.bFrames = params.bFrames;
    options.lookahead = 0;
    options.keepFreeBytes = params.keepFreeBytes;
    d->queue = std::make_unique<TavAV::H264Queue>(options, params.queueCapacity,
                                                  std::max(1, params.keyFrameGapTenths) * 100);
}

TavAsyncEncoder::~TavAsyncEncoder() {
    waitForClosed();
}

bool TavAsyncEncoder::isBusy() const {
    return d->queue->isFull();
}

bool TavAsyncEncoder::isDiskFull() const {
    return d->queue->isDiskFull();
}

int TavAsyncEncoder::framesWritten() const {
    return int(d->queue->framesWritten());
}

int TavAsyncEncoder::addFrame(int index, const QImage& image) {
    Q_UNUSED(index)
    if (!d->queue->add(image)) {
        d->report();
        return -1;
    }
    return d->nextIndex++;
}

bool TavAsyncEncoder::waitForClosed() {
    const bool ok = d->queue->finish();
    d->report();
    return ok;
}

QString TavAsyncEncoder::lastError() const {
    return d->queue->error();
}
