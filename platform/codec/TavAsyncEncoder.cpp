#include "platform/codec/TavAsyncEncoder.h"

#include "platform/codec/TavH264Writer.h"

#include <QDebug>
#include <QElapsedTimer>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

struct TavAsyncEncoder::Private {
    Params params;
    mutable std::mutex mutex;
    std::condition_variable wake; ///< the worker: a picture or the end is there
    std::condition_variable room; ///< the owner: the queue has room
    std::deque<QImage> queue;
    bool closing = false;
    bool failed = false;
    bool closed = false;
    bool result = false;
    QString error;
    int nextIndex = 0;
    std::thread worker;

    void run();
    void setError(const QString& text) {
        std::lock_guard<std::mutex> lock(mutex);
        if (!failed) {
            failed = true;
            error = text;
            qWarning().noquote() << "[TavAsyncEncoder]" << text;
        }
        room.notify_all();
    }
};

void TavAsyncEncoder::Private::run() {
    TavAV::H264WriterOptions options;
    options.frameSize = params.frameSize;
    options.path = params.outputPath;
    options.fps = params.fps;
    options.crf = TavAV::crfForQuality(params.quality);
    // Fast enough for full-screen frames at 60 per second, with no lookahead that would hold pictures.
    options.preset = "ultrafast";
    options.tune = "stillimage";
    options.fragmented = true;
    options.keyFrameInterval = std::max(1, params.fps);
    options.threads = params.threads;
    options.bFrames = params.bFrames;
    options.lookahead = 0;

    TavAV::H264Writer writer;
    bool ok = writer.open(options);
    if (!ok)
        setError(writer.error());
    QElapsedTimer sinceKey;
    sinceKey.start();
    qint64 frameTime = 0;
    qint64 framesSinceKey = 0;
    const qint64 keyGapMs = qint64(std::max(1, params.keyFrameGapTenths)) * 100;
    while (true) {
        QImage image;
        {
            std::unique_lock<std::mutex> lock(mutex);
            wake.wait(lock, [this] { return !queue.empty() || closing; });
            if (queue.empty())
                break;
            image = std::move(queue.front());
            queue.pop_front();
        }
        room.notify_all();
        if (!ok)
            continue;
        const bool key =
            frameTime == 0 || framesSinceKey >= options.keyFrameInterval || sinceKey.elapsed() >= keyGapMs;
        if (key) {
            sinceKey.restart();
            framesSinceKey = 0;
        }
        ++framesSinceKey;
        if (!writer.write(image, frameTime++, key)) {
            ok = false;
            setError(writer.error());
        }
    }
    if (ok && !writer.finish()) {
        ok = false;
        setError(writer.error());
    }
    std::lock_guard<std::mutex> lock(mutex);
    result = ok;
}

TavAsyncEncoder::TavAsyncEncoder(const Params& params)
    : d(new Private) {
    d->params = params;
    d->params.queueCapacity = std::max(1, params.queueCapacity);
    d->worker = std::thread([this] { d->run(); });
}

TavAsyncEncoder::~TavAsyncEncoder() {
    waitForClosed();
}

bool TavAsyncEncoder::isBusy() const {
    std::lock_guard<std::mutex> lock(d->mutex);
    return !d->failed && !d->closing && int(d->queue.size()) >= d->params.queueCapacity;
}

int TavAsyncEncoder::addFrame(int index, const QImage& image) {
    Q_UNUSED(index)
    std::unique_lock<std::mutex> lock(d->mutex);
    d->room.wait(
        lock, [this] { return d->failed || d->closing || int(d->queue.size()) < d->params.queueCapacity; });
    if (d->failed || d->closing || image.isNull())
        return -1;
    d->queue.push_back(image);
    const int assigned = d->nextIndex++;
    lock.unlock();
    d->wake.notify_one();
    return assigned;
}

bool TavAsyncEncoder::waitForClosed() {
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        if (d->closed)
            return d->result;
        d->closing = true;
    }
    d->wake.notify_all();
    d->room.notify_all();
    if (d->worker.joinable())
        d->worker.join();
    std::lock_guard<std::mutex> lock(d->mutex);
    d->closed = true;
    return d->result;
}

QString TavAsyncEncoder::lastError() const {
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->error;
}
