#pragma once

#include "platform/util/OperatingSystem.h"
#include "platform/util/TextResourceLoader.h"

// Loads the text library of a language from the build folder, as the program
// does at start.
inline bool LoadTextLibraryForTests(const wchar_t* language = L"ENU") {
    return TextResourceLoader::Initialize(TextLibraryPathFor(GetModuleDirectory(nullptr), language),
                                          false);
}
