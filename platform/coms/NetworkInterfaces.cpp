/*
 * Asks the Network List Manager of Windows over COM how the machine is connected and reduces its
 * answer to a yes or no.
 */
#include "platform/coms/NetworkInterfaces.h"

#include <windows.h>
#include <initguid.h>
#include <netlistmgr.h>

#include "platform/util/ComScope.h"

bool NetworkInterfaces::CanUserAccessInternet() {
    ComScope com;
    INetworkListManager* manager = nullptr;
    if (FAILED(CoCreateInstance(CLSID_NetworkListManager, nullptr, CLSCTX_ALL,
                                IID_INetworkListManager, reinterpret_cast<void**>(&manager))) ||
        manager == nullptr) {
        return false;
    }
    NLM_CONNECTIVITY connectivity = NLM_CONNECTIVITY_DISCONNECTED;
    const HRESULT result = manager->GetConnectivity(&connectivity);
    manager->Release();
    if (FAILED(result)) {
        return false;
    }
    // Internet over IPv4 alone or IPv6 alone is enough; a connection that reaches only the local
    // network sets neither bit.
    return (connectivity & (NLM_CONNECTIVITY_IPV4_INTERNET | NLM_CONNECTIVITY_IPV6_INTERNET)) != 0;
}
