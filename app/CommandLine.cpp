#include "app/CommandLine.h"

CQuorvelString GetCommandLineOption(const CQuorvelString& commandLine, const wchar_t* option) {
    const int at = commandLine.Find(option);
    if (at < 0) {
        return {};
    }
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
