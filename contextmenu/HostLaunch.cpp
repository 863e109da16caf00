#include "contextmenu/HostLaunch.h"

#include "contextmenu/ContextMenuSettings.h"
#include "contextmenu/ScopedHandle.h"

#include <shlwapi.h>

namespace TavroContextMenu {

namespace {

// The child runs without a console window, in a process group of its own, and receives the
// environment block as UTF-16.
constexpr DWORD kCreationFlags = CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT | CREATE_NEW_PROCESS_GROUP;

} // namespace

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
