#include "app/HelpTopics.h"

#include <shellapi.h>

#include "app/AppGlobals.h"
#include "platform/coms/NetworkInterfaces.h"
#include "platform/util/ComScope.h"
#include "resources/TextIds.h"

CQuorvelString FormatHelpPath(const CQuorvelString& helpPath, const wchar_t* topic) {
    const int at = helpPath.Find(L"%s");
    if (at < 0) {
        return helpPath;
    }
    return helpPath.Left(at) + topic + helpPath.Mid(at + 2);
}

HelpSystem HelpSystem::Real() {
    return {NetworkInterfaces::CanUserAccessInternet, [](const CQuorvelString& target) {
                ShellExecuteW(nullptr, L"open", target, nullptr, nullptr, SW_SHOWNORMAL);
            }};
}

void ShowHelpTopic(const wchar_t* topic) {
    ShowHelpTopic(HelpPath(), topic, HelpSystem::Real());
}

void ShowHelpTopic(const CQuorvelString& helpPath, const wchar_t* topic, const HelpSystem& system) {
    // With no help installed the shell would open whatever an empty name
    // means to it, such as the current folder.
    if (helpPath.IsEmpty()) {
        return;
    }
    if (helpPath.Find(L"http:") >= 0 && !system.canReachInternet()) {
        MessageBeep(MB_ICONWARNING);
        MessageBoxW(nullptr, LoadText(IDS_HELP_NO_INTERNET), LoadText(IDS_HELP_BUTTON),
                    MB_ICONWARNING | MessageBoxReadingFlags());
        return;
    }
    // The shell may hand the path to extensions that need COM on this thread.
    ComScope com(COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    system.open(FormatHelpPath(helpPath, topic));
}
