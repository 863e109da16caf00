#include "movie/format/TavRecordMeta.h"

#include "movie/format/TavFrameIndexFile.h"

#include <QJsonDocument>
#include <QVariant>

#include <algorithm>

namespace {
const QString kVersion = QStringLiteral("1.0");

bool boolOr(const QJsonObject& object, const QString& key, bool fallback) {
    const QJsonValue value = object.value(key);
    return value.isBool() ? value.toBool() : fallback;
}
} // namespace

int TavRecordMeta::totalFramesFor(qint64 durationMs, int fps, int actualFrames) {
    if (durationMs <= 0)
        return actualFrames;
    const double frames = double(durationMs) * double(fps) / 1000.0;
    return int(std::min(frames, double(TavFrameIndexFile::kMaxEntries)));
}

qint64 TavRecordMeta::longestDurationMs(int fps) {
    return qint64(TavFrameIndexFile::kMaxEntries) * 1000 / std::max(fps, 1);
}

QJsonObject TavRecordMeta::toJson() const {
    QJsonObject area{{"x", recordArea.x()},
                     {"y", recordArea.y()},
                     {"width", recordArea.width()},
                     {"height", recordArea.height()}};
    QJsonObject tracks{{"screenTrack", screenTrack},
                       {"mouseTrack", mouseTrack},
                       {"keyboardTrack", keyboardTrack},
                       {"systemAudio", systemAudio},
                       {"microphoneAudio", microphoneAudio}};
    return QJsonObject{{"version", kVersion},
                       {"recordArea", area},
                       {"fps", fps},
                       {"totalFrames", totalFrames},
                       {"actualRecordedFrames", actualRecordedFrames},
                       {"duration", duration},
                       {"timestamp", timestamp},
                       {"pixelRatio", pixelRatio},
                       {"devicePixelRatio", devicePixelRatio},
                       {"tracks", tracks}};
}

QByteArray TavRecordMeta::toBytes() const {
    return QJsonDocument(toJson()).toJson();
}

bool TavRecordMeta::fromBytes(const QByteArray& bytes, TavRecordMeta& meta) {
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (!document.isObject())
        return false;
    const QJsonObject object = document.object();
    meta = TavRecordMeta();
    const QJsonObject area = object.value("recordArea").toObject();
    meta.recordArea = QRect(area.value("x").toInt(), area.value("y").toInt(), area.value("width").toInt(),
                            area.value("height").toInt());
    const QJsonValue fps = object.value("fps");
    meta.fps = fps.isDouble() ? fps.toInt() : 25;
    meta.totalFrames = object.value("totalFrames").toInt();
    meta.actualRecordedFrames = object.value("actualRecordedFrames").toInt();
    meta.timestamp = object.value("timestamp").toString();
    const auto ratio = [&](const char* key) {
        const QJsonValue value = object.value(key);
        return value.isDouble() ? value.toDouble() : 1.0;
    };
    meta.pixelRatio = ratio("pixelRatio");
    meta.devicePixelRatio = ratio("devicePixelRatio");
    for (const char* key : {"duration", "recordingDuration"}) {
        if (object.contains(key)) {
            meta.duration = object.value(key).toVariant().toLongLong();
            meta.hasDuration = true;
            break;
        }
    }
    const QJsonObject tracks = object.value("tracks").toObject();
    meta.screenTrack = boolOr(tracks, "screenTrack", true);
    meta.mouseTrack = boolOr(tracks, "mouseTrack", true);
    meta.keyboardTrack = boolOr(tracks, "keyboardTrack", false);
    meta.systemAudio = boolOr(tracks, "systemAudio", false);
    meta.microphoneAudio = boolOr(tracks, "microphoneAudio", false);
    return true;
}
