#include "movie/record/TavRecordMouseTrack.h"

#include "movie/format/TavRecordFolder.h"
#include "movie/record/TavRecordMouseTrackPrivate.h"
#include "platform/screen/TavScreenManager.h"

#include <QBuffer>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QMutexLocker>

#include <atomic>

namespace {
// Shared by every mouse track of the process: what the last sample saw. Tracks of recordings that
// run side by side sample on threads of their own, each under its own lock.
std::atomic<bool> gCursorShown{true};
std::atomic<bool> gCursorInside{true};

QString buttonName(int button) {
    switch (button) {
    case 1:
        return QStringLiteral("left");
    case 2:
        return QStringLiteral("right");
    case 4:
        return QStringLiteral("middle");
    default:
        return QStringLiteral("unknown");
    }
}

void writeFile(const TavFolder& folder, const QString& name, const QByteArray& bytes) {
    QString error;
    if (!folder.write(name, bytes, &error))
        qWarning().noquote() << "Mouse track cannot write:" << error;
}
} // namespace

TavRecordMouseTrackPrivate::~TavRecordMouseTrackPrivate() {
    setHookType(TavHookOff);
}

qint64 TavRecordMouseTrackPrivate::timestamp() const {
    return started.isValid() ? started.elapsed() : 0;
}

bool TavRecordMouseTrackPrivate::OnMouseEvent(const TavMouseEvent& event) {
    QMutexLocker lock(&mutex);
    if (event.button == 0)
        return false;
    const bool press = event.kind == 1;
    const QPoint rel = event.position - area.topLeft();
    // A press outside the area is not recorded, nor its release; a press inside is recorded with
    // its release, wherever that is.
    const bool pressRecorded = pressesRecorded & event.button;
    pressesRecorded &= ~event.button;
    if (!actionsEnabled || (press && !area.contains(event.position)) || (!press && !pressRecorded))
        return false;
    if (press)
        pressesRecorded |= event.button;
    TavMouseEventRecord record;
    record.frame = currentFrame;
    record.x = rel.x();
    record.y = rel.y();
    record.action = press ? TavMouseTrackFiles::kClick : TavMouseTrackFiles::kRelease;
    record.button = buttonName(event.button);
    record.cursor = currentCursor;
    record.timestamp = timestamp();
    events.append(record);
    return false;
}

bool TavRecordMouseTrackPrivate::OnMouseWheelEvent(const TavMouseWheelEvent& event) {
    QMutexLocker lock(&mutex);
    if (!actionsEnabled)
        return false;
    TavMouseEventRecord record;
    record.frame = currentFrame;
    record.x = lastPosition.x();
    record.y = lastPosition.y();
    record.action = TavMouseTrackFiles::kWheel;
    record.delta = event.delta;
    record.timestamp = timestamp();
    events.append(record);
    return false;
}

TavRecordMouseTrack::TavRecordMouseTrack(const QRect& area, const TavFolder& folder, QObject*)
    : TavRecordTrack(area, folder)
    , d(new TavRecordMouseTrackPrivate) {
    d->area = area;
}

TavRecordMouseTrack::~TavRecordMouseTrack() {
    delete d;
}

void TavRecordMouseTrack::setMouseActionsEnabled(bool enabled) {
    QMutexLocker lock(&d->mutex);
    d->actionsEnabled = enabled;
}

void TavRecordMouseTrack::setArea(const QRect& area) {
    QMutexLocker lock(&d->mutex);
    d->area = area;
    mArea = area;
}

void TavRecordMouseTrack::start() {
    {
        QMutexLocker lock(&d->mutex);
        if (d->hookOn)
            return;
        d->started.start();
        d->hookOn = true;
    }
    // Outside the lock: the callbacks take it.
    if (!d->setHookType(kMouseHookType))
        qWarning() << "Mouse clicks are not recorded: the display offers no global input";
}

void TavRecordMouseTrack::onFrame(int frame) {
    QMutexLocker lock(&d->mutex);
    d->currentFrame = frame;
    const std::shared_ptr<TavCursorPixmap> cursor = TavCursorPixmap::GetCursor(d->area);
    const auto hide = [&] {
        TavMouseEventRecord record;
        record.frame = frame;
        record.x = -1;
        record.y = -1;
        record.action = TavMouseTrackFiles::kHide;
        record.timestamp = d->timestamp();
        d->events.append(record);
    };
    if (!cursor || !cursor->hasCursor()) {
        if (gCursorShown) {
            hide();
            gCursorShown = false;
        }
        return;
    }
    gCursorShown = true;
    const QPoint rel = cursor->position() - d->area.topLeft();
    if (!d->area.contains(cursor->position())) {
        if (gCursorInside) {
            hide();
            gCursorInside = false;
        }
        return;
    }
    gCursorInside = true;
    bool moved = true;
    if (rel == d->lastPosition) {
        if (!d->currentCursor.isEmpty())
            return;
        moved = false;
    }
    const QString id = cursor->id();
    if (id != d->currentCursor) {
        if (!d->pictures.contains(id)) {
            const QPixmap picture = cursor->pixmap();
            d->pictures.insert(id, picture);
            QString error;
            if (!d->pictureFolder.isValid())
                d->pictureFolder = mFiles.sub(TavRecordFolder::kCursorPictureFolder, &error);
            QByteArray png;
            QBuffer buffer(&png);
            if (!buffer.open(QIODevice::WriteOnly) || !picture.save(&buffer, "PNG"))
                qWarning().noquote() << "Mouse track cannot encode the cursor picture" << id;
            else if (!d->pictureFolder.write(TavRecordFolder::cursorPictureName(id), png, &error))
                qWarning().noquote() << "Mouse track cannot write:" << error;
            d->hotspots.insert(id, cursor->hotspot());
            d->ratios.insert(id, picture.devicePixelRatio());
        }
        d->currentCursor = id;
    }
    if (moved) {
        TavMouseEventRecord record;
        record.frame = frame;
        record.x = rel.x();
        record.y = rel.y();
        record.action = TavMouseTrackFiles::kMove;
        record.cursor = id;
        record.timestamp = d->timestamp();
        d->events.append(record);
        d->lastPosition = rel;
    }
}

void TavRecordMouseTrack::stop(qint64, qint64) {
    bool switchOff = false;
    {
        QMutexLocker lock(&d->mutex);
        switchOff = d->hookOn;
        d->hookOn = false;
    }
    if (switchOff)
        d->setHookType(TavHookOff);
    QList<TavMouseEventRecord> events;
    QList<TavCursorEntry> cursors;
    {
        QMutexLocker lock(&d->mutex);
        events = d->events;
        for (auto it = d->pictures.constBegin(); it != d->pictures.constEnd(); ++it) {
            TavCursorEntry entry;
            entry.id = it.key();
            entry.image = TavRecordFolder::cursorPictureName(it.key());
            entry.hotspot = d->hotspots.value(it.key());
            entry.devicePixelRatio = d->ratios.value(it.key(), 1.0);
            cursors.append(entry);
        }
    }
    writeFile(mFiles, TavRecordFolder::kMouseMovesFile, TavMouseTrackFiles::movesToBytes(events));
    writeFile(mFiles, TavRecordFolder::kMouseClicksFile, TavMouseTrackFiles::clicksToBytes(events));
    writeFile(mFiles, TavRecordFolder::kCursorFile, TavMouseTrackFiles::cursorsToBytes(cursors));
}
