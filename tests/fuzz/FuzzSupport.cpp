/*
 * Installs an empty Qt message handler once per process, however often silenceQtLog is called.
 */
#include "tests/fuzz/FuzzSupport.h"

#include <QtGlobal>

namespace TavFuzz {

void silenceQtLog() {
    static const bool silenced = [] {
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
        return true;
    }();
    (void)silenced;
}

} // namespace TavFuzz
