// The plain functions of the Explorer command: the script-string escaping, the command line, the
// settings search, the suffix match and the child's environment block.
#include "contextmenu/ContextMenuSettings.h"
#include "contextmenu/ContextMenuSuffixes.h"
#include "contextmenu/HostLaunch.h"
#include "tests/support/windows/TavWinTest.h"

#include <winioctl.h>

using namespace TavroContextMenu;
using TavWinTest::Row;

namespace {

// The process ID in the name keeps two runs at the same time out of each other's folder.
// GetTempPathW ends its path with a backslash, so the name is appended without one. The caller
// removes the folder.
std::wstring scratchFolder() {
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    std::wstring folder = std::wstring(temp) + L"tavro-settings-" + std::to_wstring(GetCurrentProcessId());
    TavWinTest::makeFolders(folder);
    return folder;
}

/// The UTF-8 bytes of text.
std::string bytes(const std::wstring& text) {
    return TavWinTest::utf8(text);
}

} // namespace

TAV_TEST(escapesPathsForTheScript) {
    struct Case {
        const char* name;
        std::wstring path;
        std::wstring expected;
    };
    // The emoji row shows the split into units: U+1F600 less 0x10000 is 0xF600, whose upper ten
    // bits give 0xD800 + 0x3D = D83D and whose lower ten give 0xDC00 + 0x200 = DE00.
    const Case cases[] = {
        {"backslashes become slashes", L"C:\\a\\b.png", L"C:/a/b.png"},
        {"apostrophe", L"C:\\it's.png", L"C:/it\\'s.png"},
        {"double quote", L"a\"b", L"a\\\"b"},
        {"Chinese", L"D:\\\u8D44\u6599\\\u56FE.png", L"D:/\\u8D44\\u6599/\\u56FE.png"},
        {"emoji as two surrogate halves", L"C:\\\U0001F600.png", L"C:/\\uD83D\\uDE00.png"},
        {"spaces, commas and brackets stay", L"C:\\a b,[c](d){e}.png", L"C:/a b,[c](d){e}.png"},
        {"controls and DEL", std::wstring(L"a\tb\x7F", 4) + L'\x1F', L"a\\u0009b\\u007F\\u001F"},
        {"Latin-1 letter", L"caf\u00E9", L"caf\\u00E9"},
        {"empty", L"", L""},
    };
    for (const Case& row : cases) {
        Row r(row.name);
        TAV_COMPARE(escapeScriptString(row.path), row.expected);
    }
}

// Two kinds of quotes nest here: each path is a single-quoted script string within one
// double-quoted argument. A raw apostrophe would end the path and a raw double quote the argument,
// so the paths have to go through the same escaping as above. The program path stands outside the
// script and is only quoted.
TAV_TEST(buildsThePinCommandLine) {
    struct Case {
        const char* name;
        std::wstring exe;
        std::vector<std::wstring> paths;
        std::wstring expected;
    };
    const Case cases[] = {
        {"two files",
         L"C:\\App\\Tavro.exe",
         {L"C:\\a.png", L"D:\\b.jpg"},
         L"\"C:\\App\\Tavro.exe\" -r \"tavro.pinFromFiles(['C:/a.png','D:/b.jpg'], 'ContextMenu')\""},
        {"one file with an apostrophe",
         L"C:/Program Files/Tavro/Tavro.exe",
         {L"C:\\it's.png"},
         L"\"C:/Program Files/Tavro/Tavro.exe\" -r \"tavro.pinFromFiles(['C:/it\\'s.png'], 'ContextMenu')\""},
        {"program path is not escaped",
         L"C:\\\u7A0B\u5E8F\\Tavro.exe",
         {L"C:\\x"},
         L"\"C:\\\u7A0B\u5E8F\\Tavro.exe\" -r \"tavro.pinFromFiles(['C:/x'], 'ContextMenu')\""},
    };
    for (const Case& row : cases) {
        Row r(row.name);
        TAV_COMPARE(pinCommandLine(row.exe, row.paths), row.expected);
    }
}

TAV_TEST(findsTheWorkingDirectory) {
    struct Case {
        const char* name;
        std::wstring exe;
        std::wstring expected;
    };
    // The cut is at the last separator of either kind, which is dropped: C:\App/bin\Tavro.exe
    // gives C:\App/bin. A name without a separator comes back whole, not empty.
    const Case cases[] = {
        {"backslashes", L"C:\\App\\Tavro.exe", L"C:\\App"},
        {"slashes", L"C:/Program Files/Tavro/Tavro.exe", L"C:/Program Files/Tavro"},
        {"mixed, the last one counts", L"C:\\App/bin\\Tavro.exe", L"C:\\App/bin"},
        {"no separator", L"Tavro.exe", L"Tavro.exe"},
    };
    for (const Case& row : cases) {
        Row r(row.name);
        TAV_COMPARE(workingDirectoryOf(row.exe), row.expected);
    }
}

// The search is for the key in its quotes, then a colon, then the text between the next two
// quotes. It does not parse JSON, and an empty result stands alike for a missing key, a malformed
// value and an empty one.
TAV_TEST(findsStringValuesByTextSearch) {
    struct Case {
        const char* name;
        std::wstring text;
        std::wstring key;
        std::wstring expected;
    };
    // In the unquoted row the next quote after "Enabled": opens the following key, so the result
    // is MenuTitle and not false. In the escaped-quote row the value stops at the first quote
    // character, which leaves say and the backslash before it.
    const Case cases[] = {
        {"plain", L"{\"MenuTitle\": \"Pin it\"}", L"MenuTitle", L"Pin it"},
        {"indented, among others", L"{\n    \"Enabled\": \"1\",\n    \"MenuTitle\": \"X\"\n}", L"MenuTitle",
         L"X"},
        {"missing key", L"{\"MenuTitle\": \"X\"}", L"IconPath", L""},
        {"no colon", L"{\"MenuTitle\" \"X\"}", L"MenuTitle", L""},
        {"unterminated value", L"{\"MenuTitle\": \"X", L"MenuTitle", L""},
        {"no opening quote", L"{\"MenuTitle\": 1}", L"MenuTitle", L""},
        {"unquoted value reads the next string", L"{\"Enabled\": false, \"MenuTitle\": \"X\"}", L"Enabled",
         L"MenuTitle"},
        {"no unescaping", L"{\"ExePath\": \"C:\\\\App\\\\Tavro.exe\"}", L"ExePath",
         L"C:\\\\App\\\\Tavro.exe"},
        {"an escaped quote ends the value", L"{\"MenuTitle\": \"say \\\"hi\\\"\"}", L"MenuTitle", L"say \\"},
        {"key without its quotes is not found", L"{MenuTitle: \"X\"}", L"MenuTitle", L""},
        {"a longer key holding it is not it", L"{\"MyMenuTitle\": \"X\"}", L"MenuTitle", L""},
        {"empty value", L"{\"MenuTitle\": \"\"}", L"MenuTitle", L""},
        {"non-ASCII", L"{\"MenuTitle\": \"\u56FA\u5B9A \U0001F4CC\"}", L"MenuTitle",
         L"\u56FA\u5B9A \U0001F4CC"},
    };
    for (const Case& row : cases) {
        Row r(row.name);
        TAV_COMPARE(findJsonStringValue(row.text, row.key), row.expected);
    }
}

TAV_TEST(readsSettingsFiles) {
    const std::wstring folder = scratchFolder();
    const std::wstring file = folder + L"\\settings.json";
    // Plain ASCII, 25 bytes long. The size rows below pad it by kMaxSettingsFileBytes less its
    // size, so that the file lands exactly on the limit or one byte past it.
    const std::string title = "{\"MenuTitle\": \"Pin here\"}";
    struct Case {
        const char* name;
        std::string content;
        std::wstring expected;
    };
    // The limit itself is still read; one byte more gives an empty string, even though the title
    // stands at the very start. The binary row passes its length of 15, because a string built
    // from the bare literal would end at the leading zero byte. Its key lacks the closing quote
    // and so is not found.
    const Case cases[] = {
        {"plain", title, L"Pin here"},
        {"byte-order mark", "\xEF\xBB\xBF" + title, L"Pin here"},
        {"UTF-8 text", bytes(L"{\"MenuTitle\": \"\u56FA\u5B9A \U0001F4CC\"}"), L"\u56FA\u5B9A \U0001F4CC"},
        {"empty file", "", L""},
        {"malformed", "{\"MenuTitle\": \"Pin", L""},
        {"binary", std::string("\x00\xFF\xFE\x01\"MenuTitle\x00", 15), L""},
        {"invalid UTF-8 elsewhere", "\xC3\x28\xFF {\"MenuTitle\": \"Pin here\"}", L"Pin here"},
        {"largest size read", title + std::string(kMaxSettingsFileBytes - title.size(), ' '), L"Pin here"},
        {"one byte too large", title + std::string(kMaxSettingsFileBytes - title.size() + 1, ' '), L""},
        {"huge", title + std::string(8 * kMaxSettingsFileBytes, 'x'), L""},
    };
    for (const Case& row : cases) {
        Row r(row.name);
        // Every row writes the same file anew before it reads, so no row depends on the content of
        // the one before.
        TAV_VERIFY(TavWinTest::writeFile(file, row.content));
        TAV_COMPARE(readSettingFromFile(file, L"MenuTitle"), row.expected);
    }
    {
        Row r("missing file");
        DeleteFileW(file.c_str());
        TAV_COMPARE(readSettingFromFile(file, L"MenuTitle"), std::wstring());
    }
    {
        Row r("a folder in its place");
        // The folder can take this name only because the block before deleted the file, and it
        // must be removed again before the sparse file is created under the same name.
        TAV_VERIFY(CreateDirectoryW(file.c_str(), nullptr));
        TAV_COMPARE(readSettingFromFile(file, L"MenuTitle"), std::wstring());
        RemoveDirectoryW(file.c_str());
    }
    {
        // The low 32 bits of its size are those of a small file.
        Row r("4 GiB and a few bytes");
        HANDLE sparse = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        TAV_VERIFY(sparse != INVALID_HANDLE_VALUE);
        DWORD written = 0;
        WriteFile(sparse, title.data(), DWORD(title.size()), &written, nullptr);
        DWORD ignored = 0;
        // This has to come before the file is extended: on NTFS the range never written then takes
        // up no disk space.
        DeviceIoControl(sparse, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &ignored, nullptr);
        LARGE_INTEGER size;
        // 2^32 + 25 bytes: cut to 32 bits the size would read as 25, pass the limit and yield the
        // title. The cast comes before the shift, since shifting a 32-bit 1 by 32 is undefined.
        size.QuadPart = (LONGLONG(1) << 32) + LONGLONG(title.size());
        // SetEndOfFile puts the end of the file at the file pointer, so the pointer moves there
        // first.
        TAV_VERIFY(SetFilePointerEx(sparse, size, nullptr, FILE_BEGIN));
        TAV_VERIFY(SetEndOfFile(sparse));
        // The handle was opened without sharing. Were it still open, the read would fail for that
        // reason and the empty result would say nothing about the size.
        CloseHandle(sparse);
        TAV_COMPARE(readSettingFromFile(file, L"MenuTitle"), std::wstring());
        DeleteFileW(file.c_str());
    }
    // RemoveDirectoryW removes only an empty folder, so each block above has to clear away what it
    // put there.
    RemoveDirectoryW(folder.c_str());
}

TAV_TEST(parsesSuffixLists) {
    struct Case {
        const char* name;
        std::wstring setting;
        std::vector<std::wstring> expected;
    };
    // "png;.JPG;" splits at the semicolons into png, .JPG and an empty piece. The first gains a
    // dot, the second is lower-cased, and the empty one is dropped.
    const Case cases[] = {
        {"dots added, lower-cased, empty pieces skipped", L"png;.JPG;", {L".png", L".jpg"}},
        {"only separators", L";;;", {}},
        {"empty", L"", {}},
        {"one", L"txt", {L".txt"}},
        {"compound suffix is kept whole", L"tar.gz;;GIF", {L".tar.gz", L".gif"}},
    };
    for (const Case& row : cases) {
        Row r(row.name);
        const std::vector<std::wstring> got = parseSuffixList(row.setting);
        TAV_COMPARE(got.size(), row.expected.size());
        // The loop stops at the shorter of the two lists, so a wrong count is not followed by a
        // read past the end.
        for (size_t i = 0; i < got.size() && i < row.expected.size(); ++i)
            TAV_COMPARE(got[i], row.expected[i]);
    }
}

TAV_TEST(matchesTheLastSuffixOfThePath) {
    const std::vector<std::wstring> images = parseSuffixList(L"png;.JPG;");
    struct Case {
        const char* name;
        std::wstring path;
        bool expected;
    };
    // The list holds .png and .jpg. photo.JPG matches whatever its case, while a.pngx does not,
    // since the whole suffix is compared and not its beginning.
    const Case cases[] = {
        {"upper-case file suffix", L"C:\\photos\\photo.JPG", true},
        {"lower-case", L"C:\\a.png", true},
        {"last suffix only", L"C:\\archive.tar.gz", false},
        {"no dot", L"C:\\photos\\README", false},
        {"dot in a folder name only", L"C:\\v1.png\\README", false},
        {"suffix must match whole", L"C:\\a.pngx", false},
        {"trailing dot", L"C:\\a.", false},
    };
    for (const Case& row : cases) {
        Row r(row.name);
        TAV_COMPARE(pathMatchesSuffixes(row.path, images), row.expected);
    }
    Row r("compound suffix never matches");
    // Only the part from the last dot is looked up: the path gives .gz, while the list holds
    // .tar.gz, so the two never meet.
    TAV_COMPARE(pathMatchesSuffixes(L"C:\\archive.tar.gz", parseSuffixList(L"tar.gz")), false);
}

TAV_TEST(putsTheProgramFolderFirstInPath) {
    using namespace std::string_literals;
    struct Case {
        const char* name;
        std::wstring block;
        std::wstring folder;
        std::wstring extra;
        std::wstring expected;
    };
    // An environment block is a run of NAME=VALUE entries, each ended by a null, with one more
    // null at the end. The s suffix keeps those inner nulls, where a string made from a plain
    // literal would stop at the first. PATHEXT shows that the name must match up to the equals
    // sign, and an empty old value leaves a trailing semicolon.
    const Case cases[] = {
        {"folder and extra before the old value", L"A=1\0PATH=C:\\Windows;C:\\Bin\0Z=2\0\0"s, L"C:\\App",
         L"C:\\Tools", L"A=1\0PATH=C:\\App;C:\\Tools;C:\\Windows;C:\\Bin\0Z=2\0\0"s},
        {"no extra", L"PATH=C:\\Windows\0\0"s, L"C:\\App", L"", L"PATH=C:\\App;C:\\Windows\0\0"s},
        {"any letter case, and the name is rewritten", L"Path=C:\\Windows\0\0"s, L"C:\\App", L"",
         L"PATH=C:\\App;C:\\Windows\0\0"s},
        {"empty old value", L"PATH=\0\0"s, L"C:\\App", L"C:\\Tools", L"PATH=C:\\App;C:\\Tools;\0\0"s},
        {"no PATH entry adds none", L"A=1\0PATHEXT=.EXE\0\0"s, L"C:\\App", L"C:\\Tools",
         L"A=1\0PATHEXT=.EXE\0\0"s},
        {"drive entries and short entries are copied", L"=C:=C:\\\0PAT\0\0"s, L"C:\\App", L"",
         L"=C:=C:\\\0PAT\0\0"s},
        {"empty block", L"\0\0"s, L"C:\\App", L"", L"\0\0"s},
    };
    for (const Case& row : cases) {
        Row r(row.name);
        // Only a pointer goes in, so the function has to find the end of the block by its closing
        // nulls. The comparison covers the closing nulls of the result too.
        TAV_COMPARE(childEnvironment(row.block.c_str(), row.folder, row.extra), row.expected);
    }
}
