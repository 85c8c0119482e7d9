/*
 * Wraps Windows calls that load DLLs, test for files and find a module's folder. LoadModule and
 * UnloadModule share the one handle the object owns, which the destructor releases; the other
 * functions keep no state.
 */
#include "platform/util/OperatingSystem.h"

#include <cwchar>

namespace {

using IsAppThemedFn = BOOL(WINAPI*)();

} // namespace

OperatingSystem::~OperatingSystem() {
    UnloadModule();
}

bool OperatingSystem::IsUiThemeEnabled() {
    HMODULE theme = LoadLibraryExW(L"uxtheme.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (theme == nullptr) {
        return false;
    }
    auto isAppThemed = reinterpret_cast<IsAppThemedFn>(
        reinterpret_cast<void*>(GetProcAddress(theme, "IsAppThemed")));
    // The function lies inside the DLL, so it must be called before FreeLibrary.
    const bool themed = isAppThemed != nullptr && isAppThemed() != FALSE;
    FreeLibrary(theme);
    return themed;
}

HMODULE OperatingSystem::LoadModule(const wchar_t* path, bool) {
    // The old module goes first, even if the new path is empty or fails to load, so a handle
    // returned earlier must not be used after this call.
    UnloadModule();
    if (path == nullptr || *path == L'\0') {
        return nullptr;
    }
    const bool bareName = std::wcspbrk(path, L"\\/:") == nullptr;
    m_module = bareName ? LoadLibraryExW(path, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)
                        : LoadLibraryExW(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    return m_module;
}

void OperatingSystem::UnloadModule() {
    if (m_module != nullptr) {
        FreeLibrary(m_module);
        m_module = nullptr;
    }
}

bool OperatingSystem::FileExists(const wchar_t* path) {
    if (path == nullptr || *path == L'\0') {
        return false;
    }
    // A folder of that name does not count as a file.
    const DWORD attributes = GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

CQuorvelString GetModuleDirectory(HMODULE module) {
    wchar_t path[261] = {};
    GetModuleFileNameW(module, path, 261);
    CQuorvelString directory(path);
    const int slash = directory.ReverseFind(L'\\');
    // For "C:\App\pb.exe" the last backslash is at 6, so seven characters, "C:\App\", are kept.
    return slash < 0 ? CQuorvelString() : directory.Left(slash + 1);
}
