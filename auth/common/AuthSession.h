#pragma once

// What the sign-in forms read from the account session: the current region's configuration and
// the description of this machine that sign-in requests carry.

#include "auth/session/AuthConfig.h"
#include "auth/session/OsInfo.h"

#include <QJsonObject>
#include <QString>

inline int currentAccountFlags() {
    return TavAuth::config().accountFlags;
}
inline QString currentTermsUrl() {
    return TavAuth::config().termsUrl;
}
inline QString currentPrivacyUrl() {
    return TavAuth::config().privacyUrl;
}
inline QJsonObject currentOsInfo() {
    return TavAuth::buildOsInfo();
}
