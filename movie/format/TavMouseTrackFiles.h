#pragma once

#include <QByteArray>
#include <QList>
#include <QPoint>
#include <QString>

/// One thing the mouse did, stamped with the logic frame current at that moment.
struct TavMouseEventRecord {
    int frame = 0;
    int x = 0;
    int y = 0;
    QString action; ///< "move", "hide", "click", "release" or "wheel"
    QString button; ///< "left", "right", "middle", "unknown"; empty for the others
    QString cursor; ///< cursor shape id; empty for "hide" and "wheel"
    int delta = 0;  ///< wheel delta, 120 a notch
    qint64 timestamp = 0;

    bool operator==(const TavMouseEventRecord& other) const;
};

/// One cursor shape of "cursor.json".
struct TavCursorEntry {
    QString id;
    QString image; ///< file name in the "cursors" folder
    QPoint hotspot;
    double devicePixelRatio = 1.0;
};

/// "mousemoves-0.json", "mouseclicks-0.json" and "cursor.json": JSON in Qt's indented form.
namespace TavMouseTrackFiles {
inline const QString kMove = QStringLiteral("move");
inline const QString kHide = QStringLiteral("hide");
inline const QString kClick = QStringLiteral("click");
inline const QString kRelease = QStringLiteral("release");
inline const QString kWheel = QStringLiteral("wheel");

/// The "move" and "hide" records of events, in their order.
QByteArray movesToBytes(const QList<TavMouseEventRecord>& events);
/// The "click", "release" and "wheel" records of events, in their order.
QByteArray clicksToBytes(const QList<TavMouseEventRecord>& events);
/// Shapes in the order given (callers pass them sorted by id).
QByteArray cursorsToBytes(const QList<TavCursorEntry>& cursors);

/// Readers: false when the document is not of the expected kind.
bool movesFromBytes(const QByteArray& bytes, QList<TavMouseEventRecord>& events);
bool clicksFromBytes(const QByteArray& bytes, QList<TavMouseEventRecord>& events);
bool cursorsFromBytes(const QByteArray& bytes, QList<TavCursorEntry>& cursors);
} // namespace TavMouseTrackFiles
