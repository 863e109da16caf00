#include "contextmenu/TavroContextMenuCommandFactory.h"

#include "contextmenu/TavroContextMenuCommand.h"
#include "contextmenu/TavroContextMenuModule.h"

#include <shlwapi.h>

#include <new>

IFACEMETHODIMP TavroContextMenuCommandFactory::QueryInterface(REFIID riid, void** ppv) noexcept {
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    static const QITAB interfaces[] = {
        QITABENT(TavroContextMenuCommandFactory, IClassFactory),
        {nullptr, 0},
    };
    return QISearch(this, interfaces, riid, ppv);
}

IFACEMETHODIMP_(ULONG) TavroContextMenuCommandFactory::AddRef() noexcept {
    return ULONG(InterlockedIncrement(&mReferenceCount));
}

IFACEMETHODIMP_(ULONG) TavroContextMenuCommandFactory::Release() noexcept {
    const LONG count = InterlockedDecrement(&mReferenceCount);
    if (count == 0)
        delete this;
    return ULONG(count);
}

IFACEMETHODIMP TavroContextMenuCommandFactory::CreateInstance(IUnknown* outer, REFIID riid,
                                                              void** ppv) noexcept {
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (outer)
        return CLASS_E_NOAGGREGATION;
    auto* command = new (std::nothrow) TavroContextMenuCommand();
    if (!command)
        return E_OUTOFMEMORY;
    // The creation reference goes again below: when QueryInterface failed, that destroys the object.
    const HRESULT result = command->QueryInterface(riid, ppv);
    command->Release();
    return result;
}

IFACEMETHODIMP TavroContextMenuCommandFactory::LockServer(BOOL lock) noexcept {
    if (lock)
        TavroContextMenu::moduleAddObject();
    else
        TavroContextMenu::moduleReleaseObject();
    return S_OK;
}
