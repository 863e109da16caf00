/*
 * Builds the default settings and keeps one copy per region, plus the host's callbacks, in
 * function-local statics that are made on first use.
 */
#include "auth/session/AuthConfig.h"

#include "auth/session/AuthConfigStore.h"

namespace TavAuth {

AuthConfig::AuthConfig()
    : privacyUrl(QStringLiteral("https://www.example.com/docs/policy/privacy_zh_CN.html"))
    , termsUrl(QStringLiteral("https://www.example.com/docs/policy/tos_zh_CN.html"))
    , storageName(QStringLiteral("LoginData")) {}

namespace detail {

AuthConfig& storedConfig(RegionType region) {
    static AuthConfig mainland;
    static AuthConfig global;
    return region == RegionChinaMainland ? mainland : global;
}

AuthCallback& storedCallback() {
    static AuthCallback stored;
    return stored;
}

} // namespace detail

// The reference stays tied to the region found by this call; one kept across a region change still
// names the old copy.
AuthConfig& config() {
    return detail::storedConfig(TavMetaDataClass::instance()->region());
}

AuthCallback& callback() {
    return detail::storedCallback();
}

} // namespace TavAuth
