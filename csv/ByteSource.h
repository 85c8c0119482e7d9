#pragma once

#include <algorithm>
#include <string_view>

namespace csv {

// Where a reader takes its bytes from, a window at a time, so that a file is
// read through one small buffer instead of being held whole.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // The next bytes not yet taken: `count` of them, fewer only at the end.
    // The view is valid until the next call.
    virtual std::string_view Ahead(size_t count) = 0;
    // The reader is done with that many of the bytes ahead.
    virtual void Take(size_t count) = 0;
};

// Bytes that are in memory already, handed out where they lie.
class BytesInMemory final : public ByteSource {
public:
    explicit BytesInMemory(std::string_view bytes) : m_rest(bytes) {}
    std::string_view Ahead(size_t count) override { return m_rest.substr(0, count); }
    void Take(size_t count) override { m_rest.remove_prefix(std::min(count, m_rest.size())); }

private:
    std::string_view m_rest;
};

// Every byte the source has left, asked for a window at first and twice as
// many each time after.
inline std::string_view AllAhead(ByteSource& source, size_t window) {
    for (size_t count = std::max<size_t>(window, 1);; count *= 2) {
        if (const std::string_view bytes = source.Ahead(count); bytes.size() < count) {
            return bytes;
        }
    }
}

} // namespace csv
