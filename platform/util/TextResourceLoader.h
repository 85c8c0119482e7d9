#pragma once

#include <windows.h>

#include "platform/util/CQuorvelString.h"

// The text library of the user-interface language (or of a fax printer),
// loaded once for the whole process.
class TextResourceLoader {
public:
    // The language folder name of the user's UI language, such as "ENU".
    static CQuorvelString GetCurrentUserUILanguage();
    static bool Initialize(const wchar_t* textLibraryPath, bool flag);
    static bool Initialize(HANDLE printerHandle, bool flag);
    static CQuorvelString GenerateTextDllFilePath(HANDLE printerHandle);
    static CQuorvelString LoadStringW(UINT id);
    static bool IsRightToLeftLanguage();
    // The path of the library actually loaded (after any fall-back), or empty.
    static CQuorvelString LoadedLibraryPath();
};

// Where the text library of a language lies beside the program.
CQuorvelString TextLibraryPathFor(const CQuorvelString& programFolder,
                                  const CQuorvelString& language);

// Loads a text library as a data file. When it cannot be loaded the library of
// the user's UI language beside the program is tried, then the English one, so
// that texts never come back empty while any library is installed.
HMODULE LoadTextLibraryWithFallback(const wchar_t* path, CQuorvelString* loadedPath);

// The text with that id from a loaded text library; empty when there is none.
CQuorvelString LoadTextFromLibrary(HMODULE library, UINT id);
