#pragma once

#include "tests/support/TavTestSupport.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

/// Running `tavro-host record` from a test.
namespace HostTest {

/// The host's environment: no session bus, so that Qt's accessibility does not try to start one
/// (which, in a sanitized build, can hang in the forked child).
inline QProcessEnvironment hostEnvironment(const QString& test) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + TavTest::outputFolder(test) + "/no-bus");
    return environment;
}

/// Waits until the host says "recording"; false when it ends first or `timeoutMs` pass.
inline bool waitForRecording(QProcess& host, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
        if (host.canReadLine() && host.readLine().trimmed() == "recording")
            return true;
        if (host.state() == QProcess::NotRunning)
            return false;
        host.waitForReadyRead(50);
    }
    return false;
}

} // namespace HostTest
