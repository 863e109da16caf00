#pragma once

#include "platform/screen/TavScreenManagerExport.h"

#include <QImage>
#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QString>

#include <memory>

// The screen seam of the recorder: capture of an area, change detection, and the cursor.
//
// Areas and positions are in logical pixels of the desktop; pictures come in physical pixels.
// Each position is mapped with the ratio of the monitor that it lies on (TavScreenLayout.h).
// Threads: a streamer belongs to the thread that calls it (one at a time; updateArea may come from
// another thread, the streamer guards its area itself). GetCursor may be called from any thread.
// Nothing here calls back.

/// Captures one area of the desktop. Made by TavScreenManager, owned by the caller; deleting it
/// releases every capture resource it holds (display connection, shared memory).
class TAVSCREENMANAGER_EXPORT TavScreenStreamer {
public:
    virtual ~TavScreenStreamer();

    /// True when something was drawn into the area since the last captureTo, or when nothing has
    /// been captured yet. Comes from the server's change reports, not from comparing pictures, and
    /// stays true until the next capture.
    virtual bool hasFrameChanged() = 0;
    /// Fills the picture with the area as it is now, without the cursor, at the ratio of the screen
    /// under the area's centre when the streamer was made (the primary's where none is): the area's
    /// size times that ratio. What a monitor of another ratio shows is scaled into place; what no
    /// monitor shows (gaps between monitors, beyond them, a monitor that went) is black, and a
    /// monitor that comes, goes or changes is followed from the next capture on. The picture is
    /// reallocated only when its size or format differ. Returns false, with the parts that could
    /// not be read black, when the server could not give them (its monitors were changing).
    virtual bool captureTo(QImage& picture) = 0;
    /// Later captures and change reports follow this area, at the same ratio.
    virtual void updateArea(const QRect& area) = 0;
    /// Whether captures go through shared memory with the display server.
    virtual bool usesSharedMemory() const = 0;

protected:
    TavScreenStreamer() = default;
};

/// The current cursor: visibility, global position, shape and a file-name-safe id of the shape.
class TAVSCREENMANAGER_EXPORT TavCursorPixmap {
public:
    /// The cursor as it is now; near is the area the caller looks at (not needed on X11, where the
    /// monitor under the cursor gives its ratio).
    static std::shared_ptr<TavCursorPixmap> GetCursor(const QRect& near);

    bool hasCursor() const { return mHasCursor; }
    /// Global position of the hotspot, logical pixels.
    QPoint position() const { return mPosition; }
    /// Identifies the shape: the same picture, hotspot and ratio give the same id. Letters, digits
    /// and '_' only.
    QString id() const { return mId; }
    /// The shape in physical pixels, with the ratio of the monitor under the cursor set.
    QPixmap pixmap() const { return mPixmap; }
    /// The hotspot inside the picture, in its physical pixels.
    QPoint hotspot() const { return mHotspot; }

    bool mHasCursor = false;
    QPoint mPosition;
    QString mId;
    QPixmap mPixmap;
    QPoint mHotspot;
};

class TAVSCREENMANAGER_EXPORT TavScreenManager {
public:
    static TavScreenManager* instance();

    /// A new streamer for the area, owned by the caller; null when there is no display.
    /// withCursor is accepted for callers that want the cursor drawn in; this layer never draws it.
    TavScreenStreamer* createScreenStreamer(const QRect& area, bool withCursor);

private:
    TavScreenManager() = default;
};
