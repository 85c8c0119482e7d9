/*
 * Finds quoted option values by plain text search and fills the start-up options from them.
 */
#include "app/CommandLine.h"

CQuorvelString GetCommandLineOption(const CQuorvelString& commandLine, const wchar_t* option) {
    const int at = commandLine.Find(option);
    if (at < 0) {
        return {};
    }
    // Skips the option's two characters. In -f " b " the quotes are at 3 and 7, so Mid(4, 3) takes
    // the b with its blanks and trimming leaves b.
    const int open = commandLine.Find(L'"', at + 2);
    if (open < 0) {
        return {};
    }
    const int close = commandLine.Find(L'"', open + 1);
    if (close < 0) {
        return {};
    }
    CQuorvelString value = commandLine.Mid(open + 1, close - open - 1);
    return value.Trim();
}

StartupOptions ReadStartupOptions(const CQuorvelString& commandLine) {
    StartupOptions options;
    options.bookPath = GetCommandLineOption(commandLine, L"-f");
    options.targetPath = GetCommandLineOption(commandLine, L"-p");
    if (options.bookPath.IsEmpty()) {
        return options;
    }
    // Only the presence of a value counts: "0" sets the flag as well, while blanks alone trim to
    // empty and leave it false.
    options.fileLocked = !GetCommandLineOption(commandLine, L"-t").IsEmpty();
    options.readOnly = !GetCommandLineOption(commandLine, L"-^").IsEmpty();
    options.printerName = GetCommandLineOption(commandLine, L"-n");
    options.helpPath = GetCommandLineOption(commandLine, L"-h");
    options.helpPathFromRegistry = options.helpPath.IsBlank();
    return options;
}
