#pragma once

// A small test harness for the Windows programs, which have no Qt: named tests, named rows, checks
// that report where and why, and a closing line "N passed, N failed". The exit code is the number
// of failed tests (at most 255).

#include <windows.h>

#include <sstream>
#include <string>
#include <vector>

namespace TavWinTest {

using TestFunction = void (*)();

/// Registers a test; TAV_TEST does this at start-up.
bool addTest(const char* name, TestFunction function);

/// Runs every test, or those whose name contains filter, and prints the results.
int runAll(int argc, char** argv);

/// Names the table row under test until it goes out of scope; failures report it.
class Row {
public:
    explicit Row(std::string name);
    Row(const Row&) = delete;
    Row& operator=(const Row&) = delete;
    ~Row();
};

void fail(const char* file, int line, const std::string& message);

std::string utf8(const std::wstring& text);
std::string describe(const std::wstring& text);
std::string describe(const std::string& text);
std::string describe(const char* text);
std::string describe(const wchar_t* text);
std::string describeHresult(HRESULT result);
template <typename T> std::string describe(const T& value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

/// The Windows form of an environment variable's value; empty when it is not set.
std::wstring environment(const wchar_t* name);

/// Writes bytes to a file, replacing it. False on failure.
bool writeFile(const std::wstring& path, const std::string& bytes);
/// Reads a whole file; false when it cannot be read.
bool readFile(const std::wstring& path, std::string& bytes);
/// Creates a folder and its parents.
bool makeFolders(const std::wstring& path);

/// Waits until condition() holds, checking every few milliseconds, for at most timeoutMs.
template <typename Condition> bool waitFor(Condition condition, DWORD timeoutMs = 30000) {
    const ULONGLONG end = GetTickCount64() + timeoutMs;
    while (!condition()) {
        if (GetTickCount64() > end)
            return false;
        Sleep(10);
    }
    return true;
}

} // namespace TavWinTest

#define TAV_TEST(name)                                                                                       \
    static void name();                                                                                      \
    static const bool name##Registered = TavWinTest::addTest(#name, &name);                                  \
    static void name()

#define TAV_VERIFY(condition)                                                                                \
    do {                                                                                                     \
        if (!(condition))                                                                                    \
            TavWinTest::fail(__FILE__, __LINE__, "not true: " #condition);                                   \
    } while (false)

#define TAV_COMPARE(actual, expected)                                                                        \
    do {                                                                                                     \
        const auto& tavActual = (actual);                                                                    \
        const auto& tavExpected = (expected);                                                                \
        if (!(tavActual == tavExpected))                                                                     \
            TavWinTest::fail(__FILE__, __LINE__,                                                             \
                             std::string(#actual) + "\n      got:      " + TavWinTest::describe(tavActual) + \
                                 "\n      expected: " + TavWinTest::describe(tavExpected));                  \
    } while (false)

#define TAV_COMPARE_HR(actual, expected)                                                                     \
    do {                                                                                                     \
        const HRESULT tavActual = (actual);                                                                  \
        const HRESULT tavExpected = (expected);                                                              \
        if (tavActual != tavExpected)                                                                        \
            TavWinTest::fail(__FILE__, __LINE__,                                                             \
                             std::string(#actual) +                                                          \
                                 "\n      got:      " + TavWinTest::describeHresult(tavActual) +             \
                                 "\n      expected: " + TavWinTest::describeHresult(tavExpected));           \
    } while (false)
