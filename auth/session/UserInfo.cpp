#include "auth/session/UserInfo.h"

namespace TavAuth {

void UserInfo::clear() {
    *this = UserInfo();
}

void UserInfo::loadFromJson(const QJsonObject& object) {
    clear();
    const struct {
        const char* key;
        QString* field;
    } fields[] = {
        {"avatar", &mAvatar},
        {"nickName", &mNickname},
        {"phone", &mPhone},
        {"email", &mEmail},
        {"wechat", &mWechat},
        {"userId", &mUserId},
        {"config_hash", &mConfigHash},
    };
    for (const auto& field : fields)
        *field.field = object.value(QLatin1String(field.key)).toString();
}

} // namespace TavAuth
