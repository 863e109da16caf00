/*
 * Looks up one setting by building the file's path, loading the whole file, turning its UTF-8 into
 * UTF-16 and searching that text, with each failure on the way ending in an empty string.
 */
#include "contextmenu/ContextMenuSettings.h"

#include "contextmenu/ScopedHandle.h"

#include <shlobj.h>

#include <vector>

namespace TavroContextMenu {

std::wstring readSettingFromFile(const std::wstring& path, const std::wstring& key) {
    // Sharing allows other readers only: while some process has the file open for writing, this
    // open fails and the setting reads as empty.
    ScopedHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid())
        return {};
    DWORD sizeHigh = 0;
    const DWORD size = GetFileSize(file.get(), &sizeHigh);
    // The high part counts too: a file of 4 GiB and a few bytes has a small low part.
    if (size == 0 || size == INVALID_FILE_SIZE || sizeHigh != 0 || size > kMaxSettingsFileBytes)
        return {};

    std::vector<char> bytes(size_t(size) + 1, 0);
    DWORD bytesRead = 0;
    if (!ReadFile(file.get(), bytes.data(), size, &bytesRead, nullptr) || bytesRead == 0)
        return {};
    // While the handle is open no one can open the file for writing, so it is closed before the
    // conversion.
    file.reset();

    // The first call only measures. With an explicit byte count the length includes no closing
    // null, so text holds just the file's characters.
    const int wideLength = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), int(bytesRead), nullptr, 0);
    if (wideLength <= 0)
        return {};
    std::wstring text(size_t(wideLength), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, bytes.data(), int(bytesRead), text.data(), wideLength);
    return findJsonStringValue(text, key);
}

std::wstring settingsFilePath() {
    wchar_t folder[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder)))
        return {};
    return std::wstring(folder) + L"\\Tavro\\RightMenu\\settings.json";
}

std::wstring readSetting(const std::wstring& key) {
    const std::wstring path = settingsFilePath();
    if (path.empty())
        return {};
    return readSettingFromFile(path, key);
}

} // namespace TavroContextMenu
