/*
 * Gathers the system version, host name and device id into one JSON object, read anew on each
 * call; a version part that Qt does not know goes out as -1.
 */
#include "auth/session/OsInfo.h"

#include "platform/utils/TavDeviceInfo.h"

#include <QOperatingSystemVersion>
#include <QSysInfo>

namespace TavAuth {

QJsonObject buildOsInfo() {
    const QOperatingSystemVersion os = QOperatingSystemVersion::current();
    return QJsonObject{
        {QStringLiteral("os_type"), QStringLiteral("windows")},
        {QStringLiteral("os_ver_major"), os.majorVersion()},
        {QStringLiteral("os_ver_minor"), os.minorVersion()},
        {QStringLiteral("os_ver_patch"), os.microVersion()},
        {QStringLiteral("host_name"), QSysInfo::machineHostName()},
        {QStringLiteral("id"), TavDeviceInfo::instance()->devID()},
    };
}

} // namespace TavAuth
