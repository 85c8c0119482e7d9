/*
 * Text is stored as raw UTF-16 code units without a terminator, so a caller ends each string with
 * appendNullChar; a second one closes a double-zero-terminated list.
 */
#include "platform/util/ByteBuffer.h"

#include <cstring>

void ByteBuffer::setWithLpbyte(const BYTE* bytes, DWORD count) {
    m_bytes.assign(bytes, bytes + (bytes ? count : 0));
}

CQuorvelString ByteBuffer::getAsStringValue() const {
    // Division drops an odd last byte: 7 bytes give 3 characters.
    std::wstring text(m_bytes.size() / sizeof(wchar_t), L'\0');
    std::memcpy(text.data(), m_bytes.data(), text.size() * sizeof(wchar_t));
    text.resize(wcsnlen(text.c_str(), text.size()));
    return CQuorvelString(std::move(text));
}

void ByteBuffer::append(const CQuorvelString& text) {
    const auto* bytes = reinterpret_cast<const BYTE*>(text.c_str());
    m_bytes.insert(m_bytes.end(), bytes, bytes + text.GetLength() * sizeof(wchar_t));
}

void ByteBuffer::appendNullChar() {
    m_bytes.insert(m_bytes.end(), sizeof(wchar_t), 0);
}
