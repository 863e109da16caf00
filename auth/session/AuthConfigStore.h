#pragma once

#include "auth/session/AuthConfig.h"

namespace TavAuth::detail {

/// The copies that init() keeps: one configuration for each region, and the host's callbacks.
AuthConfig& storedConfig(RegionType region);
AuthCallback& storedCallback();

} // namespace TavAuth::detail
