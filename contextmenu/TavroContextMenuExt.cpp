// The library's entry points: Explorer finds the class factory through DllGetClassObject and
// polls DllCanUnloadNow. The library registers nothing; the installer does.
#include "contextmenu/TavroContextMenuCommandFactory.h"
#include "contextmenu/TavroContextMenuModule.h"

#include <activation.h>

#include <new>

extern "C" {

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        TavroContextMenu::setModuleHandle(instance);
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualCLSID(rclsid, CLSID_TavroContextMenuCommand))
        return CLASS_E_CLASSNOTAVAILABLE;
    auto* factory = new (std::nothrow) TavroContextMenuCommandFactory();
    if (!factory)
        return E_OUTOFMEMORY;
    // An interface that the factory lacks leaves *ppv null, and this Release destroys the factory.
    const HRESULT result = factory->QueryInterface(riid, ppv);
    factory->Release();
    return result;
}

STDAPI DllCanUnloadNow() {
    return TavroContextMenu::moduleInUse() ? S_FALSE : S_OK;
}

/// The library has no Windows Runtime classes.
STDAPI DllGetActivationFactory(HSTRING, IActivationFactory** factory) {
    if (!factory)
        return E_POINTER;
    *factory = nullptr;
    return E_NOTIMPL;
}

} // extern "C"
