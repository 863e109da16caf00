#pragma once

#include "auth/TavAuthExport.h"

#include <QJsonObject>
#include <QString>

namespace TavAuth {

/// The signed-in user's profile as the service describes it; an empty user id means no user.
class TAVAUTH_EXPORT UserInfo {
public:
    const QString& avatar() const { return mAvatar; }
    const QString& nickname() const { return mNickname; }
    const QString& phone() const { return mPhone; }
    const QString& email() const { return mEmail; }
    const QString& wechat() const { return mWechat; }
    const QString& userId() const { return mUserId; }
    const QString& configHash() const { return mConfigHash; }

    bool isValid() const { return !mUserId.isEmpty(); }
    void clear();
    /// Replaces the whole profile: a missing key, or a member that is not a string, leaves its field empty.
    void loadFromJson(const QJsonObject& object);

private:
    QString mAvatar;
    QString mNickname;
    QString mPhone;
    QString mEmail;
    QString mWechat;
    QString mUserId;
    QString mConfigHash;
};

} // namespace TavAuth
