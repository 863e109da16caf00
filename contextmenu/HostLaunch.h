#pragma once

#include <string>
#include <vector>

namespace TavroContextMenu {

/// A path as a character of the host's script strings: '\' becomes '/', ' and " get a backslash
/// before them, and every unit below 0x20 or above 0x7E becomes \uXXXX (upper-case hex), so every
/// non-ASCII character, and each half of a surrogate pair, is written that way.
std::wstring escapeScriptString(const std::wstring& path);

/// The program's folder: exe up to, not including, its last '\' or '/'; the whole text when it has
/// neither.
std::wstring workingDirectoryOf(const std::wstring& exe);

/// The command line that starts the host with a pin command for paths:
/// "exe" -r "tavro.pinFromFiles(['a','b'], 'ContextMenu')"
std::wstring pinCommandLine(const std::wstring& exe, const std::vector<std::wstring>& paths);

/// The child's environment: a copy of block (entries each ended by a null, the block by one more)
/// in which the entry whose first five characters are "PATH=" in any case becomes
/// "PATH=" + workingDirectory + ";" + (extraPath + ";" when not empty) + its old value. A block
/// without a PATH entry gets none. The result ends with the extra null.
std::wstring childEnvironment(const wchar_t* block, const std::wstring& workingDirectory,
                              const std::wstring& extraPath);

/// Starts the host program with a pin command for paths, without waiting for it. The program is
/// the "ExePath" setting, or moduleFolder + "\Tavro.exe"; when that file is missing nothing
/// happens. A failed start is not reported.
void launchHost(const std::vector<std::wstring>& paths, const std::wstring& moduleFolder);

} // namespace TavroContextMenu
