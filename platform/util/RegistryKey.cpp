/*
 * Reads string values from a registry key that is either borrowed or owned. OpenRegistryKey puts a
 * newly opened key into an existing object, and Close, which the destructor also runs, releases
 * owned keys only.
 */
#include "platform/util/RegistryKey.h"

#include <vector>

RegistryKey::RegistryKey(HKEY rootKey, bool flag) : m_key(rootKey), m_ownsKey(flag) {}

RegistryKey::~RegistryKey() {
    Close();
}

void RegistryKey::Close() {
    if (m_ownsKey && m_key != nullptr) {
        RegCloseKey(m_key);
    }
    m_key = nullptr;
    m_ownsKey = false;
}

bool RegistryKey::OpenRegistryKey(RegistryKey& key, HKEY parent, const wchar_t* subkeyPath,
                                  REGSAM access) {
    HKEY opened = nullptr;
    if (RegOpenKeyExW(parent, subkeyPath, 0, access, &opened) != ERROR_SUCCESS) {
        return false;
    }
    // The old key is closed only after the new one has opened, so a failure leaves the object
    // unchanged, and the parent may be the object's own handle.
    key.Close();
    key.m_key = opened;
    key.m_ownsKey = true;
    return true;
}

CQuorvelString RegistryKey::GetStringValue(const wchar_t* name, const wchar_t* defaultValue) const {
    if (m_key == nullptr) {
        return CQuorvelString(defaultValue);
    }
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExW(m_key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ)) {
        return CQuorvelString(defaultValue);
    }
    // The size is in bytes: 10 bytes give 5 characters plus one. The extra place holds a
    // terminator, since registry data need not end with one.
    std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 1, L'\0');
    if (RegQueryValueExW(m_key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()),
                         &size) != ERROR_SUCCESS) {
        return CQuorvelString(defaultValue);
    }
    buffer.back() = L'\0';
    return CQuorvelString(buffer.data());
}
