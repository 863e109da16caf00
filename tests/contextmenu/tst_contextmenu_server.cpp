// The COM server as Explorer meets it: the exported functions, the class factory, the object's
// interfaces, the module count across threads, null out pointers, and creation through the registry.
#include "tests/contextmenu/ContextMenuLibrary.h"
#include "tests/support/windows/TavWinTest.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

using TavContextMenuTest::ContextMenuLibrary;
using TavContextMenuTest::kCommandClassId;
using TavWinTest::Row;

namespace {

// {2F4A3C26-5B1D-4E8C-9A70-1D2E3F405162}: no class of the library.
constexpr CLSID kOtherClassId = {
    0x2f4a3c26, 0x5b1d, 0x4e8c, {0x9a, 0x70, 0x1d, 0x2e, 0x3f, 0x40, 0x51, 0x62}};

// The statics load the library once, on the first call, and all callers share it. Its count of
// objects and locks is therefore shared as well: a reference that one test leaks makes
// canUnloadNow answer S_FALSE in the tests after it.
ContextMenuLibrary& library() {
    static ContextMenuLibrary loaded;
    static const bool ready = loaded.load(TavWinTest::environment(L"TAVRO_TEST_DLL"));
    if (!ready)
        TavWinTest::fail(__FILE__, __LINE__, "the library or one of its functions could not be loaded");
    return loaded;
}

// Out pointers start with this value, which is not null and is never dereferenced. A null found
// after a failing call then proves that the callee cleared the pointer.
void* const kGarbage = reinterpret_cast<void*>(0x1234);

/// A site whose references the test can count.
class CountedSite final : public IUnknown {
public:
    IFACEMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv)
            return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown)) {
            *ppv = static_cast<IUnknown*>(this);
            // The pointer handed out carries a reference of its own, as COM requires, and the
            // caller has to release it.
            AddRef();
            return S_OK;
        }
        // A careless site that leaves garbage behind on failure.
        *ppv = kGarbage;
        return E_NOINTERFACE;
    }
    IFACEMETHODIMP_(ULONG) AddRef() override { return ULONG(++mCount); }
    // Nothing is deleted at 0, because the tests keep the site on their stack. It must outlive
    // whatever holds a pointer to it.
    IFACEMETHODIMP_(ULONG) Release() override { return ULONG(--mCount); }
    long count() const { return mCount; }

private:
    // The 1 is the test's own reference. A count of 1 therefore means that nobody else holds the
    // site, and 2 that one other does.
    std::atomic<long> mCount{1};
};

} // namespace

TAV_TEST(servesOnlyItsClass) {
    ContextMenuLibrary& dll = library();
    void* object = kGarbage;
    TAV_COMPARE_HR(dll.getClassObject(kOtherClassId, IID_IClassFactory, &object), CLASS_E_CLASSNOTAVAILABLE);
    TAV_VERIFY(object == nullptr);

    object = kGarbage;
    // The class is the right one, but what this call hands out is its factory and not the command,
    // so asking for the command's interface fails and still clears the pointer.
    TAV_COMPARE_HR(dll.getClassObject(kCommandClassId, IID_IExplorerCommand, &object), E_NOINTERFACE);
    TAV_VERIFY(object == nullptr);

    IUnknown* factory = nullptr;
    TAV_COMPARE_HR(dll.getClassObject(kCommandClassId, IID_IUnknown, reinterpret_cast<void**>(&factory)),
                   S_OK);
    TAV_VERIFY(factory != nullptr);
    if (factory) {
        IClassFactory* classFactory = nullptr;
        TAV_COMPARE_HR(factory->QueryInterface(IID_IClassFactory, reinterpret_cast<void**>(&classFactory)),
                       S_OK);
        // Two references exist by now, one from getClassObject and one from QueryInterface. The
        // run 1, 2, 1, 0 shows that both pointers share one count and that getClassObject gave
        // exactly one reference.
        TAV_COMPARE(classFactory->Release(), 1UL);
        TAV_COMPARE(factory->AddRef(), 2UL);
        TAV_COMPARE(factory->Release(), 1UL);
        TAV_COMPARE(factory->Release(), 0UL);
    }
    // Factories are not counted.
    TAV_COMPARE_HR(dll.canUnloadNow(), S_OK);

    IActivationFactory* activation = reinterpret_cast<IActivationFactory*>(kGarbage);
    TAV_COMPARE_HR(dll.getActivationFactory(nullptr, &activation), E_NOTIMPL);
    TAV_VERIFY(activation == nullptr);
}

TAV_TEST(factoryCreatesAndCounts) {
    ContextMenuLibrary& dll = library();
    IClassFactory* factory = nullptr;
    TAV_COMPARE_HR(dll.getClassObject(kCommandClassId, IID_IClassFactory, reinterpret_cast<void**>(&factory)),
                   S_OK);
    if (!factory)
        return;

    {
        Row r("aggregation");
        CountedSite outer;
        void* object = kGarbage;
        // IUnknown is the one interface that COM lets an aggregating caller ask for, so the
        // refusal is due to the outer object alone. The count of 1 shows that no reference to that
        // object was kept.
        TAV_COMPARE_HR(factory->CreateInstance(&outer, IID_IUnknown, &object), CLASS_E_NOAGGREGATION);
        TAV_COMPARE(outer.count(), 1L);
        TAV_VERIFY(object == nullptr);
        TAV_COMPARE_HR(dll.canUnloadNow(), S_OK);
    }
    {
        Row r("an interface the command lacks destroys it again");
        void* object = kGarbage;
        TAV_COMPARE_HR(factory->CreateInstance(nullptr, IID_IClassFactory, &object), E_NOINTERFACE);
        TAV_VERIFY(object == nullptr);
        // A command left over from the failed request would still be counted, and the answer would
        // be S_FALSE.
        TAV_COMPARE_HR(dll.canUnloadNow(), S_OK);
    }
    {
        Row r("one command alive, then released");
        IExplorerCommand* command = nullptr;
        TAV_COMPARE_HR(
            factory->CreateInstance(nullptr, IID_IExplorerCommand, reinterpret_cast<void**>(&command)), S_OK);
        TAV_VERIFY(command != nullptr);
        // S_FALSE is a success code, so a check with SUCCEEDED could not tell it from S_OK. The
        // exact value has to be compared.
        TAV_COMPARE_HR(dll.canUnloadNow(), S_FALSE);
        if (command) {
            TAV_COMPARE(command->AddRef(), 2UL);
            TAV_COMPARE(command->Release(), 1UL);
            TAV_COMPARE(command->Release(), 0UL);
        }
        TAV_COMPARE_HR(dll.canUnloadNow(), S_OK);
    }
    {
        Row r("a server lock");
        TAV_COMPARE_HR(factory->LockServer(TRUE), S_OK);
        // The lock belongs to the library and not to the factory that set it: it holds after this
        // factory is gone, and another factory can take it back.
        factory->Release();
        // The pointer is cleared so that the release at the end of the test does not touch the
        // factory again.
        factory = nullptr;
        TAV_COMPARE_HR(dll.canUnloadNow(), S_FALSE);
        IClassFactory* again = nullptr;
        dll.getClassObject(kCommandClassId, IID_IClassFactory, reinterpret_cast<void**>(&again));
        TAV_COMPARE_HR(again->LockServer(FALSE), S_OK);
        again->Release();
        TAV_COMPARE_HR(dll.canUnloadNow(), S_OK);
    }
    if (factory)
        factory->Release();
}

TAV_TEST(commandAnswersItsInterfaces) {
    ContextMenuLibrary& dll = library();
    IExplorerCommand* command = dll.createCommand();
    TAV_VERIFY(command != nullptr);
    if (!command)
        return;

    IObjectWithSite* withSite = nullptr;
    TAV_COMPARE_HR(command->QueryInterface(IID_IObjectWithSite, reinterpret_cast<void**>(&withSite)), S_OK);
    IUnknown* identityA = nullptr;
    IUnknown* identityB = nullptr;
    command->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identityA));
    withSite->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identityB));
    // COM tells objects apart by their IUnknown pointer, so each interface of one object has to
    // return the same one.
    TAV_VERIFY(identityA != nullptr && identityA == identityB);
    IExplorerCommand* back = nullptr;
    TAV_COMPARE_HR(withSite->QueryInterface(IID_IExplorerCommand, reinterpret_cast<void**>(&back)), S_OK);
    TAV_VERIFY(back == command);
    void* none = kGarbage;
    TAV_COMPARE_HR(command->QueryInterface(IID_IClassFactory, &none), E_NOINTERFACE);
    TAV_VERIFY(none == nullptr);

    GUID name = {};
    TAV_COMPARE_HR(command->GetCanonicalName(&name), S_OK);
    TAV_VERIFY(IsEqualGUID(name, kCommandClassId));
    // All bits start set because ECF_DEFAULT is 0: with flags starting at 0, a GetFlags that wrote
    // nothing would pass.
    EXPCMDFLAGS flags = ~EXPCMDFLAGS(0);
    TAV_COMPARE_HR(command->GetFlags(&flags), S_OK);
    TAV_COMPARE(flags, EXPCMDFLAGS(ECF_DEFAULT));
    LPWSTR tip = reinterpret_cast<LPWSTR>(kGarbage);
    TAV_COMPARE_HR(command->GetToolTip(nullptr, &tip), E_NOTIMPL);
    TAV_VERIFY(tip == nullptr);
    IEnumExplorerCommand* sub = reinterpret_cast<IEnumExplorerCommand*>(kGarbage);
    TAV_COMPARE_HR(command->EnumSubCommands(&sub), E_NOTIMPL);
    TAV_VERIFY(sub == nullptr);

    // All five references are one object's: the count goes to 0 with the last.
    identityA->Release();
    identityB->Release();
    back->Release();
    withSite->Release();
    TAV_COMPARE(command->Release(), 0UL);
    TAV_COMPARE_HR(dll.canUnloadNow(), S_OK);
}

TAV_TEST(keepsOneReferenceToItsSite) {
    ContextMenuLibrary& dll = library();
    IExplorerCommand* command = dll.createCommand();
    if (!command)
        return;
    IObjectWithSite* withSite = nullptr;
    command->QueryInterface(IID_IObjectWithSite, reinterpret_cast<void**>(&withSite));
    CountedSite site;

    void* got = kGarbage;
    // With no site set the answer is E_FAIL, and the out pointer is cleared all the same.
    TAV_COMPARE_HR(withSite->GetSite(IID_IUnknown, &got), E_FAIL);
    TAV_VERIFY(got == nullptr);

    TAV_COMPARE_HR(withSite->SetSite(&site), S_OK);
    TAV_COMPARE(site.count(), 2L);
    TAV_COMPARE_HR(withSite->SetSite(&site), S_OK);
    // Setting the same site again has to balance: one reference taken and one given up leaves 2,
    // where 3 would be a leak and 1 a site no longer held.
    TAV_COMPARE(site.count(), 2L);

    TAV_COMPARE_HR(withSite->GetSite(IID_IUnknown, &got), S_OK);
    TAV_VERIFY(got == static_cast<IUnknown*>(&site));
    // GetSite gives the caller a reference of its own: the test's, the command's and this one make
    // 3. The release below returns it.
    TAV_COMPARE(site.count(), 3L);
    site.Release();

    got = nullptr;
    // The site answers this interface with E_NOINTERFACE and leaves kGarbage in the pointer. The
    // null expected next shows that the command does not pass that value on.
    TAV_COMPARE_HR(withSite->GetSite(IID_IShellItem, &got), E_NOINTERFACE);
    TAV_VERIFY(got == nullptr);

    TAV_COMPARE_HR(withSite->SetSite(nullptr), S_OK);
    TAV_COMPARE(site.count(), 1L);
    TAV_COMPARE_HR(withSite->GetSite(IID_IUnknown, &got), E_FAIL);

    // The last release of the command lets go of a site still held.
    withSite->SetSite(&site);
    TAV_COMPARE(site.count(), 2L);
    withSite->Release();
    // Both pointers are to one object, so this second release is the one that destroys it. It has
    // to happen before the test returns, while the site on the stack still exists.
    command->Release();
    TAV_COMPARE(site.count(), 1L);
    TAV_COMPARE_HR(dll.canUnloadNow(), S_OK);
}

TAV_TEST(nullOutPointersGetEPointer) {
    ContextMenuLibrary& dll = library();
    IClassFactory* factory = nullptr;
    dll.getClassObject(kCommandClassId, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    IExplorerCommand* command = dll.createCommand();
    TAV_VERIFY(factory && command);
    if (!factory || !command)
        return;
    IObjectWithSite* withSite = nullptr;
    command->QueryInterface(IID_IObjectWithSite, reinterpret_cast<void**>(&withSite));

    struct Case {
        const char* name;
        // Each call is wrapped so that it runs inside its own row. The lambdas capture the
        // pointers by reference, so factory, command and withSite must stay alive until the loop
        // is done.
        std::function<HRESULT()> call;
    };
    // The null check has to come before every other answer. The other class would otherwise give
    // CLASS_E_CLASSNOTAVAILABLE, GetToolTip and EnumSubCommands E_NOTIMPL, and GetSite, with no
    // site set, E_FAIL.
    const Case cases[] = {
        {"DllGetClassObject",
         [&] { return dll.getClassObject(kCommandClassId, IID_IClassFactory, nullptr); }},
        {"DllGetClassObject, other class",
         [&] { return dll.getClassObject(kOtherClassId, IID_IClassFactory, nullptr); }},
        {"DllGetActivationFactory", [&] { return dll.getActivationFactory(nullptr, nullptr); }},
        {"factory QueryInterface", [&] { return factory->QueryInterface(IID_IClassFactory, nullptr); }},
        {"CreateInstance", [&] { return factory->CreateInstance(nullptr, IID_IExplorerCommand, nullptr); }},
        {"command QueryInterface", [&] { return command->QueryInterface(IID_IExplorerCommand, nullptr); }},
        {"site QueryInterface", [&] { return withSite->QueryInterface(IID_IExplorerCommand, nullptr); }},
        {"GetTitle", [&] { return command->GetTitle(nullptr, nullptr); }},
        {"GetIcon", [&] { return command->GetIcon(nullptr, nullptr); }},
        {"GetToolTip", [&] { return command->GetToolTip(nullptr, nullptr); }},
        {"GetCanonicalName", [&] { return command->GetCanonicalName(nullptr); }},
        {"GetState", [&] { return command->GetState(nullptr, TRUE, nullptr); }},
        {"GetFlags", [&] { return command->GetFlags(nullptr); }},
        {"EnumSubCommands", [&] { return command->EnumSubCommands(nullptr); }},
        {"GetSite", [&] { return withSite->GetSite(IID_IUnknown, nullptr); }},
    };
    for (const Case& row : cases) {
        Row r(row.name);
        TAV_COMPARE_HR(row.call(), E_POINTER);
    }
    // Nothing was made on the way.
    withSite->Release();
    TAV_COMPARE(command->Release(), 0UL);
    TAV_COMPARE(factory->Release(), 0UL);
    TAV_COMPARE_HR(dll.canUnloadNow(), S_OK);
}

TAV_TEST(countsObjectsMadeOnManyThreads) {
    ContextMenuLibrary& dll = library();
    constexpr int kThreads = 8;
    // 8 threads of 300 rounds make 2400 commands and as many locks. A count that was not atomic
    // could lose an update among them, and the last canUnloadNow would then not find it at zero.
    constexpr int kRounds = 300;
    std::mutex mutex;
    std::condition_variable changed;
    int holding = 0;
    bool letGo = false;
    // The threads only count their failures here. The checks themselves run on the main thread,
    // after the joins.
    std::atomic<int> failures{0};

    auto work = [&] {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        IClassFactory* factory = nullptr;
        if (FAILED(
                dll.getClassObject(kCommandClassId, IID_IClassFactory, reinterpret_cast<void**>(&factory)))) {
            ++failures;
            return;
        }
        for (int round = 0; round < kRounds; ++round) {
            IExplorerCommand* command = nullptr;
            if (FAILED(factory->CreateInstance(nullptr, IID_IExplorerCommand,
                                               reinterpret_cast<void**>(&command)))) {
                ++failures;
                continue;
            }
            IObjectWithSite* withSite = nullptr;
            command->QueryInterface(IID_IObjectWithSite, reinterpret_cast<void**>(&withSite));
            // The lock is set and taken back between the two releases, so that locks and objects
            // change the library's count in mixed order across the threads.
            factory->LockServer(TRUE);
            if (withSite->Release() != 1)
                ++failures;
            factory->LockServer(FALSE);
            if (command->Release() != 0)
                ++failures;
        }
        // Each thread keeps one command and one lock until all of them hold theirs.
        IExplorerCommand* kept = nullptr;
        factory->CreateInstance(nullptr, IID_IExplorerCommand, reinterpret_cast<void**>(&kept));
        factory->LockServer(TRUE);
        {
            std::unique_lock<std::mutex> lock(mutex);
            ++holding;
            // The main thread and the workers wait on the same condition variable, each for its
            // own predicate. Waking just one could wake a worker while the main thread is the one
            // that has to look.
            changed.notify_all();
            changed.wait(lock, [&] { return letGo; });
        }
        factory->LockServer(FALSE);
        if (!kept || kept->Release() != 0)
            ++failures;
        // The factory has to go before CoUninitialize, after which this thread may no longer use
        // COM objects.
        factory->Release();
        CoUninitialize();
    };

    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back(work);
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return holding == kThreads; });
        // With holding at 8, each thread has set its lock and none can take it back before letGo,
        // which needs the mutex held here. The answer is therefore certain and not a matter of
        // timing.
        TAV_COMPARE_HR(dll.canUnloadNow(), S_FALSE);
        letGo = true;
        changed.notify_all();
    }
    // The mutex is free again at this point. A worker must take it once more to return from its
    // wait, so joining inside the block above would never end.
    for (std::thread& thread : threads)
        thread.join();
    TAV_COMPARE(failures.load(), 0);
    TAV_COMPARE_HR(dll.canUnloadNow(), S_OK);
}

TAV_TEST(createdThroughTheRegistry) {
    // The entries that an installer for all users writes for the class.
    const std::wstring key =
        L"Software\\Classes\\CLSID\\{535EE511-ACE7-4844-B3D1-8A5E88CE3900}\\InprocServer32";
    const std::wstring dll = TavWinTest::environment(L"TAVRO_TEST_DLL");
    // This matches the apartment that the thread enters below, so COM creates the object directly
    // in it. With a model that did not fit, COM would put the object in another apartment and need
    // a proxy for its interface.
    const std::wstring threading = L"Apartment";
    HKEY handle = nullptr;
    // Writing below HKEY_LOCAL_MACHINE takes administrator rights; without them the call fails
    // with an access error.
    TAV_COMPARE(
        RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &handle, nullptr),
        LONG(ERROR_SUCCESS));
    // A null value name means the key's default value, which is where COM looks for the path of
    // the library.
    RegSetValueExW(handle, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(dll.c_str()),
                   DWORD((dll.size() + 1) * sizeof(wchar_t)));
    // The size is in bytes and includes the closing null, as REG_SZ requires: Apartment has 9
    // letters, so (9 + 1) * 2 = 20 bytes.
    RegSetValueExW(handle, L"ThreadingModel", 0, REG_SZ, reinterpret_cast<const BYTE*>(threading.c_str()),
                   DWORD((threading.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(handle);

    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    IExplorerCommand* command = nullptr;
    // COM finds the library by the class ID alone, so the GUID spelled out in the key has to be
    // the same as kCommandClassId.
    TAV_COMPARE_HR(CoCreateInstance(kCommandClassId, nullptr, CLSCTX_INPROC_SERVER, IID_IExplorerCommand,
                                    reinterpret_cast<void**>(&command)),
                   S_OK);
    if (command) {
        GUID name = {};
        TAV_COMPARE_HR(command->GetCanonicalName(&name), S_OK);
        TAV_VERIFY(IsEqualGUID(name, kCommandClassId));
        // The release has to come before CoUninitialize, which unloads the libraries that COM
        // loaded for this thread; the command's code could be gone by then.
        command->Release();
    }
    CoUninitialize();
}
