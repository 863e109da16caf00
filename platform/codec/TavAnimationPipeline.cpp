/*
 * Encodes an animation on several threads and still writes it in order. add() queues numbered jobs
 * on the caller's thread, workers find and encode what changed since the picture before, and one
 * writer thread takes the results strictly by number. The queue, the results, the counters and the
 * flags are shared under one mutex, with a condition for each party that waits. finish() lets all
 * queued work through and joins the threads; a failure or abandon() sets stopping instead, which
 * wakes every waiter and makes the writer discard the file.
 */
#include "platform/codec/TavAnimationPipeline.h"

#include "platform/codec/TavCodecMemory.h"
#include "platform/codec/TavPicturePool.h"

#include <QThread>
#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace TavAV {

// Gives the box around all pixels that differ by more than the tolerance, empty when none do, and
// the whole of b when the two cannot be compared. Pixels are read as 32 bits, so other depths must
// not come here. Changes at (5,3) and (9,7) with alignment 2 give left 4, top 2, right 9, bottom
// 7: only the left and top edges are moved, and only outwards.
QRect changedRect(const QImage& a, const QImage& b, int alignment, int tolerance) {
    if (a.isNull() || a.size() != b.size() || a.format() != b.format())
        return b.rect();
    const int width = b.width();
    int top = -1;
    int bottom = -1;
    int left = width;
    int right = -1;
    for (int y = 0; y < b.height(); ++y) {
        const auto* pa = reinterpret_cast<const quint32*>(a.constScanLine(y));
        const auto* pb = reinterpret_cast<const quint32*>(b.constScanLine(y));
        if (std::memcmp(pa, pb, size_t(width) * 4) == 0)
            continue;
        int l = 0;
        while (l < width && samePixel(pa[l], pb[l], tolerance))
            ++l;
        if (l == width)
            continue;
        if (top < 0)
            top = y;
        bottom = y;
        left = std::min(left, l);
        int r = width - 1;
        // Pixels up to the right edge already found cannot widen the box, so the scan stops there.
        while (r > right && samePixel(pa[r], pb[r], tolerance))
            --r;
        right = std::max(right, r);
    }
    if (top < 0)
        return {};
    if (alignment > 1) {
        left -= left % alignment;
        top -= top % alignment;
    }
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

// Rounds n * unitsPerSecond / fps to the nearest unit. At 30 fps and 100 units the first frames
// end at 3, 7 and 10; taking each end from the start keeps rounding errors from adding up.
qint64 frameEnd(qint64 n, int fps, int unitsPerSecond) {
    return (2 * n * unitsPerSecond + fps) / (2 * qint64(fps));
}

namespace {

/// What the workers together may hold while they encode (see workBytesPerPixel).
constexpr qint64 kWorkMemoryBytes = qint64(384) << 20;

// index numbers the queued pictures without gaps, which the writer relies on; frame also counts
// the frames that were skipped, and so carries the time.
struct Job {
    qint64 index = 0;
    qint64 frame = 0;
    QImage current;
    QImage previous;
};

} // namespace

struct AnimationPipeline::Private {
    std::unique_ptr<AnimationFormat> format;
    QSize canvas;
    OutputFile file;
    int capacity = 1;
    qint64 window = 1;

    mutable std::mutex mutex;
    std::condition_variable jobReady;    ///< workers: a job may start, or the end
    std::condition_variable room;        ///< the owner: the queue has room
    std::condition_variable resultReady; ///< the writer: the next picture is there, or the end
    std::deque<Job> jobs;
    std::map<qint64, EncodedPicture> results;
    qint64 submitted = 0;
    qint64 frames = 0;     ///< frames given, shown or not
    qint64 lastShown = -1; ///< the frame where the picture on show began
    qint64 written = 0;    ///< pictures handed to the writer so far
    bool finishing = false;
    bool stopping = false; ///< failure or abandon: no more work
    bool abandoned = false;
    bool done = false;
    bool result = false;
    QString error;
    QImage previous;
    PicturePool pictures;
    std::vector<std::thread> workers;
    std::thread writer;

    // Takes the mutex itself, so a caller must not hold it. The first error is kept, as later ones
    // are often its consequences.
    void setError(const QString& text) {
        std::lock_guard<std::mutex> lock(mutex);
        if (error.isEmpty())
            error = text;
        stopping = true;
        jobReady.notify_all();
        room.notify_all();
        resultReady.notify_all();
    }
    void work();
    void writeAll();
};

void AnimationPipeline::Private::work() {
    while (true) {
        Job job;
        {
            std::unique_lock<std::mutex> lock(mutex);
            // A job starts only close to the writer, so finished pictures cannot pile up.
            jobReady.wait(lock, [this] {
                // With 4 workers the window is 8: once 3 pictures are written, jobs up to index 10
                // may start.
                return stopping || (!jobs.empty() && jobs.front().index < written + window) ||
                       (finishing && jobs.empty());
            });
            if (stopping || jobs.empty())
                return;
            job = std::move(jobs.front());
            jobs.pop_front();
        }
        room.notify_all();
        EncodedPicture picture;
        picture.frame = job.frame;
        picture.rect = changedRect(job.previous, job.current, format->alignment(), format->tolerance());
        QString failure;
        // An unchanged picture is not encoded but still gets a result, since the writer would wait
        // for ever at a missing number.
        const bool encoded = picture.rect.isEmpty() ||
                             format->encode(job.current, job.previous, picture.rect, picture, failure);
        const qint64 index = job.index;
        std::unique_lock<std::mutex> lock(mutex);
        // The pictures go under the lock: a buffer that comes back to the pool from here is
        // written next only by a thread that has seen this worker's reads end.
        job = Job();
        if (!encoded) {
            lock.unlock();
            setError(failure);
            return;
        }
        results.emplace(index, std::move(picture));
        resultReady.notify_all();
    }
}

// Holds each picture back until the next change tells how long it lasts. Pictures beginning at
// frames 0, 3 and 10 of 15 last 3, 7 and 5 frames; if the one at 3 changes nothing, the first
// lasts 10.
void AnimationPipeline::Private::writeAll() {
    bool ok = format->begin(file, canvas);
    EncodedPicture pending;
    bool havePending = false;
    while (ok) {
        EncodedPicture picture;
        {
            std::unique_lock<std::mutex> lock(mutex);
            resultReady.wait(lock, [this] {
                return stopping || results.count(written) || (finishing && written == submitted);
            });
            if (stopping || !results.count(written))
                break;
            picture = std::move(results[written]);
            results.erase(written);
            ++written;
        }
        jobReady.notify_all();
        // A picture that changes nothing lengthens the one before.
        if (picture.rect.isEmpty() && havePending)
            continue;
        if (havePending)
            ok = format->write(file, pending, pending.frame, picture.frame - pending.frame);
        pending = std::move(picture);
        havePending = true;
    }
    qint64 totalFrames;
    {
        std::lock_guard<std::mutex> lock(mutex);
        totalFrames = frames;
    }
    if (ok && havePending)
        ok = format->write(file, pending, pending.frame, totalFrames - pending.frame);
    bool stopped;
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopped = stopping;
    }
    if (ok && !stopped && !havePending)
        ok = file.fail(QStringLiteral("No picture was given"));
    if (ok && !stopped)
        ok = format->end(file);
    if (ok && !stopped)
        ok = file.commit();
    // Besides keeping the text, this wakes add() and the workers, which would otherwise wait for a
    // writer that has ended.
    if (!ok && !stopped)
        setError(file.error());
    if (!ok || stopped)
        file.discard();
    std::lock_guard<std::mutex> lock(mutex);
    result = ok && !stopped;
}

AnimationPipeline::AnimationPipeline(std::unique_ptr<AnimationFormat> format, QSize canvas,
                                     const QString& path)
    : d(new Private) {
    TavCodecMemory::keepLargeBlocksApart();
    d->format = std::move(format);
    d->canvas = canvas;
    int workers = std::max(1, QThread::idealThreadCount());
    if (d->format->workBytesPerPixel() > 0) {
        // At 3840x2160 and 16 bytes a pixel a worker needs 132,710,400 bytes, so the limit allows
        // 3 workers. The lower bound of 1 avoids a division by zero, as the canvas is checked only
        // further down.
        const qint64 perWorker =
            std::max<qint64>(1, qint64(canvas.width()) * canvas.height() * d->format->workBytesPerPixel());
        workers = int(std::clamp<qint64>(kWorkMemoryBytes / perWorker, 1, workers));
    }
    // Half a picture a worker may wait: enough to keep every one busy, no more pictures held than that.
    d->capacity = std::max(2, workers / 2);
    d->window = 2 * qint64(workers);
    if (canvas.width() < 1 || canvas.height() < 1) {
        d->error = QStringLiteral("Unsupported frame size %1x%2").arg(canvas.width()).arg(canvas.height());
        // No thread runs yet, so add() refuses at once and finish() has nothing to join and gives
        // false.
        d->stopping = true;
        return;
    }
    if (!d->file.begin(path, true)) {
        d->error = d->file.error();
        d->stopping = true;
        return;
    }
    for (int i = 0; i < workers; ++i)
        d->workers.emplace_back([this] { d->work(); });
    d->writer = std::thread([this] { d->writeAll(); });
}

AnimationPipeline::~AnimationPipeline() {
    abandon();
}

bool AnimationPipeline::add(const QImage& image) {
    if (image.isNull())
        return false;
    QImage picture = image;
    if (picture.size() != d->canvas)
        picture = picture.scaled(d->canvas, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    if (picture.format() != QImage::Format_ARGB32_Premultiplied && picture.format() != QImage::Format_RGB32)
        picture = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Ours alone, so that the caller paints the next frame into its picture without a new one.
    if (picture.constBits() == image.constBits())
        picture = d->pictures.copyOf(picture);
    std::unique_lock<std::mutex> lock(d->mutex);
    // Holds the caller back while the queue is full, which bounds the pictures kept in memory.
    d->room.wait(lock, [this] { return d->stopping || d->finishing || int(d->jobs.size()) < d->capacity; });
    if (d->stopping || d->finishing)
        return false;
    const qint64 frame = d->frames++;
    // A frame that repeats the picture on show only lengthens it; the picture still counts from
    // the frame where it began.
    const bool repeats = d->lastShown >= 0 && picture == d->previous;
    // The frame was counted above, so its time goes to the picture on show. previous stays as it
    // is, and the next picture is compared with the last one queued.
    if (d->lastShown >= 0 && !repeats && !d->format->showsFrame(frame, d->lastShown))
        return true;
    if (!repeats)
        d->lastShown = frame;
    Job job;
    job.frame = frame;
    job.index = d->submitted++;
    job.current = picture;
    job.previous = d->previous;
    d->previous = picture;
    d->jobs.push_back(std::move(job));
    lock.unlock();
    d->jobReady.notify_all();
    return true;
}

// The writer must keep running while the workers are joined, because a waiting job starts only as
// written rises. A second call finds no threads to join and gives the same answer.
bool AnimationPipeline::finish() {
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        d->finishing = true;
        d->previous = QImage();
    }
    d->jobReady.notify_all();
    d->resultReady.notify_all();
    d->room.notify_all();
    for (std::thread& worker : d->workers)
        worker.join();
    d->workers.clear();
    {
        // Workers are gone: the writer sees every result it will get.
        std::lock_guard<std::mutex> lock(d->mutex);
        d->resultReady.notify_all();
    }
    if (d->writer.joinable())
        d->writer.join();
    std::lock_guard<std::mutex> lock(d->mutex);
    if (d->abandoned)
        return false;
    return d->result;
}

void AnimationPipeline::abandon() {
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        // After finish() the threads are gone, so the destructor leaves the result as it was.
        if (d->workers.empty() && !d->writer.joinable())
            return;
        d->abandoned = true;
        d->stopping = true;
        d->jobs.clear();
    }
    finish();
}

QString AnimationPipeline::error() const {
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->error;
}

} // namespace TavAV

#include <QDebug>

namespace TavAV {

// Only the first call finishes the pipeline and logs a failure; later ones repeat the stored
// result.
bool AnimationEncoderState::close(const char* name) {
    if (!closed) {
        closed = true;
        result = pipeline->finish();
        if (!result)
            qWarning().noquote() << "[" << name << "]" << pipeline->error();
    }
    return result;
}

} // namespace TavAV
