#pragma once

namespace QuorvelUtilities {
// Practical check of an e-mail address: one "@", a local part of the usual
// characters, a domain of at least two labels, lengths within the mail limits.
bool IsEmailAddressValid(const wchar_t* address);
} // namespace QuorvelUtilities
