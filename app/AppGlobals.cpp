/*
 * Keeps the values of one run in a single function-local object behind getter and setter pairs,
 * and picks icons, dialog templates and message box flags to suit the system and the text
 * language. Nothing here locks, so a setter must not run while another thread reads.
 */
#include "app/AppGlobals.h"

#include "platform/util/ResourceLoader.h"
#include "resources/BitmapIds.h"
#include "platform/util/TextResourceLoader.h"

namespace {

struct ProcessState {
    HINSTANCE instance = nullptr;
    CQuorvelString helpPath;
    CQuorvelString mainClassName;
    HWND hostWindow = nullptr;
    HWND mainDialogWindow = nullptr;
};

// Built on the first call, so the strings exist even when a static initialiser elsewhere asks for
// them.
ProcessState& State() {
    static ProcessState state;
    return state;
}

} // namespace

HINSTANCE ModuleInstance() {
    HINSTANCE instance = State().instance;
    // Before SetModuleInstance, the handle of the process's executable stands in.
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

HICON ProgramIcon(bool small) {
    const int width = GetSystemMetrics(small ? SM_CXSMICON : SM_CXICON);
    const int height = GetSystemMetrics(small ? SM_CYSMICON : SM_CYICON);
    return static_cast<HICON>(LoadImageW(ModuleInstance(), MAKEINTRESOURCEW(IDI_PHONEBOOK),
                                         IMAGE_ICON, width, height, LR_SHARED));
}

int DialogTemplate(int leftToRightId, int rightToLeftId) {
    // Both templates must carry the same control ids, since the dialog code addresses a control by
    // one id for either.
    return TextResourceLoader::IsRightToLeftLanguage() ? rightToLeftId : leftToRightId;
}

UINT MessageBoxReadingFlags() {
    return TextResourceLoader::IsRightToLeftLanguage() ? MB_RTLREADING : 0;
}
