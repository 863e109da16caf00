#pragma once

#include "auth/TavAuthExport.h"
#include "platform/utils/TavMetaDataClass.h"

#include <QString>

#include <functional>

namespace TavAuth {

/// Which account kinds and sign-in buttons are offered (bit 0x01 has no meaning).
enum AccountFlag {
    AccountFlagEmail = 0x02,
    AccountFlagPhone = 0x04,
    AccountFlagGoogle = 0x08,
    AccountFlagApple = 0x10,
    AccountFlagWechat = 0x20,
};

/// The account library's configuration of one service region.
class TAVAUTH_EXPORT AuthConfig {
public:
    AuthConfig();

    QString privacyUrl;
    QString termsUrl;
    /// Folder of the login-data file; init() replaces an empty value by ".".
    QString loginDataDir;
    int accountFlags = 0x3e;
    bool requirePhoneBinding = true;
    /// Base name of the login-data file inside loginDataDir.
    QString storageName;
};

/// The host's callbacks.
class TAVAUTH_EXPORT AuthCallback {
public:
    /// Called when the user presses "Login" on the notification that a session has ended; may be empty.
    std::function<void()> onLoginRequested;
};

/// The configuration of the region that TavMetaDataClass names now: mainland for
/// RegionChinaMainland, global for any other. Asked anew on every call.
TAVAUTH_EXPORT AuthConfig& config();
TAVAUTH_EXPORT AuthCallback& callback();

} // namespace TavAuth
