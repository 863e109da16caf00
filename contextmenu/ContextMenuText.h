#pragma once

#include <string>
#include <vector>

/// The command's text handling, free of any system call: the settings search, the host's script
/// strings, its command line and the child's environment block.
namespace TavroContextMenu {

/// The text between the first two double quotes after the first ':' that follows "key" (key in
/// double quotes), taken unchanged: no JSON unescaping, and an escaped quote ends the value.
/// Empty when any of these is missing. This is a text search, not a JSON parser, on purpose:
/// the host writes every value as a plain string.
std::wstring findJsonStringValue(const std::wstring& text, const std::wstring& key);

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

} // namespace TavroContextMenu
