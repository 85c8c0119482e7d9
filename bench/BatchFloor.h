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
// as the engine does it: the file extended with zeros ahead of the log (the
// engine's first step is 1 MB), mapped, each change's frame and commit block
// copied into the view, then unmapped, cut to the bytes used and flushed once.
// Milliseconds; 0 when the system refused a step.
inline double WriteAsABatch(const std::wstring& path, std::string_view bytes, size_t changes) {
    constexpr size_t kStart = 8192; // the two commit blocks before the log
    constexpr size_t kBlock = 128;
    constexpr size_t kGrowth = 1024 * 1024;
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
    static const std::array<uint8_t, 64 * 1024> zeros{};
    for (size_t at = kStart; at < mapped; at += zeros.size()) {
        WriteFile(file, zeros.data(), static_cast<DWORD>(std::min(zeros.size(), mapped - at)),
                  &written, nullptr);
    }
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
    const size_t frame = (bytes.size() - kStart) / changes + 1;
    for (size_t at = kStart; at < bytes.size(); at += frame) {
        std::memcpy(view + at, bytes.data() + at, std::min(frame, bytes.size() - at));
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
