#pragma once

#include <windows.h>

#include <shobjidl.h>

/// The object behind the context-menu entry. Explorer asks it for the entry's title, icon and state,
/// and calls Invoke when the user picks it; Invoke starts the host with a pin command for the
/// selection. Every setting is read anew from the settings file when it is needed.
///
/// Contract for Explorer: a null out pointer gets E_POINTER, every failure leaves an out pointer
/// null, and no exception leaves a method. The reference count is interlocked; the site is set and
/// read on the thread that uses the object.
class TavroContextMenuCommand final : public IExplorerCommand, public IObjectWithSite {
public:
    /// Starts with one reference and counts itself in the module's object count.
    TavroContextMenuCommand() noexcept;
    TavroContextMenuCommand(const TavroContextMenuCommand&) = delete;
    TavroContextMenuCommand& operator=(const TavroContextMenuCommand&) = delete;

    // IUnknown
    IFACEMETHODIMP QueryInterface(REFIID riid, void** ppv) noexcept override;
    IFACEMETHODIMP_(ULONG) AddRef() noexcept override;
    IFACEMETHODIMP_(ULONG) Release() noexcept override;

    // IExplorerCommand
    IFACEMETHODIMP GetTitle(IShellItemArray* items, LPWSTR* name) noexcept override;
    IFACEMETHODIMP GetIcon(IShellItemArray* items, LPWSTR* icon) noexcept override;
    IFACEMETHODIMP GetToolTip(IShellItemArray* items, LPWSTR* infoTip) noexcept override;
    IFACEMETHODIMP GetCanonicalName(GUID* name) noexcept override;
    IFACEMETHODIMP GetState(IShellItemArray* items, BOOL okToBeSlow, EXPCMDSTATE* state) noexcept override;
    IFACEMETHODIMP Invoke(IShellItemArray* items, IBindCtx* bindContext) noexcept override;
    IFACEMETHODIMP GetFlags(EXPCMDFLAGS* flags) noexcept override;
    IFACEMETHODIMP EnumSubCommands(IEnumExplorerCommand** commands) noexcept override;

    // IObjectWithSite
    IFACEMETHODIMP SetSite(IUnknown* site) noexcept override;
    IFACEMETHODIMP GetSite(REFIID riid, void** site) noexcept override;

private:
    ~TavroContextMenuCommand() = default;

    LONG volatile mReferenceCount = 1;
    IUnknown* mSite = nullptr;
};
