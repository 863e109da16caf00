#pragma once

#include "contextmenu/ContextMenuText.h"

#include <string>
#include <vector>

namespace TavroContextMenu {

/// Starts the host program with a pin command for paths, without waiting for it. The program is
/// the "ExePath" setting, or moduleFolder + "\Tavro.exe"; when that file is missing nothing
/// happens. A failed start is not reported.
void launchHost(const std::vector<std::wstring>& paths, const std::wstring& moduleFolder);

} // namespace TavroContextMenu
