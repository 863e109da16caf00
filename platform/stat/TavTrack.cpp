#include "platform/stat/TavTrack.h"

#include <utility>

TavTrack* TavTrack::instance() {
    static TavTrack track;
    return &track;
}

void TavTrack::trackEvent(const QString& name, const QJsonObject& data) {
    // A copy, so that a receiver may replace itself while it runs.
    const Receiver receiver = mReceiver;
    if (receiver)
        receiver(name, data);
}

void TavTrack::setReceiver(Receiver receiver) {
    mReceiver = std::move(receiver);
}
