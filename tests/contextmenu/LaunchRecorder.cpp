// Stands in for the host program in the tests, as "Tavro.exe": writes down the command line, the
// working folder and the PATH that it was started with, as UTF-16 lines, into the file that the
// environment variable TAVRO_TEST_LAUNCH_RECORD names. The file appears whole or not at all.
#include <windows.h>

#include <string>

namespace {

std::wstring variable(const wchar_t* name) {
    const DWORD length = GetEnvironmentVariableW(name, nullptr, 0);
    if (length == 0)
        return {};
    std::wstring value(length, L'\0');
    value.resize(GetEnvironmentVariableW(name, value.data(), length));
    return value;
}

std::wstring currentDirectory() {
    const DWORD length = GetCurrentDirectoryW(0, nullptr);
    std::wstring folder(length, L'\0');
    folder.resize(GetCurrentDirectoryW(length, folder.data()));
    return folder;
}

} // namespace

int main() {
    const std::wstring record = variable(L"TAVRO_TEST_LAUNCH_RECORD");
    if (record.empty())
        return 1;
    const std::wstring text =
        std::wstring(GetCommandLineW()) + L'\n' + currentDirectory() + L'\n' + variable(L"PATH");
    const std::wstring partial = record + L".partial";
    HANDLE file = CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 2;
    DWORD written = 0;
    const BOOL ok = WriteFile(file, text.data(), DWORD(text.size() * sizeof(wchar_t)), &written, nullptr);
    CloseHandle(file);
    if (!ok || !MoveFileExW(partial.c_str(), record.c_str(), MOVEFILE_REPLACE_EXISTING))
        return 3;
    return 0;
}
