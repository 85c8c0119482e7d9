#pragma once

#include "platform/util/CQuorvelString.h"

// What the entry dialog decides about the values typed into it.

// A required name or fax number that is not there: blank, or the placeholder
// shown in an empty required field (in any case).
bool IsRequiredValueMissing(const CQuorvelString& text, const CQuorvelString& placeholder);
// A fax number is missing also when it reads "()": what the fax field's filter
// leaves of the placeholder.
bool IsFaxNumberMissing(const CQuorvelString& text, const CQuorvelString& placeholder);
// A mailbox as it is stored: empty stays empty; otherwise the number it starts
// with (0 when it starts with none) brought into 1 to 999, without leading zeros.
CQuorvelString NormalizeMailbox(const CQuorvelString& text);
