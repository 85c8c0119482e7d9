/*
 * Keeps one text library loaded and reads texts from it through the functions shared with
 * TextResourceLoader.
 */
#include "platform/util/ResourceLoader.h"

#include "platform/util/TextResourceLoader.h"

ResourceLoader::~ResourceLoader() {
    if (m_library != nullptr) {
        FreeLibrary(m_library);
    }
}

bool ResourceLoader::LoadDll(const wchar_t* path) {
    HMODULE library = LoadTextLibraryWithFallback(path, nullptr);
    if (library == nullptr) {
        return false;
    }
    // The old library is freed only now, so a failed load keeps the earlier texts available.
    if (m_library != nullptr) {
        FreeLibrary(m_library);
    }
    m_library = library;
    return true;
}

CQuorvelString ResourceLoader::LoadStringW(UINT id) const {
    return LoadTextFromLibrary(m_library, id);
}
