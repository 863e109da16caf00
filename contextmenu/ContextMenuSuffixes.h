#pragma once

#include <string>
#include <vector>

namespace TavroContextMenu {

/// The "Suffixes" setting as a list: split at every ';', empty pieces skipped, each piece given a
/// leading '.' when it has none, and lower-cased. "png;.JPG;" gives ".png", ".jpg".
std::vector<std::wstring> parseSuffixList(const std::wstring& setting);

/// Whether the text from the last '.' of the whole path to its end, lower-cased, equals one of the
/// suffixes exactly. A path without a '.' matches nothing; "archive.tar.gz" has the suffix ".gz".
bool pathMatchesSuffixes(const std::wstring& path, const std::vector<std::wstring>& suffixes);

} // namespace TavroContextMenu
