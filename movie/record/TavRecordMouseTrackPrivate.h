#pragma once

#include "movie/format/TavMouseTrackFiles.h"
#include "platform/input/TavKeyMouse.h"
#include "platform/utils/TavFolder.h"

#include <QElapsedTimer>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QPixmap>
#include <QPoint>
#include <QRect>

/// The mouse track's state, and the hook whose callbacks feed it.
class TavRecordMouseTrackPrivate : public TavKeyMouseHook {
public:
    ~TavRecordMouseTrackPrivate() override;

    bool OnMouseEvent(const TavMouseEvent& event) override;
    bool OnMouseWheelEvent(const TavMouseWheelEvent& event) override;

    qint64 timestamp() const;

    QMutex mutex;
    QRect area;
    QList<TavMouseEventRecord> events;
    QMap<QString, QPixmap> pictures;
    /// The cursor pictures' folder, made when the first shape is seen.
    TavFolder pictureFolder;
    QMap<QString, QPoint> hotspots;
    QMap<QString, double> ratios;
    QString currentCursor;
    QPoint lastPosition;
    QElapsedTimer started; ///< monotonic, from the track's start; the wall clock plays no part
    int currentFrame = 0;
    bool hookOn = false;
    bool actionsEnabled = true;
    /// The buttons (bits of TavMouseEvent::button) whose press was recorded and not yet released:
    /// a release is recorded with its press or not at all.
    int pressesRecorded = 0;
};
