#pragma once

#include "platform/util/CQuorvelString.h"

// The value of a two-character option: the text between the first pair of
// double quotes after the option's first occurrence anywhere on the line,
// trimmed; empty when the option or the quotes are missing.
CQuorvelString GetCommandLineOption(const CQuorvelString& commandLine, const wchar_t* option);
