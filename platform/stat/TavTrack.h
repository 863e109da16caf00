#pragma once

#include "platform/stat/TavStatExport.h"

#include <QJsonObject>
#include <QString>

#include <functional>

/// The usage-event seam: libraries hand their events here, and the host decides where they go.
/// Nothing is sent anywhere by this library; without a receiver an event is dropped.
/// GUI thread only: the receiver is called synchronously, on the caller's thread.
class TAVSTAT_EXPORT TavTrack {
public:
    using Receiver = std::function<void(const QString& name, const QJsonObject& data)>;

    static TavTrack* instance();

    /// Hands one event to the receiver, if one is set.
    void trackEvent(const QString& name, const QJsonObject& data = QJsonObject());

    /// Sets the function that receives every event from now on; an empty one drops them again.
    void setReceiver(Receiver receiver);

private:
    TavTrack() = default;
    Receiver mReceiver;
};
