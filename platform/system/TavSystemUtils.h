#pragma once

#include "platform/system/TavSystemUtilsExport.h"

class QWidget;

/// The kinds of window that SetWindowTopmost knows.
enum TavWindowType {
    TavWindowNormal = 0,
    TavWindowPanel = 1,
    TavWindowDialog = 2,
    /// Message boxes and notifications: above every other window.
    TavWindowNotification = 3,
};

/// Keeps a window above other windows, or lets it go back among them. A window that was
/// visible stays visible. GUI thread only.
TAVSYSTEMUTILS_EXPORT void SetWindowTopmost(QWidget* window, bool topmost, int windowType);

/// How a request for the notification sound went.
enum class TavSoundResult {
    /// The sound is playing, or has been handed to the sound server.
    Started,
    /// The system's folder of sounds could not be found.
    NoSoundFolder,
    /// The sound could not be played: no sound server, no such sound, or no device.
    Failed,
};

/// Plays the desktop's message sound. Never waits for the sound or the sound server.
TAVSYSTEMUTILS_EXPORT TavSoundResult TavPlayNotificationSound();
