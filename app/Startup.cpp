/*
 * Takes the program from its command line to its exit code: it stores the help path, loads the
 * text library, creates a hidden host window and the main dialog over it, then pumps messages
 * until WM_QUIT. The order matters, as the printer name in the options selects the text library
 * and the library supplies the host's class name. A missing library or window ends the run with a
 * message box and a nonzero code.
 */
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

constexpr int kStartFailedExitCode = 1;
constexpr wchar_t kHelpPathKey[] = L"Software\\Quorvel\\PhoneBookAppHelpPath";
// Without any text library there is no other language to say these in.
constexpr wchar_t kEnglishCaption[] = L"PhoneBook";
constexpr wchar_t kNoTextsEnglish[] =
    L"PhoneBook cannot start because its language files are missing. Please install PhoneBook "
    L"again.";
constexpr wchar_t kWindowFailedEnglish[] =
    L"PhoneBook cannot open its window and has to close. Please close other programs and start "
    L"PhoneBook again; if that does not help, install PhoneBook again.";

// A missing key gives an empty path, with which ShowHelpTopic opens nothing.
CQuorvelString ReadRegistryHelpPath() {
    RegistryKey key(HKEY_LOCAL_MACHINE, false);
    if (!RegistryKey::OpenRegistryKey(key, HKEY_LOCAL_MACHINE, kHelpPathKey, KEY_READ)) {
        return {};
    }
    return key.GetStringValue(L"HelpPath", L"");
}

// False when no text library at all could be loaded, not even by falling back
// to another language beside the program.
bool LoadTextLibrary(const CQuorvelString& printerName) {
    // Without a printer the user's interface language picks the library; with one, the printer's
    // handle does. Both loaders must succeed: LoadText reads through TextResourceLoader, the main
    // class name through TheResourceLoader.
    if (printerName.IsEmpty()) {
        const CQuorvelString path = TextLibraryPathFor(
            GetModuleDirectory(ModuleInstance()), TextResourceLoader::GetCurrentUserUILanguage());
        const bool loaded = TextResourceLoader::Initialize(path, false);
        // LoadDll stands before && so that it runs even when Initialize has failed.
        return TheResourceLoader().LoadDll(path) && loaded;
    }
    Printer printer;
    printer.CreateHandle(printerName);
    HANDLE handle = printer.GetPrinterHandle(false);
    const bool loaded = TextResourceLoader::Initialize(handle, false);
    return TheResourceLoader().LoadDll(TextResourceLoader::GenerateTextDllFilePath(handle)) &&
           loaded;
}

// Tells the user that the program cannot run and gives the exit code to end with.
int ReportStartFailure(const CQuorvelString& message, const CQuorvelString& caption) {
    MessageBoxW(nullptr, message, caption,
                MB_OK | MB_ICONERROR | MB_SETFOREGROUND | MessageBoxReadingFlags());
    return kStartFailedExitCode;
}

// The window failure in the text library's language; in English where the
// library has no wording for it.
int ReportWindowFailure() {
    const CQuorvelString message = LoadText(IDS_START_FAILED);
    const CQuorvelString& caption = MainClassName();
    // LoadText gives an empty text for a missing id. The English arrays are wrapped so that both
    // arms have the same type.
    return ReportStartFailure(message.IsEmpty() ? CQuorvelString(kWindowFailedEnglish) : message,
                              caption.IsEmpty() ? CQuorvelString(kEnglishCaption) : caption);
}

LRESULT CALLBACK HostWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CLOSE:
        // The loop ends; the window itself goes with the process.
        PostQuitMessage(0);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        // The handle comes from the shared state and is null until RunMainWindow has stored it.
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
    // The result is not tested here: without a registered class CreateWindowExW returns null,
    // which RunPhoneBook reports as a window failure.
    RegisterClassExW(&windowClass);
    return CreateWindowExW(0, className, className, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, 0,
                           CW_USEDEFAULT, 0, nullptr, nullptr, instance, nullptr);
}

void RunMessageLoop(HWND mainDialog, HACCEL accelerators) {
    MSG message;
    // GetMessageW gives 0 for WM_QUIT and -1 on an error; testing > 0 ends the loop for both.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        // Accelerators go first, because the dialog's key handling could otherwise consume their
        // keys. A message that either call has handled must not be dispatched again.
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
    // Set first, as the library's folder and the icons are found through ModuleInstance.
    SetModuleInstance(instance);
    const StartupOptions options = ReadStartupOptions(CQuorvelString(commandLine));
    if (options.helpPathFromRegistry) {
        SetHelpPath(ReadRegistryHelpPath());
    } else {
        SetHelpPath(options.helpPath);
    }
    if (!LoadTextLibrary(options.printerName)) {
        return ReportStartFailure(CQuorvelString(kNoTextsEnglish), CQuorvelString(kEnglishCaption));
    }
    SetMainClassName(TheResourceLoader().LoadStringW(IDS_MAIN_CLASS_NAME));

    HWND host = CreateHostWindow(instance);
    if (host == nullptr) {
        return ReportWindowFailure();
    }
    SetHostWindow(host);
    ShowWindow(host, SW_HIDE);
    UpdateWindow(host);
    return RunMainWindow(host, options);
}

int RunMainWindow(HWND host, const StartupOptions& options) {
    auto mainDialog = std::make_unique<CPhoneBookDlg>();
    HACCEL accelerators = LoadAcceleratorsW(ModuleInstance(), MAKEINTRESOURCEW(IDR_ACCELERATORS));
    // The options go in before the window exists, so code that runs during its creation can
    // already read them.
    mainDialog->SetStartupOptions(options);
    HWND dialogWindow = mainDialog->CreateModeless(host, DialogTemplate(IDD_MAIN, IDD_MAIN_RTL));
    if (dialogWindow == nullptr) {
        // Nothing would show, and the loop would wait for a window that never closes.
        return ReportWindowFailure();
    }
    SetMainDialogWindow(dialogWindow);
    ShowWindow(dialogWindow, SW_SHOW);

    RunMessageLoop(dialogWindow, accelerators);
    // The dialog object must outlive the loop, since messages can still reach it until then.
    mainDialog.reset();
    return 0;
}
