#pragma once

#include "platform/utils/TavUtilsExport.h"

#include <QByteArray>

/// The operating system's own id of this machine; empty when it has none.
TAVUTILS_EXPORT QByteArray tavMachineId();
