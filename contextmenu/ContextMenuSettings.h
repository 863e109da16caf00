#pragma once

#include "contextmenu/ContextMenuText.h"

#include <string>

namespace TavroContextMenu {

/// The host writes settings files of a few hundred bytes. A larger one is not ours, and reading it on
/// every right click would stall Explorer, so it counts as missing.
constexpr unsigned long kMaxSettingsFileBytes = 1024 * 1024;

/// Reads the UTF-8 file at path and searches it for key. Empty on any failure: a missing, empty,
/// unreadable or oversized file, or text that holds no such value.
std::wstring readSettingFromFile(const std::wstring& path, const std::wstring& key);

/// The settings file: the local application-data folder + "\Tavro\RightMenu\settings.json".
/// Empty when the folder cannot be found.
std::wstring settingsFilePath();

/// One setting from the settings file, read anew on each call; empty on any failure.
std::wstring readSetting(const std::wstring& key);

} // namespace TavroContextMenu
