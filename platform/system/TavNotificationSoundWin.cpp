#include "platform/system/TavSystemUtils.h"

#include <windows.h>

#include <mmsystem.h>
#include <shlwapi.h>

namespace {

// The system's message sound, under the Windows folder.
const char* const kSoundFile = "Media\\dm\\Windows Notify Messaging.wav";

} // namespace

TavSoundResult TavPlayNotificationSound() {
    char path[MAX_PATH] = {};
    const UINT length = GetWindowsDirectoryA(path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return TavSoundResult::NoSoundFolder;
    if (!PathAppendA(path, kSoundFile))
        return TavSoundResult::Failed;
    // SND_ASYNC: PlaySound starts the sound and returns; it does not wait for the end.
    if (!PlaySoundA(path, nullptr, SND_FILENAME | SND_ASYNC))
        return TavSoundResult::Failed;
    return TavSoundResult::Started;
}
