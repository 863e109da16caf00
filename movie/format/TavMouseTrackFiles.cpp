#include "movie/format/TavMouseTrackFiles.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QVariant>

bool TavMouseEventRecord::operator==(const TavMouseEventRecord& o) const {
    return frame == o.frame && x == o.x && y == o.y && action == o.action && button == o.button &&
           cursor == o.cursor && delta == o.delta && timestamp == o.timestamp;
}

namespace TavMouseTrackFiles {

namespace {

bool isMove(const TavMouseEventRecord& event) {
    return event.action == kMove || event.action == kHide;
}

bool readArray(const QByteArray& bytes, QJsonArray& array) {
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (!document.isArray())
        return false;
    array = document.array();
    return true;
}

TavMouseEventRecord readRecord(const QJsonObject& object, const QString& defaultAction) {
    TavMouseEventRecord event;
    event.frame = object.value("frame").toInt();
    event.x = object.value("x").toInt();
    event.y = object.value("y").toInt();
    event.action = object.value("action").toString(defaultAction);
    event.cursor = object.value("cursor").toString();
    event.button = object.value("button").toString();
    event.delta = object.value("delta").toInt();
    event.timestamp = object.value("timestamp").toVariant().toLongLong();
    return event;
}

} // namespace

QByteArray movesToBytes(const QList<TavMouseEventRecord>& events) {
    QJsonArray array;
    for (const TavMouseEventRecord& event : events) {
        if (!isMove(event))
            continue;
        array.append(QJsonObject{{"frame", event.frame},
                                 {"x", event.x},
                                 {"y", event.y},
                                 {"timestamp", event.timestamp},
                                 {"cursor", event.cursor},
                                 {"action", event.action}});
    }
    return QJsonDocument(array).toJson();
}

QByteArray clicksToBytes(const QList<TavMouseEventRecord>& events) {
    QJsonArray array;
    for (const TavMouseEventRecord& event : events) {
        if (isMove(event))
            continue;
        QJsonObject object{{"frame", event.frame},         {"x", event.x},           {"y", event.y},
                           {"timestamp", event.timestamp}, {"action", event.action}, {"button", event.button},
                           {"cursor", event.cursor}};
        if (event.action == kWheel)
            object.insert("delta", event.delta);
        array.append(object);
    }
    return QJsonDocument(array).toJson();
}

QByteArray cursorsToBytes(const QList<TavCursorEntry>& cursors) {
    QJsonArray array;
    for (const TavCursorEntry& cursor : cursors) {
        array.append(QJsonObject{{"id", cursor.id},
                                 {"image", cursor.image},
                                 {"hotspot_x", cursor.hotspot.x()},
                                 {"hotspot_y", cursor.hotspot.y()},
                                 {"device_pixel_ratio", cursor.devicePixelRatio}});
    }
    return QJsonDocument(QJsonObject{{"cursors", array}, {"total_types", cursors.size()}}).toJson();
}

bool movesFromBytes(const QByteArray& bytes, QList<TavMouseEventRecord>& events) {
    QJsonArray array;
    if (!readArray(bytes, array))
        return false;
    events.clear();
    for (const QJsonValue& value : qAsConst(array))
        events.append(readRecord(value.toObject(), kMove));
    return true;
}

bool clicksFromBytes(const QByteArray& bytes, QList<TavMouseEventRecord>& events) {
    QJsonArray array;
    if (!readArray(bytes, array))
        return false;
    events.clear();
    for (const QJsonValue& value : qAsConst(array))
        events.append(readRecord(value.toObject(), QString()));
    return true;
}

bool cursorsFromBytes(const QByteArray& bytes, QList<TavCursorEntry>& cursors) {
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (!document.isObject())
        return false;
    cursors.clear();
    const QJsonArray list = document.object().value("cursors").toArray();
    for (const QJsonValue& value : list) {
        const QJsonObject object = value.toObject();
        TavCursorEntry cursor;
        cursor.id = object.value("id").toString();
        cursor.image = object.value("image").toString();
        cursor.hotspot = QPoint(object.value("hotspot_x").toInt(), object.value("hotspot_y").toInt());
        const QJsonValue ratio = object.value("device_pixel_ratio");
        cursor.devicePixelRatio = ratio.isDouble() ? ratio.toDouble() : 1.0;
        cursors.append(cursor);
    }
    return true;
}

} // namespace TavMouseTrackFiles
