// COM on the window's thread, and interface pointers, for the window and its tests.
#pragma once

#include <windows.h>
#include <objbase.h>

namespace changer::toolwindow {

// COM on this thread, for as long as the object lives, once start() said yes.
class ComApartment {
public:
    ComApartment() = default;
    ~ComApartment() {
        if (started_) CoUninitialize();
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;
    bool start() {
        if (!started_) started_ = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE));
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
