#pragma once

#include "platform/util/CQuorvelString.h"

// The help path with the topic in place of its first "%s"; every other "%"
// stays as written, since the path comes from the command line or registry.
CQuorvelString FormatHelpPath(const CQuorvelString& helpPath, const wchar_t* topic);

// Opens one topic of the product's help through the help path; a web help is
// opened only when the user may reach the internet.
void ShowHelpTopic(const wchar_t* topic);
