#include "movie/record/TavRecordScreenTrack.h"

#include "movie/format/TavFrameIndexFile.h"
#include "movie/format/TavRecordFolder.h"
#include "movie/record/TavDiskReserve.h"
#include "platform/codec/TavAsyncEncoder.h"
#include "platform/screen/TavScreenManager.h"
#include "platform/style/TavStyle.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMutex>
#include <QMutexLocker>
#include <QVector>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
// What the encoder is told besides size, path, rate and quality.
constexpr int kFramePixelFormat = QImage::Format_ARGB32_Premultiplied;
constexpr int kBFrames = 0;
constexpr int kQueueCapacity = 10;
constexpr int kKeyFrameGapTenths = 10;
constexpr int kEncoderThreads = 4;

QSize roundHalfUp(const QSize& size, double ratio) {
    return QSize(int(std::floor(size.width() * ratio + 0.5)), int(std::floor(size.height() * ratio + 0.5)));
}

/// Repeats the last column and row of the shown part of the picture into the rest of it.
void repeatEdges(QImage& picture, const QSize& shown) {
    const int width = qBound(1, shown.width(), picture.width());
    const int height = qBound(1, shown.height(), picture.height());
    if (width < picture.width()) {
        for (int y = 0; y < height; ++y) {
            auto* line = reinterpret_cast<quint32*>(picture.scanLine(y));
            std::fill(line + width, line + picture.width(), line[width - 1]);
        }
    }
    for (int y = height; y < picture.height(); ++y)
        std::memcpy(picture.scanLine(y), picture.constScanLine(height - 1), size_t(picture.bytesPerLine()));
}
} // namespace

struct TavRecordScreenTrack::Private {
    QMutex mutex;
    QString indexPath;
    QVector<qint32> index;
    bool indexWritten = false;
    bool videoWhole = false;
    bool diskFull = false;
    bool released = false;
    TavAsyncEncoder* encoder = nullptr;
    QString videoPath;
    int quality = 100;
    QSize videoSize;
    QSize areaSize;
    QSize askedSize;
    bool captureFailing = false;
    /// Capture pictures. The encoder keeps a picture until it has encoded it; a picture that
    /// nobody else holds is taken again, so that recording allocates no memory once it runs.
    QVector<QImage> pictures;
    int videoFrames = 0;
    TavScreenStreamer* streamer = nullptr;
    /// Why no picture was captured yet: no display to capture, or every capture failed.
    QString noPicture;
};

TavRecordScreenTrack::TavRecordScreenTrack(const QRect& area, const TavFolder& folder, QObject*, int quality)
    : TavRecordTrack(area, folder)
    , d(new Private) {
    d->quality = quality;
    d->videoSize = roundHalfUp(area.size(), getDevicePixelRatio(area));
    d->videoPath = TavRecordFolder::join(folder.path(), TavRecordFolder::kScreenVideo);
    d->indexPath = TavRecordFolder::join(folder.path(), TavRecordFolder::kFrameIndexFile);
    QString error;
    const int video = mFiles.create(TavRecordFolder::kScreenVideo, &error);
    if (video < 0)
        qCritical().noquote() << "Failed to create the video file:" << error;
    else
        d->encoder = new TavAsyncEncoder(TavAsyncEncoder::Params{
            d->videoSize, kFramePixelFormat, d->videoPath, kEncoderFps, quality, kBFrames, kQueueCapacity,
            kKeyFrameGapTenths, kEncoderThreads, TavDiskReserve::kBytes, video});
    if (video >= 0)
        TavFolder::close(video);
    d->streamer = TavScreenManager::instance()->createScreenStreamer(area, false);
    if (!d->streamer) {
        d->noPicture = QStringLiteral("the screen cannot be captured: no display");
        qCritical() << "Screen capture is not available: no display";
    }
    d->areaSize = area.size();
    d->askedSize = area.size();
    d->pictures.append(QImage(d->areaSize, QImage::Format_ARGB32_Premultiplied));
}

namespace {
QImage& freePicture(QVector<QImage>& pictures, const QSize& size) {
    for (QImage& picture : pictures) {
        if (picture.isDetached())
            return picture;
    }
    pictures.append(QImage(size, QImage::Format_ARGB32_Premultiplied));
    return pictures.last();
}
} // namespace

TavRecordScreenTrack::~TavRecordScreenTrack() {
    {
        QMutexLocker lock(&d->mutex);
        if (d->encoder) {
            d->encoder->waitForClosed();
            delete d->encoder;
            d->encoder = nullptr;
        }
        delete d->streamer;
        d->streamer = nullptr;
    }
    delete d;
}

void TavRecordScreenTrack::onFrame(int frame) {
    QMutexLocker lock(&d->mutex);
    // Until a first picture is in the video, every frame tries for one, changed or not.
    const bool first = d->videoFrames == 0;
    if (!d->encoder || !d->streamer || d->encoder->isDiskFull() ||
        (!first && !d->streamer->hasFrameChanged()) || d->encoder->isBusy())
        return;
    QImage& picture = freePicture(d->pictures, d->areaSize);
    // A capture that failed holds no picture of the screen (the server could not give it whole
    // while its monitors changed, say): the frame shows the one before, and the next frame asks again.
    if (!d->streamer->captureTo(picture)) {
        if (first)
            d->noPicture = QStringLiteral("every capture of the screen failed");
        if (!d->captureFailing)
            qWarning() << "The screen could not be captured: the last picture stays";
        d->captureFailing = true;
        return;
    }
    d->captureFailing = false;
    if (picture.size() != d->videoSize) {
        qWarning() << "[Performance Warning] Unexpected frame size mismatch:" << picture.size()
                   << "expected:" << d->videoSize;
        picture = picture.scaled(d->videoSize, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    }
    if (d->askedSize != d->areaSize)
        // At a ratio such as 1.5 the asked size may end inside a pixel: that pixel is padding too,
        // or it would bring black from beyond a monitor's edge into the last column asked for.
        repeatEdges(picture,
                    QSize(int(double(d->askedSize.width()) * picture.width() / d->areaSize.width()),
                          int(double(d->askedSize.height()) * picture.height() / d->areaSize.height())));
    TavFrameIndexFile::padTo(d->index, frame);
    const int assigned = d->encoder->addFrame(d->videoFrames, picture);
    if (assigned != d->videoFrames)
        qWarning() << "Encoder returned unexpected frame index:" << assigned << "Expected:" << d->videoFrames;
    d->index.append(d->videoFrames);
    ++d->videoFrames;
}

void TavRecordScreenTrack::stop(qint64 frames, qint64) {
    QByteArray bytes;
    {
        QMutexLocker lock(&d->mutex);
        // The video is finished first: it may hold fewer pictures than were handed to it (a disk
        // that had no room for the rest), and the index names only pictures that it holds.
        const bool closed = d->encoder && d->encoder->waitForClosed();
        const int written = d->encoder ? d->encoder->framesWritten() : 0;
        d->diskFull = d->encoder && d->encoder->isDiskFull();
        delete d->encoder;
        d->encoder = nullptr;
        // A video with bytes on disk may still lack its end; only the encoder can tell. One that
        // was handed no picture (a stop before the first capture) holds all it was given.
        const qint64 videoBytes = mFiles.size(TavRecordFolder::kScreenVideo);
        d->videoWhole = (closed || d->videoFrames == 0) && videoBytes > 0;
        if (videoBytes <= 0)
            qCritical() << "Failed to generate video file:" << d->videoPath;
        else if (!d->videoWhole)
            qCritical() << "The video file was not finished:" << d->videoPath;
        TavFrameIndexFile::padTo(d->index, int(frames));
        QVector<qint32> index = d->index.mid(0, int(frames));
        if (written < d->videoFrames) {
            for (qint32& entry : index)
                entry = qMin(entry, qint32(written - 1));
        }
        bytes = TavFrameIndexFile::toBytes(index);
    }
    QString error;
    if (!mFiles.write(TavRecordFolder::kFrameIndexFile, bytes, &error))
        qCritical().noquote() << "Failed to write frame index file:" << error;
    {
        QMutexLocker lock(&d->mutex);
        d->indexWritten = true;
        if (d->released) {
            d->index.clear();
            d->index.squeeze();
        }
    }
}

QString TavRecordScreenTrack::noPictureReason() const {
    QMutexLocker lock(&d->mutex);
    if (d->videoFrames > 0)
        return QString();
    return d->noPicture.isEmpty() ? QStringLiteral("no frame reached the screen track") : d->noPicture;
}

bool TavRecordScreenTrack::videoWhole() const {
    QMutexLocker lock(&d->mutex);
    return d->videoWhole;
}

bool TavRecordScreenTrack::diskFull() const {
    QMutexLocker lock(&d->mutex);
    return d->diskFull || (d->encoder && d->encoder->isDiskFull());
}

void TavRecordScreenTrack::setAskedSize(const QSize& size) {
    QMutexLocker lock(&d->mutex);
    d->askedSize = size.boundedTo(d->areaSize);
}

void TavRecordScreenTrack::setArea(const QRect& area) {
    QMutexLocker lock(&d->mutex);
    mArea = area;
    d->areaSize = area.size();
    d->askedSize = area.size();
    if (d->streamer)
        d->streamer->updateArea(area);
}

void TavRecordScreenTrack::releaseCapture() {
    QMutexLocker lock(&d->mutex);
    d->pictures.clear();
    d->pictures.squeeze();
    d->released = true;
    if (d->indexWritten) {
        d->index.clear();
        d->index.squeeze();
    }
    delete d->streamer;
    d->streamer = nullptr;
}
