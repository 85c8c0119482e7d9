#include "app/HelpTopics.h"

#include <shellapi.h>

#include "app/AppGlobals.h"
#include "platform/coms/NetworkInterfaces.h"
#include "resources/TextIds.h"

CQuorvelString FormatHelpPath(const CQuorvelString& helpPath, const wchar_t* topic) {
    const int at = helpPath.Find(L"%s");
    if (at < 0) {
        return helpPath;
    }
    return helpPath.Left(at) + topic + helpPath.Mid(at + 2);
}

void ShowHelpTopic(const wchar_t* topic) {
    const CQuorvelString& helpPath = HelpPath();
    if (helpPath.Find(L"http:") >= 0 && !NetworkInterfaces::CanUserAccessInternet()) {
        MessageBeep(MB_ICONWARNING);
        MessageBoxW(nullptr, LoadText(IDS_HELP_NO_INTERNET), LoadText(IDS_HELP_BUTTON),
                    MB_ICONWARNING | MessageBoxReadingFlags());
        return;
    }
    ShellExecuteW(nullptr, L"open", FormatHelpPath(helpPath, topic), nullptr, nullptr,
                  SW_SHOWNORMAL);
}
