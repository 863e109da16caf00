#pragma once

#include "auth/TavAuthExport.h"
#include "auth/session/AuthConfig.h"

namespace TavAuth {

/// Configures the account library once at start-up, before anything else of it is used: keeps
/// copies of the callbacks and of the two regions' configurations, and registers every endpoint
/// of the account service and the token-fetcher factory with TavNetwork. A second call replaces
/// the copies; the endpoints keep their first registration.
TAVAUTH_EXPORT void init(const AuthCallback& callback, const AuthConfig& mainlandConfig,
                         const AuthConfig& globalConfig);

} // namespace TavAuth
