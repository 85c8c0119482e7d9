#pragma once

#include <functional>

#include "platform/util/CQuorvelString.h"

// The help path with the topic in place of its first "%s"; every other "%"
// stays as written, since the path comes from the command line or registry.
CQuorvelString FormatHelpPath(const CQuorvelString& helpPath, const wchar_t* topic);

// What opening a help topic asks of the system. Tests give their own answers.
struct HelpSystem {
    // Whether the user may reach the internet (the communications library).
    std::function<bool()> canReachInternet;
    // Opens the formatted help path; COM is initialised on the thread meanwhile.
    std::function<void(const CQuorvelString& target)> open;

    // The communications library's answer and the shell.
    static HelpSystem Real();
};

// Opens one topic of the product's help through the start-up help path; a web
// help is opened only when the user may reach the internet.
void ShowHelpTopic(const wchar_t* topic);
// The same through a given help path and system. An empty path opens nothing.
void ShowHelpTopic(const CQuorvelString& helpPath, const wchar_t* topic, const HelpSystem& system);
