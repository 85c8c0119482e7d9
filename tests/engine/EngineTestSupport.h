#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "AppDriver.h"

std::vector<uint8_t> ReadFileBytes(const std::wstring& path);
bool WriteFileBytes(const std::wstring& path, const std::vector<uint8_t>& bytes);
// The folder of the test program, with its final backslash.
std::wstring ProgramFolder();
std::string ToCodePage(const std::wstring& text);
std::wstring FromCodePage(const std::string& text);
