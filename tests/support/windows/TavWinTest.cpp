/*
 * Keeps a list of tests, runs them one after another and reports on standard output, with small
 * helpers for text, environment variables and files. TAV_TEST adds its function to the list while
 * the program's statics are set up, then main hands over to runAll. A failed check calls fail,
 * which counts and prints but does not stop the test; runAll judges the test by that count once
 * the function has returned. The count and the row names are plain globals without a lock, so
 * checks belong on the thread that runs the tests.
 */
#include "tests/support/windows/TavWinTest.h"

#include <cstdio>
#include <cstring>

namespace TavWinTest {

namespace {

struct Test {
    const char* name;
    TestFunction function;
};

// A local static, since other source files call addTest from their own initialisers, perhaps
// before the globals here are constructed.
std::vector<Test>& tests() {
    static std::vector<Test> all;
    return all;
}

// Names of the Row objects alive now, outermost first.
std::vector<std::string> rows;
int failuresInTest = 0;

void print(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    // Flushed at once, so that a test that crashes loses no line printed before it.
    std::fflush(stdout);
}

} // namespace

bool addTest(const char* name, TestFunction function) {
    tests().push_back({name, function});
    return true;
}

int runAll(int argc, char** argv) {
    const char* filter = argc > 1 ? argv[1] : nullptr;
    int passed = 0;
    int failed = 0;
    for (const Test& test : tests()) {
        // A case-sensitive part of the name is enough; a filter that matches nothing gives 0
        // passed, 0 failed and exit code 0.
        if (filter && !std::strstr(test.name, filter))
            continue;
        failuresInTest = 0;
        rows.clear();
        test.function();
        if (failuresInTest == 0) {
            ++passed;
            print(std::string("PASS   ") + test.name + "\n");
        } else {
            ++failed;
            print(std::string("FAIL!  ") + test.name + "\n");
        }
    }
    print("Totals: " + std::to_string(passed) + " passed, " + std::to_string(failed) + " failed\n");
    return failed > 255 ? 255 : failed;
}

Row::Row(std::string name) {
    rows.push_back(std::move(name));
}

Row::~Row() {
    rows.pop_back();
}

void fail(const char* file, int line, const std::string& message) {
    ++failuresInTest;
    std::string where;
    for (const std::string& row : rows)
        where += " [" + row + "]";
    const char* base = std::strrchr(file, '/');
    print(std::string("   ") + (base ? base + 1 : file) + ":" + std::to_string(line) + where + ": " +
          message + "\n");
}

std::string utf8(const std::wstring& text) {
    if (text.empty())
        return {};
    // Passing the size instead of -1 converts embedded nulls too and adds no terminator to the
    // length.
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string result(size_t(length > 0 ? length : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), result.data(), length, nullptr, nullptr);
    return result;
}

std::string describe(const std::wstring& text) {
    // Nulls of an environment block are shown, so that blocks can be compared by eye.
    std::wstring shown;
    for (const wchar_t unit : text)
        shown += unit == L'\0' ? std::wstring(L"\\0") : std::wstring(1, unit);
    return "\"" + utf8(shown) + "\"";
}

std::string describe(const std::string& text) {
    return "\"" + text + "\"";
}
std::string describe(const char* text) {
    return text ? describe(std::string(text)) : "(null)";
}
std::string describe(const wchar_t* text) {
    return text ? describe(std::wstring(text)) : "(null)";
}

std::string describeHresult(HRESULT result) {
    char text[16] = {};
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(result));
    return text;
}

std::wstring environment(const wchar_t* name) {
    // This length counts the final null, the second call's does not: "abc" gives 4, then 3, and
    // resize drops the null.
    const DWORD length = GetEnvironmentVariableW(name, nullptr, 0);
    if (length == 0)
        return {};
    std::wstring value(length, L'\0');
    const DWORD written = GetEnvironmentVariableW(name, value.data(), length);
    value.resize(written);
    return value;
}

bool writeFile(const std::wstring& path, const std::string& bytes) {
    HANDLE file =
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    // Empty content skips the write, and 0 written bytes still match its size.
    const BOOL ok = bytes.empty() || WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr);
    CloseHandle(file);
    return ok && written == bytes.size();
}

bool readFile(const std::wstring& path, std::string& bytes) {
    HANDLE file =
        CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    bytes.clear();
    char buffer[4096];
    DWORD read = 0;
    while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0)
        bytes.append(buffer, read);
    CloseHandle(file);
    return true;
}

bool makeFolders(const std::wstring& path) {
    // Starting at 3 skips the root: C:\a\b creates C:\a here and C:\a\b below, whose result alone
    // counts.
    for (size_t at = path.find(L'\\', 3); at != std::wstring::npos; at = path.find(L'\\', at + 1))
        CreateDirectoryW(path.substr(0, at).c_str(), nullptr);
    return CreateDirectoryW(path.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

} // namespace TavWinTest

int main(int argc, char** argv) {
    return TavWinTest::runAll(argc, argv);
}
