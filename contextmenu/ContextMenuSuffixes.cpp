/*
 * Turns the suffix setting into a list and tests paths against it; both sides go through
 * lowerCase, so the comparison itself can be a plain equality.
 */
#include "contextmenu/ContextMenuSuffixes.h"

#include <cwctype>

namespace TavroContextMenu {

namespace {

std::wstring lowerCase(std::wstring text) {
    for (wchar_t& unit : text)
        unit = wchar_t(std::towlower(unit));
    return text;
}

} // namespace

std::vector<std::wstring> parseSuffixList(const std::wstring& setting) {
    std::vector<std::wstring> suffixes;
    size_t start = 0;
    // The '<=' allows a last round at the very end of the text: "png;" gives "png", then an empty
    // piece at 4 that is skipped, and start becomes 5, which ends the loop.
    while (start <= setting.size()) {
        size_t end = setting.find(L';', start);
        if (end == std::wstring::npos)
            end = setting.size();
        std::wstring piece = setting.substr(start, end - start);
        if (!piece.empty()) {
            if (piece.front() != L'.')
                piece.insert(piece.begin(), L'.');
            suffixes.push_back(lowerCase(piece));
        }
        start = end + 1;
    }
    return suffixes;
}

bool pathMatchesSuffixes(const std::wstring& path, const std::vector<std::wstring>& suffixes) {
    // The dot may belong to a folder: "C:\v1.2\notes" yields ".2\notes", which the suffix ".2"
    // does not equal.
    const size_t dot = path.rfind(L'.');
    if (dot == std::wstring::npos)
        return false;
    const std::wstring suffix = lowerCase(path.substr(dot));
    for (const std::wstring& wanted : suffixes) {
        if (suffix == wanted)
            return true;
    }
    return false;
}

} // namespace TavroContextMenu
