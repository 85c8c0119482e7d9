#include "app/AppGlobals.h"

#include "platform/util/ResourceLoader.h"
#include "platform/util/TextResourceLoader.h"

namespace {

struct ProcessState {
    HINSTANCE instance = nullptr;
    CQuorvelString helpPath;
    CQuorvelString mainClassName;
    HWND hostWindow = nullptr;
    HWND mainDialogWindow = nullptr;
};

ProcessState& State() {
    static ProcessState state;
    return state;
}

} // namespace

HINSTANCE ModuleInstance() {
    HINSTANCE instance = State().instance;
    return instance != nullptr ? instance : GetModuleHandleW(nullptr);
}

void SetModuleInstance(HINSTANCE instance) {
    State().instance = instance;
}

const CQuorvelString& HelpPath() {
    return State().helpPath;
}
void SetHelpPath(const CQuorvelString& path) {
    State().helpPath = path;
}

const CQuorvelString& MainClassName() {
    return State().mainClassName;
}
void SetMainClassName(const CQuorvelString& name) {
    State().mainClassName = name;
}

HWND HostWindow() {
    return State().hostWindow;
}
void SetHostWindow(HWND window) {
    State().hostWindow = window;
}
HWND MainDialogWindow() {
    return State().mainDialogWindow;
}
void SetMainDialogWindow(HWND window) {
    State().mainDialogWindow = window;
}

ResourceLoader& TheResourceLoader() {
    static ResourceLoader loader;
    return loader;
}

CQuorvelString LoadText(UINT id) {
    return TextResourceLoader::LoadStringW(id);
}

int DialogTemplate(int leftToRightId, int rightToLeftId) {
    return TextResourceLoader::IsRightToLeftLanguage() ? rightToLeftId : leftToRightId;
}

UINT MessageBoxReadingFlags() {
    return TextResourceLoader::IsRightToLeftLanguage() ? MB_RTLREADING : 0;
}
