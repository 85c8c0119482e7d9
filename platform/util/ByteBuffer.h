#pragma once

#include <windows.h>

#include <vector>

#include "platform/util/CQuorvelString.h"

// An owned, growable run of bytes; builds double-zero-terminated lists and file images.
class ByteBuffer {
public:
    ByteBuffer() = default;

    void setWithLpbyte(const BYTE* bytes, DWORD count);
    BYTE* getLpbyte() { return m_bytes.data(); }
    const BYTE* getLpbyte() const { return m_bytes.data(); }
    DWORD getDword() const { return static_cast<DWORD>(m_bytes.size()); }
    // The bytes read as UTF-16 text, up to the first zero character.
    CQuorvelString getAsStringValue() const;
    void append(const CQuorvelString& text);
    void appendNullChar();

private:
    std::vector<BYTE> m_bytes;
};
