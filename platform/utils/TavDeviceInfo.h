#pragma once

#include "platform/utils/TavUtilsExport.h"

#include <QString>

/// What the account service is told about this device.
class TAVUTILS_EXPORT TavDeviceInfo {
public:
    static TavDeviceInfo* instance();

    /// A stable id of this device for this program: 32 lower-case hexadecimal digits, derived
    /// from the system's machine id so that it names no hardware, or made once and kept in the
    /// local settings store where the system has none.
    QString devID() const;

private:
    TavDeviceInfo() = default;
};
