/*
 * Finds, loads and reads the DLLs that hold the program's texts. Initialize takes a path, or
 * derives one from a printer's driver folder, and passes it to LoadTextLibraryWithFallback, which
 * tries it and then the libraries beside the program. The module, its path and its reading
 * direction are kept in one process-wide record that the other static methods read, so Initialize
 * must succeed before they return anything useful. The free functions work without that record and
 * also serve other owners of a library.
 */
#include "platform/util/TextResourceLoader.h"

#include <winspool.h>

#include "platform/util/OperatingSystem.h"

namespace {

struct LoadedTextLibrary {
    HMODULE module = nullptr;
    CQuorvelString path;
    bool rightToLeft = false;

    ~LoadedTextLibrary() {
        if (module != nullptr) {
            FreeLibrary(module);
        }
    }
};

// The record is created at first use and its destructor frees the library when the process ends
// normally.
LoadedTextLibrary& TextLibrary() {
    static LoadedTextLibrary library;
    return library;
}

HMODULE LoadAsData(const wchar_t* path) {
    if (path == nullptr || *path == L'\0' || !OperatingSystem::FileExists(path)) {
        return nullptr;
    }
    // Loaded as data, the file only supplies resources; none of its code runs.
    return LoadLibraryExW(path, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
}

BOOL CALLBACK TakeFirstLanguage(HMODULE, LPCWSTR, LPCWSTR, WORD language, LONG_PTR param) {
    *reinterpret_cast<LANGID*>(param) = language;
    // FALSE stops the enumeration, so the first language found is the one kept.
    return FALSE;
}

// The language of a text library is that of its string tables.
bool IsRightToLeftLibrary(HMODULE library) {
    LANGID language = 0;
    // Strings are stored in blocks of 16, so text 412 lies in block 412 / 16 + 1 = 26. Blocks may
    // be absent, so the search goes on until one yields a language.
    for (WORD block = 1; block < 4096 && language == 0; ++block) {
        EnumResourceLanguagesW(library, MAKEINTRESOURCEW(6), MAKEINTRESOURCEW(block),
                               TakeFirstLanguage, reinterpret_cast<LONG_PTR>(&language));
    }
    // Only the primary language counts, so all regional forms of Arabic are treated alike. If no
    // language was found, the library is taken as left-to-right.
    switch (PRIMARYLANGID(language)) {
    case LANG_HEBREW:
    case LANG_ARABIC:
    case LANG_FARSI:
    case LANG_URDU:
    case LANG_SYRIAC:
    case LANG_DIVEHI:
        return true;
    default:
        return false;
    }
}

} // namespace

CQuorvelString TextLibraryPathFor(const CQuorvelString& programFolder,
                                  const CQuorvelString& language) {
    CQuorvelString path;
    // The folder must end with a backslash, as none is added: "C:\App\" and "ENU" give
    // "C:\App\Quorvel\Language Data\V5.0\ENU\qvtxtR2.dll".
    path.Format(L"%sQuorvel\\%s\\%s\\%s\\%s", programFolder.c_str(), L"Language Data", L"V5.0",
                language.c_str(), L"qvtxtR2.dll");
    return path;
}

HMODULE LoadTextLibraryWithFallback(const wchar_t* path, CQuorvelString* loadedPath) {
    const CQuorvelString programFolder = GetModuleDirectory(nullptr);
    const CQuorvelString candidates[] = {
        CQuorvelString(path),
        TextLibraryPathFor(programFolder, TextResourceLoader::GetCurrentUserUILanguage()),
        TextLibraryPathFor(programFolder, L"ENU"),
    };
    // The order of the list is the order of preference. The caller must free the returned module;
    // loadedPath may be null and is written only on success.
    for (const CQuorvelString& candidate : candidates) {
        if (HMODULE module = LoadAsData(candidate)) {
            if (loadedPath != nullptr) {
                *loadedPath = candidate;
            }
            return module;
        }
    }
    return nullptr;
}

CQuorvelString LoadTextFromLibrary(HMODULE library, UINT id) {
    if (library == nullptr) {
        return {};
    }
    const wchar_t* text = nullptr;
    // A zero buffer size returns a read-only pointer into the resource.
    const int length = ::LoadStringW(library, id, reinterpret_cast<wchar_t*>(&text), 0);
    if (length <= 0 || text == nullptr) {
        return {};
    }
    // String resources carry a length and need no terminating null, so the length must be passed
    // on.
    return CQuorvelString(std::wstring(text, static_cast<size_t>(length)));
}

CQuorvelString TextResourceLoader::GetCurrentUserUILanguage() {
    wchar_t name[16] = {};
    const LCID locale = MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT);
    if (GetLocaleInfoW(locale, LOCALE_SABBREVLANGNAME, name, 16) == 0) {
        return CQuorvelString(L"ENU");
    }
    return CQuorvelString(name);
}

bool TextResourceLoader::Initialize(const wchar_t* textLibraryPath, bool) {
    LoadedTextLibrary& library = TextLibrary();
    CQuorvelString loadedPath;
    HMODULE module = LoadTextLibraryWithFallback(textLibraryPath, &loadedPath);
    if (module == nullptr) {
        return false;
    }
    // The old library is released only once a new one is loaded. Module, path and direction then
    // change together so that they describe the same library.
    if (library.module != nullptr) {
        FreeLibrary(library.module);
    }
    library.module = module;
    library.path = loadedPath;
    library.rightToLeft = IsRightToLeftLibrary(module);
    return true;
}

bool TextResourceLoader::Initialize(HANDLE printerHandle, bool flag) {
    // When no path can be derived from the printer, the empty path is skipped and the fallback
    // libraries are tried.
    return Initialize(GenerateTextDllFilePath(printerHandle), flag);
}

CQuorvelString TextResourceLoader::GenerateTextDllFilePath(HANDLE printerHandle) {
    if (printerHandle == nullptr) {
        return {};
    }
    // A fax printer's driver keeps its own copy of the text libraries beside its
    // driver file, in the language the printer was set up with.
    DWORD needed = 0;
    // This call has no buffer and is meant to fail; it only reports the bytes needed.
    GetPrinterDriverW(printerHandle, nullptr, 2, nullptr, 0, &needed);
    if (needed == 0) {
        return {};
    }
    // The driver strings lie in this same buffer behind the structure, so it must live until the
    // path has been copied.
    std::wstring buffer(needed / sizeof(wchar_t) + 1, L'\0');
    auto* info = reinterpret_cast<DRIVER_INFO_2W*>(buffer.data());
    if (!GetPrinterDriverW(printerHandle, nullptr, 2, reinterpret_cast<BYTE*>(buffer.data()),
                           needed, &needed) ||
        info->pDriverPath == nullptr) {
        return {};
    }
    CQuorvelString folder(info->pDriverPath);
    // Keeps the final backslash that TextLibraryPathFor relies on.
    folder = folder.Left(folder.ReverseFind(L'\\') + 1);

    wchar_t language[16] = {};
    DWORD type = 0;
    DWORD size = 0;
    CQuorvelString languageName = GetCurrentUserUILanguage();
    // The size passed is one character short of the array, 15 of 16, so the zeroed last place ends
    // the string. A missing, empty or non-string value leaves the user's UI language in force.
    if (GetPrinterDataW(printerHandle, const_cast<wchar_t*>(L"Language"), &type,
                        reinterpret_cast<BYTE*>(language), sizeof(language) - sizeof(wchar_t),
                        &size) == ERROR_SUCCESS &&
        type == REG_SZ && language[0] != L'\0') {
        languageName = language;
    }
    return TextLibraryPathFor(folder, languageName);
}

CQuorvelString TextResourceLoader::LoadStringW(UINT id) {
    // Before a successful Initialize the module is null and the text comes back empty.
    return LoadTextFromLibrary(TextLibrary().module, id);
}

bool TextResourceLoader::IsRightToLeftLanguage() {
    return TextLibrary().rightToLeft;
}

CQuorvelString TextResourceLoader::LoadedLibraryPath() {
    return TextLibrary().path;
}
