#pragma once

// The library under test, loaded as Explorer loads it: by path, through its exported functions.

#include <windows.h>

#include <activation.h>
#include <shobjidl.h>

#include <string>

namespace TavContextMenuTest {

// {535EE511-ACE7-4844-B3D1-8A5E88CE3900}, written out again here so that a wrong value in the
// library shows.
constexpr CLSID kCommandClassId = {
    0x535ee511, 0xace7, 0x4844, {0xb3, 0xd1, 0x8a, 0x5e, 0x88, 0xce, 0x39, 0x00}};

struct ContextMenuLibrary {
    using GetClassObject = HRESULT(WINAPI*)(REFCLSID, REFIID, void**);
    using CanUnloadNow = HRESULT(WINAPI*)();
    using GetActivationFactory = HRESULT(WINAPI*)(HSTRING, IActivationFactory**);

    HMODULE module = nullptr;
    GetClassObject getClassObject = nullptr;
    CanUnloadNow canUnloadNow = nullptr;
    GetActivationFactory getActivationFactory = nullptr;

    /// Loads the library at path; false when it or one of its three functions is missing.
    bool load(const std::wstring& path) {
        module = LoadLibraryW(path.c_str());
        if (!module)
            return false;
        getClassObject = reinterpret_cast<GetClassObject>(
            reinterpret_cast<void*>(GetProcAddress(module, "DllGetClassObject")));
        canUnloadNow = reinterpret_cast<CanUnloadNow>(
            reinterpret_cast<void*>(GetProcAddress(module, "DllCanUnloadNow")));
        getActivationFactory = reinterpret_cast<GetActivationFactory>(
            reinterpret_cast<void*>(GetProcAddress(module, "DllGetActivationFactory")));
        return getClassObject && canUnloadNow && getActivationFactory;
    }

    /// A new command object, as Explorer makes one; null on failure.
    IExplorerCommand* createCommand() const {
        IClassFactory* factory = nullptr;
        if (FAILED(getClassObject(kCommandClassId, IID_IClassFactory, reinterpret_cast<void**>(&factory))))
            return nullptr;
        IExplorerCommand* command = nullptr;
        factory->CreateInstance(nullptr, IID_IExplorerCommand, reinterpret_cast<void**>(&command));
        factory->Release();
        return command;
    }
};

} // namespace TavContextMenuTest
