#pragma once

#include <windows.h>

#include "platform/util/CQuorvelString.h"

// Loads texts from one text library; the program keeps one for its whole run.
class ResourceLoader {
public:
    ResourceLoader() = default;
    ~ResourceLoader();
    ResourceLoader(const ResourceLoader&) = delete;
    ResourceLoader& operator=(const ResourceLoader&) = delete;

    bool LoadDll(const wchar_t* path);
    CQuorvelString LoadStringW(UINT id) const;

private:
    HMODULE m_library = nullptr;
};
