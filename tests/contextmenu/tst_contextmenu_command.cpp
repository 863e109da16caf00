// The Explorer command end to end: a real settings file in the local application-data folder, real
// shell item arrays of real files, and a real program started by Invoke that writes down how it was
// started.
#include "tests/contextmenu/ContextMenuLibrary.h"
#include "tests/support/windows/TavWinTest.h"

#include <knownfolders.h>
#include <shlobj.h>

#include <vector>

using TavContextMenuTest::ContextMenuLibrary;
using TavWinTest::Row;

namespace {

// The library and a copy of the recording host live here; the library finds its defaults beside itself.
const std::wstring kLibraryFolder = L"C:\\tavro-default \u9ED8\u8BA4";
// The host named by "ExePath", written as the host writes it: with slashes.
const std::wstring kHostFolder = L"C:/tavro-host/Program's [x],y \u7A0B\u5E8F \U0001F600";
// Built from kHostFolder, which must therefore stay defined above it. The slashes are kept because
// the expected command line repeats the path exactly as the settings give it.
const std::wstring kHostExe = kHostFolder + L"/Tavro.exe";
const std::wstring kFiles = L"C:\\tavro-test";
const std::wstring kRecord = L"C:\\tavro-launch-record.txt";

// Works on its own copy. It gives paths one spelling, both for creating the host's folder and for
// comparing folders where either separator is acceptable.
std::wstring withBackslashes(std::wstring path) {
    for (wchar_t& unit : path) {
        if (unit == L'/')
            unit = L'\\';
    }
    return path;
}

// Creates the folder on every call, so the callers can write or delete the file without preparing
// anything. The known-folder string belongs to the caller and is freed here; the null check keeps
// a failed lookup from building a string from a null pointer.
std::wstring settingsFile() {
    PWSTR folder = nullptr;
    SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &folder);
    std::wstring path = std::wstring(folder ? folder : L"") + L"\\Tavro\\RightMenu";
    CoTaskMemFree(folder);
    TavWinTest::makeFolders(path);
    return path + L"\\settings.json";
}

void writeSettings(const std::wstring& json) {
    TavWinTest::writeFile(settingsFile(), TavWinTest::utf8(json));
}
// Writes the bytes untouched, for contents that are no valid UTF-8 or JSON, such as a byte-order
// mark, a cut-off object or embedded zeros.
void writeSettingsBytes(const std::string& bytes) {
    TavWinTest::writeFile(settingsFile(), bytes);
}
// A file that is already gone is no error, so a test may call this whatever ran before it.
void removeSettings() {
    DeleteFileW(settingsFile().c_str());
}

/// The usual settings of these tests, with more pairs (",\n  \"Key\": \"value\"") added.
std::wstring hostSettings(const std::wstring& more = L"") {
    // The literal puts C:\Tools into the file with one backslash, and the invoke test expects that
    // same text in PATH: a backslash in a value is taken as it stands, not as a JSON escape. The
    // text in more must begin with a comma, because it follows the last pair directly.
    return L"{\n  \"ExePath\": \"" + kHostExe + L"\",\n  \"ExtraPath\": \"C:\\Tools;D:\\More Tools\"" + more +
           L"\n}";
}

std::wstring file(const std::wstring& name) {
    return kFiles + L"\\" + name;
}

/// A selection of real shell items, as Explorer hands it over.
class Selection {
public:
    // The paths must exist, since each is parsed into a real shell item. One that fails is
    // reported and left out, and the rest still form the array.
    explicit Selection(const std::vector<std::wstring>& paths) {
        std::vector<PIDLIST_ABSOLUTE> lists;
        for (const std::wstring& path : paths) {
            PIDLIST_ABSOLUTE list = nullptr;
            if (SUCCEEDED(SHParseDisplayName(path.c_str(), nullptr, &list, 0, nullptr)))
                lists.push_back(list);
            else
                TavWinTest::fail(__FILE__, __LINE__, "no shell item for " + TavWinTest::utf8(path));
        }
        std::vector<PCIDLIST_ABSOLUTE> constLists(lists.begin(), lists.end());
        if (FAILED(SHCreateShellItemArrayFromIDLists(UINT(constLists.size()), constLists.data(), &mItems)))
            TavWinTest::fail(__FILE__, __LINE__, "no shell item array");
        // The parsed lists are owned here and are freed whether or not the array was made.
        for (PIDLIST_ABSOLUTE list : lists)
            CoTaskMemFree(list);
    }
    // The object owns one reference; a copy would release it a second time.
    Selection(const Selection&) = delete;
    Selection& operator=(const Selection&) = delete;
    ~Selection() {
        if (mItems)
            mItems->Release();
    }
    // Borrowed: valid only while the Selection lives, and null when the array could not be made.
    IShellItemArray* get() const { return mItems; }

private:
    IShellItemArray* mItems = nullptr;
};

/// What the started program wrote down.
struct Launch {
    // The members stand in the order in which the recorder writes its lines, which the braced
    // assignment in readLaunch relies on.
    std::wstring commandLine;
    std::wstring folder;
    std::wstring path;
};

// Leaves launch alone and returns false while the record cannot be read or has fewer than two line
// breaks, so it can be polled. For "A\nB\nC" the breaks are at 1 and 3, which gives "A", then one
// unit from 2, "B", then everything from 4, "C".
bool readLaunch(Launch& launch) {
    std::string bytes;
    if (!TavWinTest::readFile(kRecord, bytes))
        return false;
    const std::wstring text(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / sizeof(wchar_t));
    const size_t first = text.find(L'\n');
    const size_t second = text.find(L'\n', first + 1);
    if (first == std::wstring::npos || second == std::wstring::npos)
        return false;
    launch = {text.substr(0, first), text.substr(first + 1, second - first - 1), text.substr(second + 1)};
    return true;
}

bool waitForLaunch(Launch& launch) {
    // The record is renamed into place whole, but the rename may still hold it open for a moment,
    // and then it cannot be opened yet: it is read until it can be.
    return TavWinTest::waitFor([&launch] { return readLaunch(launch); });
}

// The content does not matter to the tests, only the name and that it is a file. The parent folder
// has to exist already.
void createFile(const std::wstring& path) {
    if (!TavWinTest::writeFile(path, "x"))
        TavWinTest::fail(__FILE__, __LINE__, "cannot create " + TavWinTest::utf8(path));
}

// Prepares the whole environment on first use and returns the same object afterwards. Constructing
// a Command gets here, so a test must do that before it uses the sample files, the shell or the
// record. ready is set only by a successful load, so after a failure the next call prepares
// everything again.
ContextMenuLibrary& library() {
    static ContextMenuLibrary loaded;
    static bool ready = false;
    if (ready)
        return loaded;
    // Beside the copy of the library: the host program and its icon, as an installer puts them.
    TavWinTest::makeFolders(kLibraryFolder);
    const std::wstring dll = kLibraryFolder + L"\\TavroContextMenuExt.dll";
    const std::wstring host = TavWinTest::environment(L"TAVRO_TEST_HOST");
    CopyFileW(TavWinTest::environment(L"TAVRO_TEST_DLL").c_str(), dll.c_str(), FALSE);
    CopyFileW(host.c_str(), (kLibraryFolder + L"\\Tavro.exe").c_str(), FALSE);
    TavWinTest::writeFile(kLibraryFolder + L"\\Tavro.ico", "icon");
    TavWinTest::makeFolders(withBackslashes(kHostFolder));
    CopyFileW(host.c_str(), withBackslashes(kHostExe).c_str(), FALSE);

    TavWinTest::makeFolders(kFiles);
    // Each name carries a hazard: apostrophes, commas and brackets could be mistaken for syntax in
    // the pin command, the Chinese names and the emoji need escapes there, and the last three test
    // which suffix counts, or that there is none.
    const wchar_t* files[] = {L"with space.png",
                              L"it's.png",
                              L"a,b.png",
                              L"[1] (2) {3}.png",
                              L"\u56FE\u7247 \u8D44\u6599.png",
                              L"\U0001F600 smile.png",
                              L"photo.JPG",
                              L"archive.tar.gz",
                              L"notes.txt",
                              L"README"};
    for (const wchar_t* name : files)
        createFile(file(name));
    // A folder named like a picture, to show that the suffix filter looks at files only.
    TavWinTest::makeFolders(file(L"photos.png"));
    TavWinTest::makeFolders(file(L"\u8D44\u6599 \U0001F600"));
    createFile(file(L"\u8D44\u6599 \U0001F600\\it's [a],b.png"));

    // The started host inherits this variable and learns from it where to write, so it must be set
    // before the first Invoke.
    SetEnvironmentVariableW(L"TAVRO_TEST_LAUNCH_RECORD", kRecord.c_str());
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    ready = loaded.load(dll);
    if (!ready)
        TavWinTest::fail(__FILE__, __LINE__, "the library could not be loaded");
    return loaded;
}

/// A command object that releases itself.
class Command {
public:
    Command()
        : mCommand(library().createCommand()) {
        if (!mCommand)
            TavWinTest::fail(__FILE__, __LINE__, "no command object");
    }
    // Not copyable for the same reason as Selection: the single reference is released once.
    Command(const Command&) = delete;
    Command& operator=(const Command&) = delete;
    ~Command() {
        if (mCommand)
            mCommand->Release();
    }
    IExplorerCommand* operator->() const { return mCommand; }
    explicit operator bool() const { return mCommand != nullptr; }

    // The command allocates the title and the caller frees it. "(failed)" equals no expected
    // title, so a failing call shows up in the comparison.
    std::wstring title() const {
        LPWSTR name = nullptr;
        if (FAILED(mCommand->GetTitle(nullptr, &name)))
            return L"(failed)";
        std::wstring text = name;
        CoTaskMemFree(name);
        return text;
    }

private:
    IExplorerCommand* mCommand;
};

} // namespace

// One command object answers for every row while the file changes beneath it, so the title has to
// be read from the settings anew on each call.
TAV_TEST(titleFallsBackToTheDefault) {
    Command command;
    if (!command)
        return;
    struct Case {
        const char* name;
        std::string bytes;
        std::wstring expected;
    };
    const std::string pinHere = "{\"MenuTitle\": \"Pin here\"}";
    // The explicit length 11 keeps the three trailing zeros, which a plain literal would drop
    // after 8 bytes. The huge row is a valid object followed by 16 MiB of spaces, so its size
    // alone has to bring the default back.
    const Case cases[] = {
        {"set", pinHere, L"Pin here"},
        {"byte-order mark", "\xEF\xBB\xBF" + pinHere, L"Pin here"},
        {"non-ASCII", TavWinTest::utf8(L"{\"MenuTitle\": \"\u56FA\u5B9A\u5230\u5C4F\u5E55 \U0001F4CC\"}"),
         L"\u56FA\u5B9A\u5230\u5C4F\u5E55 \U0001F4CC"},
        {"empty value", "{\"MenuTitle\": \"\"}", L"Tavro"},
        {"empty file", "", L"Tavro"},
        {"malformed", "{\"MenuTitle\": \"Pin here", L"Tavro"},
        {"not JSON at all", std::string("\x89PNG\r\n\x1A\n\0\0\0", 11), L"Tavro"},
        {"huge", pinHere + std::string(16 * 1024 * 1024, ' '), L"Tavro"},
    };
    for (const Case& row : cases) {
        Row r(row.name);
        writeSettingsBytes(row.bytes);
        TAV_COMPARE(command.title(), row.expected);
    }
    Row r("missing file");
    removeSettings();
    TAV_COMPARE(command.title(), std::wstring(L"Tavro"));
}

TAV_TEST(iconIsShownOnlyWhenItsFileExists) {
    Command command;
    if (!command)
        return;
    const std::wstring besideLibrary = kLibraryFolder + L"\\Tavro.ico";
    const std::wstring custom = file(L"custom \u56FE\u6807.ico");
    createFile(custom);
    struct Case {
        const char* name;
        std::wstring settings;
        // Taking the default away in the "set" row proves that the custom icon does not depend on
        // it; leaving it in place in the last row proves that a missing custom icon does not fall
        // back to it.
        bool removeDefaultIcon;
        HRESULT expectedResult;
        std::wstring expectedPath;
    };
    const Case cases[] = {
        {"default beside the library", L"", false, S_OK, besideLibrary},
        {"default missing", L"", true, E_NOTIMPL, L""},
        {"set", L"{\"IconPath\": \"" + custom + L"\"}", true, S_OK, custom},
        {"set to a missing file", L"{\"IconPath\": \"C:\\nothing.ico\"}", false, E_NOTIMPL, L""},
    };
    for (const Case& row : cases) {
        Row r(row.name);
        if (row.settings.empty())
            removeSettings();
        else
            writeSettings(row.settings);
        if (row.removeDefaultIcon)
            DeleteFileW(besideLibrary.c_str());
        // Starts as a junk pointer, so GetIcon has to null it itself on failure; the comparison
        // below reads whatever is left there.
        LPWSTR icon = reinterpret_cast<LPWSTR>(0x1234);
        TAV_COMPARE_HR(command->GetIcon(nullptr, &icon), row.expectedResult);
        TAV_COMPARE(std::wstring(icon ? icon : L""), row.expectedPath);
        CoTaskMemFree(icon);
        // Puts back what the row may have deleted, for the next row and for later tests.
        TavWinTest::writeFile(besideLibrary, "icon");
    }
    removeSettings();
}

TAV_TEST(stateFollowsEnabledAndSuffixes) {
    Command command;
    if (!command)
        return;
    struct Case {
        const char* name;
        std::wstring settings;
        std::vector<std::wstring> selection;
        EXPCMDSTATE expected;
    };
    const std::vector<std::wstring> onePng = {file(L"with space.png")};
    // "png;.JPG;" shows that a leading dot and a trailing separator are accepted, and "PNG"
    // matching "smile.png" that case is ignored. For archive.tar.gz only "gz" counts. An empty
    // Suffixes means no filter, while ";;" is a filter without entries and hides everything.
    const Case cases[] = {
        {"no settings file", L"", onePng, ECS_ENABLED},
        {"Enabled 0 hides", L"{\"Enabled\": \"0\"}", onePng, ECS_HIDDEN},
        {"Enabled false hides", L"{\"Enabled\": \"false\"}", onePng, ECS_HIDDEN},
        {"Enabled False does not", L"{\"Enabled\": \"False\"}", onePng, ECS_ENABLED},
        {"unquoted false does not", L"{\"Enabled\": false, \"MenuTitle\": \"X\"}", onePng, ECS_ENABLED},
        {"suffix in another case", L"{\"Suffixes\": \"png;.JPG;\"}", {file(L"photo.JPG")}, ECS_ENABLED},
        {"last suffix only", L"{\"Suffixes\": \"png;.JPG;\"}", {file(L"archive.tar.gz")}, ECS_HIDDEN},
        {"a folder's suffix does not count", L"{\"Suffixes\": \"png\"}", {file(L"photos.png")}, ECS_HIDDEN},
        {"no suffix", L"{\"Suffixes\": \"png\"}", {file(L"README")}, ECS_HIDDEN},
        {"one match among others",
         L"{\"Suffixes\": \"txt\"}",
         {file(L"photos.png"), file(L"notes.txt")},
         ECS_ENABLED},
        {"empty Suffixes shows every selection", L"{\"Suffixes\": \"\"}", {file(L"photos.png")}, ECS_ENABLED},
        {"only separators match nothing", L"{\"Suffixes\": \";;\"}", onePng, ECS_HIDDEN},
        {"non-ASCII names", L"{\"Suffixes\": \"PNG\"}", {file(L"\U0001F600 smile.png")}, ECS_ENABLED},
    };
    for (const Case& row : cases) {
        Row r(row.name);
        if (row.settings.empty())
            removeSettings();
        else
            writeSettings(row.settings);
        Selection selection(row.selection);
        // No row expects ECS_DISABLED, so a GetState that returns S_OK without setting the state
        // fails the comparison.
        EXPCMDSTATE state = ECS_DISABLED;
        TAV_COMPARE_HR(command->GetState(selection.get(), FALSE, &state), S_OK);
        TAV_COMPARE(int(state), int(row.expected));
    }
    {
        Row r("no selection at all");
        // With a filter set but no array to test against it, the command is shown rather than
        // hidden.
        writeSettings(L"{\"Suffixes\": \"png\"}");
        EXPCMDSTATE state = ECS_DISABLED;
        TAV_COMPARE_HR(command->GetState(nullptr, FALSE, &state), S_OK);
        TAV_COMPARE(int(state), int(ECS_ENABLED));
    }
    {
        Row r("hidden wins over no selection");
        writeSettings(L"{\"Enabled\": \"0\"}");
        // Starts as the opposite of the expected value, for the same reason as above.
        EXPCMDSTATE state = ECS_ENABLED;
        TAV_COMPARE_HR(command->GetState(nullptr, FALSE, &state), S_OK);
        TAV_COMPARE(int(state), int(ECS_HIDDEN));
    }
    removeSettings();
}

TAV_TEST(invokeStartsTheHostWithThePinCommand) {
    Command command;
    if (!command)
        return;
    // The script call is one quoted argument after -r: this part opens the list, the row supplies
    // the items, and tail closes the list, names the source and ends the quote.
    const std::wstring quotedHost = L"\"" + kHostExe + L"\" -r \"tavro.pinFromFiles([";
    const std::wstring tail = L"], 'ContextMenu')\"";
    struct Case {
        const char* name;
        std::vector<std::wstring> selection;
        std::wstring expectedList;
    };
    // Expected items are in single quotes, joined by commas without spaces, with slashes for
    // backslashes and \' for an apostrophe. Non-ASCII text is escaped per UTF-16 unit: U+1F600
    // less 0x10000 is 0xF600, whose upper ten bits 0x3D give D83D and lower ten bits 0x200 give
    // DE00.
    const Case cases[] = {
        {"spaces, apostrophes, commas and brackets",
         {file(L"with space.png"), file(L"it's.png"), file(L"a,b.png"), file(L"[1] (2) {3}.png")},
         L"'C:/tavro-test/with space.png','C:/tavro-test/it\\'s.png','C:/tavro-test/a,b.png',"
         L"'C:/tavro-test/[1] (2) {3}.png'"},
        {"Chinese characters and an emoji",
         {file(L"\u56FE\u7247 \u8D44\u6599.png"), file(L"\U0001F600 smile.png"),
          file(L"\u8D44\u6599 \U0001F600\\it's [a],b.png")},
         L"'C:/tavro-test/\\u56FE\\u7247 \\u8D44\\u6599.png','C:/tavro-test/\\uD83D\\uDE00 smile.png',"
         L"'C:/tavro-test/\\u8D44\\u6599 \\uD83D\\uDE00/it\\'s [a],b.png'"},
        {"a folder is passed too",
         {file(L"photos.png"), file(L"notes.txt")},
         L"'C:/tavro-test/photos.png','C:/tavro-test/notes.txt'"},
    };
    // Suffixes filter the state only, never what Invoke passes.
    writeSettings(hostSettings(L",\n  \"Suffixes\": \"txt\""));
    for (const Case& row : cases) {
        Row r(row.name);
        // Without this the wait below could succeed at once with the previous row's record.
        DeleteFileW(kRecord.c_str());
        Selection selection(row.selection);
        const std::wstring oldPath = TavWinTest::environment(L"PATH");
        TAV_COMPARE_HR(command->Invoke(selection.get(), nullptr), S_OK);
        Launch launch;
        TAV_VERIFY(waitForLaunch(launch));
        TAV_COMPARE(launch.commandLine, quotedHost + row.expectedList + tail);
        // The working folder may come back with either separator, so both sides are normalised;
        // the command line and PATH are compared exactly.
        TAV_COMPARE(withBackslashes(launch.folder), withBackslashes(kHostFolder));
        // The host's folder comes first, then ExtraPath, then the PATH of this process as it was
        // before Invoke.
        TAV_COMPARE(launch.path, kHostFolder + L";C:\\Tools;D:\\More Tools;" + oldPath);
    }
    removeSettings();
}

TAV_TEST(invokeFindsTheHostBesideTheLibrary) {
    Command command;
    if (!command)
        return;
    removeSettings();
    DeleteFileW(kRecord.c_str());
    Selection selection({file(L"it's.png")});
    const std::wstring oldPath = TavWinTest::environment(L"PATH");
    TAV_COMPARE_HR(command->Invoke(selection.get(), nullptr), S_OK);
    Launch launch;
    TAV_VERIFY(waitForLaunch(launch));
    // Here the program path keeps its backslashes, because it comes from the library's own
    // location and not from the settings; the file in the list still gets slashes.
    TAV_COMPARE(launch.commandLine,
                L"\"" + kLibraryFolder +
                    L"\\Tavro.exe\" -r \"tavro.pinFromFiles(['C:/tavro-test/it\\'s.png'], "
                    L"'ContextMenu')\"");
    TAV_COMPARE(launch.folder, kLibraryFolder);
    // Without ExtraPath nothing stands between the folder and the old PATH, not even an empty
    // entry.
    TAV_COMPARE(launch.path, kLibraryFolder + L";" + oldPath);
}

TAV_TEST(invokeWithoutAProgramOrASelection) {
    Command command;
    if (!command)
        return;
    Selection selection({file(L"notes.txt")});
    {
        Row r("missing program is still S_OK");
        writeSettings(L"{\"ExePath\": \"C:/nowhere/Tavro.exe\"}");
        // A program that cannot be started is not reported through the result; only the missing
        // selection below is an error.
        TAV_COMPARE_HR(command->Invoke(selection.get(), nullptr), S_OK);
    }
    {
        Row r("no item array");
        TAV_COMPARE_HR(command->Invoke(nullptr, nullptr), E_INVALIDARG);
    }
    {
        // The missing program started nothing: the next launch is the first to write a record.
        Row r("then a program that exists");
        DeleteFileW(kRecord.c_str());
        writeSettings(hostSettings());
        TAV_COMPARE_HR(command->Invoke(selection.get(), nullptr), S_OK);
        Launch launch;
        TAV_VERIFY(waitForLaunch(launch));
        // The exact command line is checked in the tests above; here it is enough that the record
        // belongs to this selection.
        TAV_VERIFY(launch.commandLine.find(L"notes.txt") != std::wstring::npos);
    }
    removeSettings();
}
