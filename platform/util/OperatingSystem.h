#pragma once

#include <windows.h>

#include "platform/util/CQuorvelString.h"

// Operating-system services. One object owns at most one loaded module.
class OperatingSystem {
public:
    OperatingSystem() = default;
    ~OperatingSystem();
    OperatingSystem(const OperatingSystem&) = delete;
    OperatingSystem& operator=(const OperatingSystem&) = delete;

    static bool IsUiThemeEnabled();
    // A bare name (no path separator) is a system DLL and is loaded from the
    // system folder only; a path is loaded from exactly that place.
    HMODULE LoadModule(const wchar_t* path, bool flag);
    void UnloadModule();
    static bool FileExists(const wchar_t* path);

private:
    HMODULE m_module = nullptr;
};

// The full path of a module's file cut after its last backslash (kept), or
// empty when the path holds no backslash.
CQuorvelString GetModuleDirectory(HMODULE module);
