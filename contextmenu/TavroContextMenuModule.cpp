#include "contextmenu/TavroContextMenuModule.h"

#include <vector>

namespace TavroContextMenu {

namespace {

LONG volatile moduleObjectCount = 0;
HMODULE moduleHandle = nullptr;

// Windows paths end at 32767 characters; the buffer grows from MAX_PATH up to that.
constexpr DWORD kLongestPath = 32768;

} // namespace

void moduleAddObject() noexcept {
    InterlockedIncrement(&moduleObjectCount);
}

void moduleReleaseObject() noexcept {
    InterlockedDecrement(&moduleObjectCount);
}

bool moduleInUse() noexcept {
    return InterlockedCompareExchange(&moduleObjectCount, 0, 0) != 0;
}

void setModuleHandle(HMODULE module) noexcept {
    moduleHandle = module;
}

std::wstring moduleDirectory() {
    // A library installed under a long path would be cut off at MAX_PATH and point at the wrong folder.
    for (DWORD capacity = MAX_PATH; capacity <= kLongestPath; capacity *= 2) {
        std::vector<wchar_t> buffer(capacity, L'\0');
        const DWORD length = GetModuleFileNameW(moduleHandle, buffer.data(), capacity);
        if (length == 0)
            return {};
        if (length < capacity) {
            std::wstring path(buffer.data(), length);
            const size_t separator = path.rfind(L'\\');
            return separator == std::wstring::npos ? std::wstring() : path.substr(0, separator);
        }
    }
    return {};
}

} // namespace TavroContextMenu
