// COM on the window's thread, and interface pointers, for the window and its tests.
#pragma once

#include <windows.h>
#include <objbase.h>

namespace changer::toolwindow {

// ole32, loaded from the system's folder when COM is first started, once the window shows:
// imported, it and the libraries it needs load before the program's first line, a few
// milliseconds of the window's start under Wine. Its calls are null where it did not load.
struct Ole32 {
    HMODULE module = LoadLibraryExW(L"ole32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    decltype(&CoInitializeEx) initialize = proc<decltype(&CoInitializeEx)>("CoInitializeEx");
    decltype(&CoUninitialize) uninitialize = proc<decltype(&CoUninitialize)>("CoUninitialize");
    decltype(&CoCreateInstance) create = proc<decltype(&CoCreateInstance)>("CoCreateInstance");

    static const Ole32& get() {
        static const Ole32 loaded;
        return loaded;
    }

private:
    template <class F>
    F proc(const char* name) const {
        return module ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
    }
};

// COM on this thread, for as long as the object lives, once start() said yes.
class ComApartment {
public:
    ComApartment() = default;
    ~ComApartment() {
        if (started_) Ole32::get().uninitialize();
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;
    bool start() {
        const Ole32& ole = Ole32::get();
        if (!started_ && ole.initialize && ole.uninitialize)
            started_ = SUCCEEDED(ole.initialize(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE));
        return started_;
    }

private:
    bool started_ = false;
};

// A COM interface pointer released once.
template <class T>
class Com {
public:
    Com() = default;
    ~Com() {
        if (p_) p_->Release();
    }
    Com(const Com&) = delete;
    Com& operator=(const Com&) = delete;
    T** out() { return &p_; }
    T* operator->() const { return p_; }
    T* get() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

private:
    T* p_ = nullptr;
};

}  // namespace changer::toolwindow
