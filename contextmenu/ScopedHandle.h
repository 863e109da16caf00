#pragma once

#include <windows.h>

#include <objbase.h>

#include <utility>

namespace TavroContextMenu {

/// Owns a kernel handle and closes it once. Both null and INVALID_HANDLE_VALUE mean "none".
class ScopedHandle {
public:
    ScopedHandle() = default;
    explicit ScopedHandle(HANDLE handle) noexcept
        : mHandle(handle) {}
    ScopedHandle(const ScopedHandle&) = delete;
    ScopedHandle& operator=(const ScopedHandle&) = delete;
    ~ScopedHandle() { reset(); }

    bool valid() const noexcept { return mHandle != nullptr && mHandle != INVALID_HANDLE_VALUE; }
    HANDLE get() const noexcept { return mHandle; }
    void reset(HANDLE handle = nullptr) noexcept {
        if (valid())
            CloseHandle(mHandle);
        mHandle = handle;
    }

private:
    HANDLE mHandle = nullptr;
};

/// Owns a block that COM's task allocator gave out (a shell item's name, for one).
template <typename T> class ScopedCoTaskMem {
public:
    ScopedCoTaskMem() = default;
    ScopedCoTaskMem(const ScopedCoTaskMem&) = delete;
    ScopedCoTaskMem& operator=(const ScopedCoTaskMem&) = delete;
    ~ScopedCoTaskMem() { CoTaskMemFree(mPointer); }

    T* get() const noexcept { return mPointer; }
    /// For an out parameter: frees what is held and hands out the slot.
    T** put() noexcept {
        CoTaskMemFree(mPointer);
        mPointer = nullptr;
        return &mPointer;
    }

private:
    T* mPointer = nullptr;
};

/// Holds one reference to a COM object.
template <typename T> class ScopedComPtr {
public:
    ScopedComPtr() = default;
    ScopedComPtr(const ScopedComPtr&) = delete;
    ScopedComPtr& operator=(const ScopedComPtr&) = delete;
    ~ScopedComPtr() { reset(); }

    T* get() const noexcept { return mPointer; }
    T* operator->() const noexcept { return mPointer; }
    explicit operator bool() const noexcept { return mPointer != nullptr; }
    T** put() noexcept {
        reset();
        return &mPointer;
    }
    void reset() noexcept {
        if (mPointer)
            mPointer->Release();
        mPointer = nullptr;
    }

private:
    T* mPointer = nullptr;
};

/// The process's environment block, as GetEnvironmentStringsW hands it out.
class ScopedEnvironmentStrings {
public:
    ScopedEnvironmentStrings() noexcept
        : mBlock(GetEnvironmentStringsW()) {}
    ScopedEnvironmentStrings(const ScopedEnvironmentStrings&) = delete;
    ScopedEnvironmentStrings& operator=(const ScopedEnvironmentStrings&) = delete;
    ~ScopedEnvironmentStrings() {
        if (mBlock)
            FreeEnvironmentStringsW(mBlock);
    }

    const wchar_t* get() const noexcept { return mBlock; }

private:
    wchar_t* mBlock = nullptr;
};

} // namespace TavroContextMenu
