#pragma once

#include <QByteArray>

/// The operating system's own id of this machine; empty when it has none.
QByteArray tavMachineId();
