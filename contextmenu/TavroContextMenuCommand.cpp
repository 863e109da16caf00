/*
 * Implements the Explorer menu entry as a COM object. GetState decides whether the entry shows,
 * GetTitle and GetIcon supply its look, and Invoke collects the selected paths and hands them to
 * launchHost. The settings are read again on each of those queries, so an edited file takes effect
 * without reloading the library. Work that can throw runs inside guarded, and out parameters get a
 * defined value before it starts. The object counts itself in the module from construction until
 * its last Release.
 */
#include "contextmenu/TavroContextMenuCommand.h"

#include "contextmenu/ContextMenuSettings.h"
#include "contextmenu/ContextMenuSuffixes.h"
#include "contextmenu/HostLaunch.h"
#include "contextmenu/ScopedHandle.h"
#include "contextmenu/TavroContextMenuModule.h"

#include <shlwapi.h>

#include <new>
#include <string>
#include <vector>

using namespace TavroContextMenu;

namespace {

const wchar_t* const kDefaultTitle = L"Tavro";

/// Runs body and turns an exception into a result, so that none reaches Explorer.
template <typename Body> HRESULT guarded(Body&& body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}

// The item's path, or empty when the item can't be fetched or has no place in the file system, as
// with virtual shell items. Callers skip empty paths.
std::wstring fileSystemPath(IShellItemArray* items, DWORD index) {
    ScopedComPtr<IShellItem> item;
    if (FAILED(items->GetItemAt(index, item.put())) || !item)
        return {};
    ScopedCoTaskMem<wchar_t> name;
    if (FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, name.put())) || !name.get())
        return {};
    // The text is copied into the returned string before name frees the shell's block.
    return name.get();
}

bool isDirectory(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    // The failure value has all bits set, the directory bit too, so without the first test a path
    // that can't be queried would count as a folder.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The match is exact: a missing setting arrives as an empty string and leaves the entry visible,
// and so does "False".
bool settingHidesEntry(const std::wstring& enabled) {
    return enabled == L"0" || enabled == L"false";
}

/// Whether some item of the selection, other than a folder, has one of the suffixes.
bool selectionMatches(IShellItemArray* items, DWORD count, const std::vector<std::wstring>& suffixes) {
    for (DWORD index = 0; index < count; ++index) {
        const std::wstring path = fileSystemPath(items, index);
        // A folder called "photos.png" must not count as a picture, so folders are dropped before
        // the suffix test.
        if (path.empty() || isDirectory(path))
            continue;
        if (pathMatchesSuffixes(path, suffixes))
            return true;
    }
    return false;
}

} // namespace

// Paired with moduleReleaseObject in Release; the two must stay balanced for the module's count to
// be right.
TavroContextMenuCommand::TavroContextMenuCommand() noexcept {
    moduleAddObject();
}

IFACEMETHODIMP TavroContextMenuCommand::QueryInterface(REFIID riid, void** ppv) noexcept {
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    // QISearch walks this table, adjusts the pointer to the matching base and adds a reference on
    // success. The null row ends the table.
    static const QITAB interfaces[] = {
        QITABENT(TavroContextMenuCommand, IExplorerCommand),
        QITABENT(TavroContextMenuCommand, IObjectWithSite),
        {nullptr, 0},
    };
    return QISearch(this, interfaces, riid, ppv);
}

IFACEMETHODIMP_(ULONG) TavroContextMenuCommand::AddRef() noexcept {
    return ULONG(InterlockedIncrement(&mReferenceCount));
}

IFACEMETHODIMP_(ULONG) TavroContextMenuCommand::Release() noexcept {
    // The count is kept in a local because the members are gone once the object deletes itself,
    // and the return below still needs it.
    const LONG count = InterlockedDecrement(&mReferenceCount);
    if (count == 0) {
        if (mSite)
            mSite->Release();
        delete this;
        // Last, so that Explorer cannot unload the library while this object is still being torn down.
        moduleReleaseObject();
    }
    return ULONG(count);
}

IFACEMETHODIMP TavroContextMenuCommand::GetTitle(IShellItemArray*, LPWSTR* name) noexcept {
    if (!name)
        return E_POINTER;
    *name = nullptr;
    return guarded([&] {
        std::wstring title = readSetting(L"MenuTitle");
        if (title.empty())
            title = kDefaultTitle;
        // SHStrDupW allocates with COM's task allocator, and the caller frees the copy.
        const HRESULT result = SHStrDupW(title.c_str(), name);
        if (FAILED(result))
            *name = nullptr;
        return result;
    });
}

IFACEMETHODIMP TavroContextMenuCommand::GetIcon(IShellItemArray*, LPWSTR* icon) noexcept {
    if (!icon)
        return E_POINTER;
    *icon = nullptr;
    return guarded([&] {
        std::wstring path = readSetting(L"IconPath");
        if (path.empty())
            path = moduleDirectory() + L"\\Tavro.ico";
        // Without an icon file the method reports that it has none instead of handing out a path
        // that leads nowhere.
        if (!PathFileExistsW(path.c_str()))
            return E_NOTIMPL;
        const HRESULT result = SHStrDupW(path.c_str(), icon);
        if (FAILED(result))
            *icon = nullptr;
        return result;
    });
}

IFACEMETHODIMP TavroContextMenuCommand::GetToolTip(IShellItemArray*, LPWSTR* infoTip) noexcept {
    if (!infoTip)
        return E_POINTER;
    *infoTip = nullptr;
    return E_NOTIMPL;
}

IFACEMETHODIMP TavroContextMenuCommand::GetCanonicalName(GUID* name) noexcept {
    if (!name)
        return E_POINTER;
    *name = CLSID_TavroContextMenuCommand;
    return S_OK;
}

IFACEMETHODIMP TavroContextMenuCommand::GetState(IShellItemArray* items, BOOL, EXPCMDSTATE* state) noexcept {
    if (!state)
        return E_POINTER;
    *state = ECS_ENABLED;
    // The state is already ECS_ENABLED here, so the early returns that don't touch it, and an
    // exception, leave it that way.
    return guarded([&] {
        if (settingHidesEntry(readSetting(L"Enabled"))) {
            *state = ECS_HIDDEN;
            return S_OK;
        }
        // No selection object at all leaves the entry enabled, whereas an empty selection hides
        // it.
        if (!items)
            return S_OK;
        DWORD count = 0;
        if (FAILED(items->GetCount(&count)) || count == 0) {
            *state = ECS_HIDDEN;
            return S_OK;
        }
        const std::wstring setting = readSetting(L"Suffixes");
        // Without a suffix setting the entry shows for any non-empty selection. A setting of ";"
        // is not empty but parses to an empty list, which matches nothing and hides the entry.
        if (setting.empty())
            return S_OK;
        *state = selectionMatches(items, count, parseSuffixList(setting)) ? ECS_ENABLED : ECS_HIDDEN;
        return S_OK;
    });
}

IFACEMETHODIMP TavroContextMenuCommand::Invoke(IShellItemArray* items, IBindCtx*) noexcept {
    if (!items)
        return E_INVALIDARG;
    const HRESULT result = guarded([&] {
        DWORD count = 0;
        if (FAILED(items->GetCount(&count)) || count == 0)
            return S_OK;
        std::vector<std::wstring> paths;
        // The suffixes play no part here: once one item has made the entry visible, the whole
        // selection goes to the host, folders included. Items without a file-system path are left
        // out.
        for (DWORD index = 0; index < count; ++index) {
            std::wstring path = fileSystemPath(items, index);
            if (!path.empty())
                paths.push_back(std::move(path));
        }
        // launchHost returns nothing, so a host that is missing or fails to start still ends in
        // S_OK.
        if (!paths.empty())
            launchHost(paths, moduleDirectory());
        return S_OK;
    });
    // Whatever went wrong inside, Explorer hears a plain failure.
    return FAILED(result) ? E_FAIL : S_OK;
}

IFACEMETHODIMP TavroContextMenuCommand::GetFlags(EXPCMDFLAGS* flags) noexcept {
    if (!flags)
        return E_POINTER;
    *flags = ECF_DEFAULT;
    return S_OK;
}

IFACEMETHODIMP TavroContextMenuCommand::EnumSubCommands(IEnumExplorerCommand** commands) noexcept {
    if (!commands)
        return E_POINTER;
    *commands = nullptr;
    return E_NOTIMPL;
}

IFACEMETHODIMP TavroContextMenuCommand::SetSite(IUnknown* site) noexcept {
    if (site == mSite)
        return S_OK;
    // The new site gets its reference before the old one loses its own, since releasing the old
    // site could otherwise destroy the new one. A null site just clears the slot.
    if (site)
        site->AddRef();
    IUnknown* previous = mSite;
    // The member is switched before the old site is released, so code that runs during that
    // release and calls back in finds the new site.
    mSite = site;
    if (previous)
        previous->Release();
    return S_OK;
}

IFACEMETHODIMP TavroContextMenuCommand::GetSite(REFIID riid, void** site) noexcept {
    if (!site)
        return E_POINTER;
    *site = nullptr;
    if (!mSite)
        return E_FAIL;
    // A successful query adds a reference that belongs to the caller; the one held in mSite stays.
    const HRESULT result = mSite->QueryInterface(riid, site);
    // A site that fails must not leave anything behind in the caller's pointer.
    if (FAILED(result))
        *site = nullptr;
    return result;
}
