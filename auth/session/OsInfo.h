#pragma once

#include "auth/TavAuthExport.h"

#include <QJsonObject>

namespace TavAuth {

/// The "osinfo" member of sign-in and token requests: this machine as the service knows it. The
/// service reads "os_type" as "windows" on every system.
TAVAUTH_EXPORT QJsonObject buildOsInfo();

} // namespace TavAuth
