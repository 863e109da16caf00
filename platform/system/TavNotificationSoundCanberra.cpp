#include "platform/system/TavSystemUtils.h"

#include <QDir>
#include <QMutex>
#include <QMutexLocker>
#include <QStandardPaths>

#include <canberra.h>

namespace {

// The theme's message sound, as the freedesktop sound theme names it.
const char* const kEventId = "message-new-instant";

bool haveSoundTheme() {
    QStringList folders = QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
    folders << QStringLiteral("/usr/share") << QStringLiteral("/usr/local/share");
    for (const QString& folder : qAsConst(folders)) {
        if (QDir(folder + QStringLiteral("/sounds/freedesktop")).exists())
            return true;
    }
    return false;
}

} // namespace

TavSoundResult TavPlayNotificationSound() {
    static QMutex mutex;
    // The context lives as long as the process: destroying it at exit unloads its sound driver
    // while the driver's own thread may still run.
    static ca_context* context = nullptr;
    QMutexLocker lock(&mutex);

    if (!haveSoundTheme())
        return TavSoundResult::NoSoundFolder;
    if (!context) {
        ca_context* created = nullptr;
        if (ca_context_create(&created) != CA_SUCCESS)
            return TavSoundResult::Failed;
        context = created;
        ca_context_change_props(created, CA_PROP_APPLICATION_NAME, "Tavro", nullptr);
    }
    // ca_context_play hands the sound to the server and returns; it does not wait for the end.
    const int result = ca_context_play(context, 0, CA_PROP_EVENT_ID, kEventId, CA_PROP_EVENT_DESCRIPTION,
                                       "Notification", nullptr);
    if (result != CA_SUCCESS) {
        // A context whose connection failed is made anew next time, when a server may be there.
        ca_context_destroy(context);
        context = nullptr;
        return TavSoundResult::Failed;
    }
    return TavSoundResult::Started;
}
