/*
 * Builds and picks apart the strings that pass between the settings file, the host's command line
 * and the child's environment. pinCommandLine runs each path through escapeScriptString before
 * putting it in single quotes, and childEnvironment relies on isPathEntry to find the entry it
 * extends. The functions work on their arguments alone and share no changing state.
 */
#include "contextmenu/ContextMenuText.h"

#include <cwchar>
#include <cwctype>

namespace TavroContextMenu {

namespace {

constexpr wchar_t kPathPrefix[] = L"PATH=";
constexpr size_t kPathPrefixLength = 5;

// The '=' is part of the match, so "Path=C:\Bin" passes while "PATHEXT=.EXE" fails at its fifth
// character.
bool isPathEntry(const wchar_t* entry, size_t length) {
    if (length < kPathPrefixLength)
        return false;
    for (size_t i = 0; i < kPathPrefixLength; ++i) {
        if (std::towupper(wint_t(entry[i])) != wint_t(kPathPrefix[i]))
            return false;
    }
    return true;
}

} // namespace

std::wstring findJsonStringValue(const std::wstring& text, const std::wstring& key) {
    // The quotes keep the key "Path" from matching inside "ExePath".
    const std::wstring quotedKey = L"\"" + key + L"\"";
    const size_t keyAt = text.find(quotedKey);
    if (keyAt == std::wstring::npos)
        return {};
    const size_t colon = text.find(L':', keyAt + quotedKey.size());
    if (colon == std::wstring::npos)
        return {};
    const size_t open = text.find(L'"', colon + 1);
    if (open == std::wstring::npos)
        return {};
    const size_t close = text.find(L'"', open + 1);
    if (close == std::wstring::npos)
        return {};
    // For an empty value close directly follows open, so the length is 0 and the result is the
    // same as for a missing key.
    return text.substr(open + 1, close - open - 1);
}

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
    // Each step passes one entry and its null; the empty entry that closes the block ends the
    // loop, and a null block skips it altogether.
    for (const wchar_t* entry = block; entry && *entry; entry += std::wcslen(entry) + 1) {
        const size_t length = std::wcslen(entry);
        if (isPathEntry(entry, length)) {
            result += kPathPrefix;
            // The program's folder goes first, so it is searched before the inherited ones:
            // "Path=C:\Bin" with "D:\T" and "E:\X" becomes "PATH=D:\T;E:\X;C:\Bin".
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

} // namespace TavroContextMenu
