#pragma once

#include <objbase.h>

// Joins the calling thread to a COM apartment for the scope's life, and leaves
// it again only when joining succeeded (a thread already in another kind of
// apartment stays as it was).
class ComScope {
public:
    explicit ComScope(DWORD flags = COINIT_APARTMENTTHREADED)
        : m_result(CoInitializeEx(nullptr, flags)) {}
    ~ComScope() {
        if (SUCCEEDED(m_result)) {
            CoUninitialize();
        }
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;

private:
    HRESULT m_result;
};
