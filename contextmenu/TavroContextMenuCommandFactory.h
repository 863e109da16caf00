#pragma once

#include <unknwn.h>

/// The class factory of TavroContextMenuCommand. Factories are not counted in the module's object
/// count; a server lock is.
class TavroContextMenuCommandFactory final : public IClassFactory {
public:
    TavroContextMenuCommandFactory() = default;
    TavroContextMenuCommandFactory(const TavroContextMenuCommandFactory&) = delete;
    TavroContextMenuCommandFactory& operator=(const TavroContextMenuCommandFactory&) = delete;

    IFACEMETHODIMP QueryInterface(REFIID riid, void** ppv) noexcept override;
    IFACEMETHODIMP_(ULONG) AddRef() noexcept override;
    IFACEMETHODIMP_(ULONG) Release() noexcept override;

    IFACEMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** ppv) noexcept override;
    IFACEMETHODIMP LockServer(BOOL lock) noexcept override;

private:
    ~TavroContextMenuCommandFactory() = default;

    LONG volatile mReferenceCount = 1;
};
