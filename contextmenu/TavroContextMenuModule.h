#pragma once

#include <windows.h>

#include <string>

/// The class id of the context-menu command. The installer's registration must use the same value.
// {535EE511-ACE7-4844-B3D1-8A5E88CE3900}
inline constexpr CLSID CLSID_TavroContextMenuCommand = {
    0x535ee511, 0xace7, 0x4844, {0xb3, 0xd1, 0x8a, 0x5e, 0x88, 0xce, 0x39, 0x00}};

namespace TavroContextMenu {

/// One per live command object plus one per outstanding server lock; factories are not counted.
/// Explorer may unload the library when it is 0.
void moduleAddObject() noexcept;
void moduleReleaseObject() noexcept;
bool moduleInUse() noexcept;

/// Kept by DllMain at process attach, before any other call can come.
void setModuleHandle(HMODULE module) noexcept;

/// The folder that holds this library, without a closing backslash. Empty when it cannot be found.
std::wstring moduleDirectory();

} // namespace TavroContextMenu
