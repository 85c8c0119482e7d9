#pragma once

#include "platform/util/CQuorvelString.h"

// The value of a two-character option: the text between the first pair of
// double quotes after the option's first occurrence anywhere on the line,
// trimmed; empty when the option or the quotes are missing.
CQuorvelString GetCommandLineOption(const CQuorvelString& commandLine, const wchar_t* option);

// What the command line asks of a run.
struct StartupOptions {
    CQuorvelString bookPath;    // -f
    CQuorvelString targetPath;  // -p
    bool fileLocked = false;    // -t has a value
    bool readOnly = false;      // -^ has a value
    CQuorvelString printerName; // -n
    CQuorvelString helpPath;    // -h
    // -f was given and -h is blank: the help path comes from the registry.
    bool helpPathFromRegistry = false;
};

// The options other than -p are read only when -f has a value.
StartupOptions ReadStartupOptions(const CQuorvelString& commandLine);
