/*
 * Declares a registry key holder whose flag decides whether the key is closed with it.
 */
#pragma once

#include <windows.h>

#include "platform/util/CQuorvelString.h"

// Owns one open registry key and closes it.
class RegistryKey {
public:
    RegistryKey(HKEY rootKey, bool flag);
    ~RegistryKey();
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;

    static bool OpenRegistryKey(RegistryKey& key, HKEY parent, const wchar_t* subkeyPath,
                                REGSAM access);
    CQuorvelString GetStringValue(const wchar_t* name, const wchar_t* defaultValue) const;
    // Still owned by the object, and invalid once an owned key is closed.
    HKEY Handle() const { return m_key; }

private:
    void Close();

    HKEY m_key = nullptr;
    // False for a borrowed key, which Close forgets without closing.
    bool m_ownsKey = false;
};
