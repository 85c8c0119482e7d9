#include "app/Startup.h"

#include <memory>

#include "app/AppGlobals.h"
#include "app/CommandLine.h"
#include "mainwindow/PhoneBookDlg.h"
#include "platform/util/OperatingSystem.h"
#include "platform/util/Printer.h"
#include "platform/util/RegistryKey.h"
#include "platform/util/ResourceLoader.h"
#include "platform/util/TextResourceLoader.h"
#include "resources/TextIds.h"
#include "resources/resource.h"

namespace {

constexpr wchar_t kHelpPathKey[] = L"Software\\Quorvel\\PhoneBookAppHelpPath";

CQuorvelString ReadRegistryHelpPath() {
    RegistryKey key(HKEY_LOCAL_MACHINE, false);
    if (!RegistryKey::OpenRegistryKey(key, HKEY_LOCAL_MACHINE, kHelpPathKey, KEY_READ)) {
        return {};
    }
    return key.GetStringValue(L"HelpPath", L"");
}

void LoadTextLibrary(const CQuorvelString& printerName) {
    if (printerName.IsEmpty()) {
        const CQuorvelString path = TextLibraryPathFor(
            GetModuleDirectory(ModuleInstance()), TextResourceLoader::GetCurrentUserUILanguage());
        TextResourceLoader::Initialize(path, false);
        TheResourceLoader().LoadDll(path);
        return;
    }
    Printer printer;
    printer.CreateHandle(printerName);
    HANDLE handle = printer.GetPrinterHandle(false);
    TextResourceLoader::Initialize(handle, false);
    TheResourceLoader().LoadDll(TextResourceLoader::GenerateTextDllFilePath(handle));
}

LRESULT CALLBACK HostWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CLOSE:
        // The loop ends; the window itself goes with the process.
        PostQuitMessage(0);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        DestroyWindow(MainDialogWindow());
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

HWND CreateHostWindow(HINSTANCE instance) {
    const CQuorvelString& className = MainClassName();
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.style = CS_SAVEBITS | CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = HostWindowProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = ProgramIcon(false);
    windowClass.hIconSm = ProgramIcon(true);
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszClassName = className;
    RegisterClassExW(&windowClass);
    return CreateWindowExW(0, className, className, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, 0,
                           CW_USEDEFAULT, 0, nullptr, nullptr, instance, nullptr);
}

void RunMessageLoop(HWND mainDialog, HACCEL accelerators) {
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (TranslateAcceleratorW(mainDialog, accelerators, &message)) {
            continue;
        }
        if (IsDialogMessageW(mainDialog, &message)) {
            continue;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

} // namespace

int RunPhoneBook(HINSTANCE instance, const char* commandLine) {
    SetModuleInstance(instance);
    const StartupOptions options = ReadStartupOptions(CQuorvelString(commandLine));
    if (options.helpPathFromRegistry) {
        SetHelpPath(ReadRegistryHelpPath());
    } else {
        SetHelpPath(options.helpPath);
    }
    LoadTextLibrary(options.printerName);
    SetMainClassName(TheResourceLoader().LoadStringW(IDS_MAIN_CLASS_NAME));

    HWND host = CreateHostWindow(instance);
    if (host == nullptr) {
        return 0;
    }
    SetHostWindow(host);
    ShowWindow(host, SW_HIDE);
    UpdateWindow(host);

    auto mainDialog = std::make_unique<CPhoneBookDlg>();
    HACCEL accelerators = LoadAcceleratorsW(instance, MAKEINTRESOURCEW(IDR_ACCELERATORS));
    mainDialog->SetStartupOptions(options);
    HWND dialogWindow = mainDialog->CreateModeless(host, DialogTemplate(IDD_MAIN, IDD_MAIN_RTL));
    SetMainDialogWindow(dialogWindow);
    ShowWindow(dialogWindow, SW_SHOW);

    RunMessageLoop(dialogWindow, accelerators);
    mainDialog.reset();
    return 0;
}
