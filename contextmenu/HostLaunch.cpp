#include "contextmenu/HostLaunch.h"

#include "contextmenu/ContextMenuSettings.h"
#include "contextmenu/ScopedHandle.h"

#include <shlwapi.h>

#include <cwchar>
#include <cwctype>

namespace TavroContextMenu {

namespace {

// The child runs without a console window, in a process group of its own, and receives the
// environment block as UTF-16.
constexpr DWORD kCreationFlags = CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT | CREATE_NEW_PROCESS_GROUP;

constexpr wchar_t kPathPrefix[] = L"PATH=";
constexpr size_t kPathPrefixLength = 5;

bool isPathEntry(const wchar_t* entry, size_t length) {
    if (length < kPathPrefixLength)
        return false;
    for (size_t i = 0; i < kPathPrefixLength; ++i) {
        if (std::towupper(entry[i]) != kPathPrefix[i])
            return false;
    }
    return true;
}

} // namespace

std::wstring escapeScriptString(const std::wstring& path) {
    std::wstring escaped;
    escaped.reserve(path.size());
    for (const wchar_t unit : path) {
        if (unit == L'\\') {
            escaped += L'/';
        } else if (unit == L'\'' || unit == L'"') {
            escaped += L'\\';
            escaped += unit;
        } else if (unit < 0x20 || unit > 0x7E) {
            wchar_t code[8] = {};
            std::swprintf(code, 8, L"\\u%04X", unsigned(unit));
            escaped += code;
        } else {
            escaped += unit;
        }
    }
    return escaped;
}

std::wstring workingDirectoryOf(const std::wstring& exe) {
    const size_t separator = exe.find_last_of(L"\\/");
    if (separator == std::wstring::npos)
        return exe;
    return exe.substr(0, separator);
}

std::wstring pinCommandLine(const std::wstring& exe, const std::vector<std::wstring>& paths) {
    std::wstring list = L"[";
    for (size_t i = 0; i < paths.size(); ++i) {
        if (i > 0)
            list += L',';
        list += L'\'' + escapeScriptString(paths[i]) + L'\'';
    }
    list += L']';
    return L"\"" + exe + L"\" -r \"tavro.pinFromFiles(" + list + L", 'ContextMenu')\"";
}

std::wstring childEnvironment(const wchar_t* block, const std::wstring& workingDirectory,
                              const std::wstring& extraPath) {
    std::wstring result;
    for (const wchar_t* entry = block; entry && *entry; entry += std::wcslen(entry) + 1) {
        const size_t length = std::wcslen(entry);
        if (isPathEntry(entry, length)) {
            result += kPathPrefix;
            result += workingDirectory + L';';
            if (!extraPath.empty())
                result += extraPath + L';';
            result.append(entry + kPathPrefixLength, length - kPathPrefixLength);
        } else {
            result.append(entry, length);
        }
        result += L'\0';
    }
    // An empty block still needs its two closing nulls.
    if (result.empty())
        result += L'\0';
    result += L'\0';
    return result;
}

void launchHost(const std::vector<std::wstring>& paths, const std::wstring& moduleFolder) {
    std::wstring exe = readSetting(L"ExePath");
    if (exe.empty())
        exe = moduleFolder + L"\\Tavro.exe";
    if (!PathFileExistsW(exe.c_str()))
        return;

    const std::wstring workingDirectory = workingDirectoryOf(exe);
    std::wstring environment;
    {
        const ScopedEnvironmentStrings current;
        if (current.get())
            environment = childEnvironment(current.get(), workingDirectory, readSetting(L"ExtraPath"));
    }
    // CreateProcessW may write into the command line, so it gets a buffer of its own.
    std::wstring commandLine = pinCommandLine(exe, paths);

    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, kCreationFlags,
                        environment.empty() ? nullptr : environment.data(), workingDirectory.c_str(),
                        &startup, &process))
        return;
    ScopedHandle thread(process.hThread);
    ScopedHandle child(process.hProcess);
}

} // namespace TavroContextMenu
