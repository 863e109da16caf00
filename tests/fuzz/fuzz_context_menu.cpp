// The Explorer command's settings: any text searched for each setting, and what the search finds
// used as the command uses it: the suffix list and its match, the script string, the command
// line and the child's environment.
#include "contextmenu/ContextMenuSuffixes.h"
#include "contextmenu/ContextMenuText.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

/// A byte stands for the character of that code; 0xFF and the two bytes after it for one UTF-16
/// unit, as Windows holds the text, so that the search meets any unit while JSON stays easy to reach.
std::wstring unitsOf(const uint8_t* data, size_t size) {
    std::wstring text;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0xFF && i + 2 < size) {
            text += wchar_t(data[i + 1] | (data[i + 2] << 8));
            i += 2;
        } else {
            text += wchar_t(data[i]);
        }
    }
    return text;
}

void check(bool condition, const char* what) {
    if (condition)
        return;
    std::fprintf(stderr, "check failed: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace TavroContextMenu;
    const std::wstring text = unitsOf(data, size);
    const std::wstring exe = findJsonStringValue(text, L"ExePath");
    const std::wstring extraPath = findJsonStringValue(text, L"ExtraPath");
    const std::vector<std::wstring> suffixes = parseSuffixList(findJsonStringValue(text, L"Suffixes"));
    for (const std::wstring& suffix : suffixes) {
        check(!suffix.empty() && suffix.front() == L'.', "a suffix begins with a dot");
        if (suffix.find(L'.', 1) == std::wstring::npos)
            check(pathMatchesSuffixes(L"C:\\file" + suffix, suffixes), "a file with a listed suffix matches");
    }
    pathMatchesSuffixes(text, suffixes);

    const std::wstring escaped = escapeScriptString(text);
    for (const wchar_t unit : escaped)
        check(unit >= 0x20 && unit <= 0x7E, "a script string is printable ASCII");
    pinCommandLine(exe, {text, extraPath});

    // The text as an environment block: its line breaks end the entries.
    std::wstring block = text;
    for (wchar_t& unit : block) {
        if (unit == L'\n')
            unit = L'\0';
    }
    block += L'\0';
    block += L'\0';
    const std::wstring environment = childEnvironment(block.c_str(), workingDirectoryOf(exe), extraPath);
    check(environment.size() >= 2 && environment[environment.size() - 1] == L'\0' &&
              environment[environment.size() - 2] == L'\0',
          "the environment block ends with two nulls");
    return 0;
}
