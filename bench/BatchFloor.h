#pragma once

// What writing a book in one engine batch costs on this system before the
// engine does any work of its own: the floor every bulk change stands on.

#include <windows.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "bench/Stopwatch.h"

// The file work of a batch that writes a book's bytes in `changes` changes,
// as the engine does it: the file mapped past the log (the engine's first
// step is 1 MB), which extends it, the bytes ahead of each copy written as
// zeros 64 KB at a time, each change's frame and commit block copied into the
// view, then unmapped, cut to the bytes used and flushed once.
// Milliseconds; 0 when the system refused a step.
inline double WriteAsABatch(const std::wstring& path, std::string_view bytes, size_t changes) {
    constexpr size_t kStart = 8192; // the two commit blocks before the log
    constexpr size_t kBlock = 128;
    constexpr size_t kGrowth = 1024 * 1024;
    constexpr size_t kPiece = 64 * 1024;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return 0;
    }
    if (bytes.size() <= kStart || changes == 0) {
        CloseHandle(file);
        return 0;
    }
    Stopwatch watch;
    DWORD written = 0;
    WriteFile(file, bytes.data(), kStart, &written, nullptr);
    const size_t mapped = kStart + std::max(kGrowth, bytes.size());
    HANDLE section =
        CreateFileMappingW(file, nullptr, PAGE_READWRITE, 0, static_cast<DWORD>(mapped), nullptr);
    auto* view = section == nullptr
                     ? nullptr
                     : static_cast<uint8_t*>(MapViewOfFile(section, FILE_MAP_WRITE, 0, 0, mapped));
    if (section != nullptr) {
        CloseHandle(section);
    }
    if (view == nullptr) {
        CloseHandle(file);
        DeleteFileW(path.c_str());
        return 0;
    }
    static const std::array<uint8_t, kPiece> zeros{};
    size_t zeroed = kStart;
    const size_t frame = (bytes.size() - kStart) / changes + 1;
    for (size_t at = kStart; at < bytes.size(); at += frame) {
        const size_t size = std::min(frame, bytes.size() - at);
        if (at + size > zeroed) {
            const size_t to = std::min(mapped, (at + size + kPiece - 1) / kPiece * kPiece);
            LARGE_INTEGER from;
            from.QuadPart = static_cast<LONGLONG>(zeroed);
            SetFilePointerEx(file, from, nullptr, FILE_BEGIN);
            WriteFile(file, zeros.data(), static_cast<DWORD>(to - zeroed), &written, nullptr);
            zeroed = to;
        }
        std::memcpy(view + at, bytes.data() + at, size);
        std::memcpy(view, bytes.data(), kBlock);
    }
    FlushViewOfFile(view, 0);
    UnmapViewOfFile(view);
    LARGE_INTEGER end;
    end.QuadPart = static_cast<LONGLONG>(bytes.size());
    SetFilePointerEx(file, end, nullptr, FILE_BEGIN);
    SetEndOfFile(file);
    FlushFileBuffers(file);
    const double took = watch.Milliseconds();
    CloseHandle(file);
    DeleteFileW(path.c_str());
    return took;
}
