#pragma once

namespace NetworkInterfaces {
// Whether Windows reports a connection to the internet; any failure means no.
bool CanUserAccessInternet();
} // namespace NetworkInterfaces
