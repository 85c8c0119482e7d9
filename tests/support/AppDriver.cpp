/*
 * Drives the phonebook program from a separate test process, as a user at the screen would.
 * AppProcess starts it with an adjusted environment and keeps the process handles, which its waits
 * and its destructor rely on, so Start has to succeed before any wait. Windows are found by
 * polling, and the handles found go to the helpers that read text, follow the focus or take a
 * picture. Key presses name no target: they go to whatever has the keyboard focus, so the right
 * window must be in front first. TempFolder and HelpTopicScript supply scratch files and a way to
 * notice that help was opened.
 */
#include "AppDriver.h"

#include <commctrl.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

// A null module means the running test program itself, so the program under test is expected in
// the same folder. The result has no trailing backslash; callers add their own.
std::wstring BinFolder() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path);
    return folder.substr(0, folder.rfind(L'\\'));
}

std::string FileBytes(const std::wstring& path) {
    // Binary mode keeps line ends as they are on disk. A file that cannot be opened gives an empty
    // string, the same as an empty file.
    std::ifstream file(std::filesystem::path(path), std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TempFolder::TempFolder() {
    wchar_t base[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, base);
    std::random_device seed;
    // The process id keeps test programs running side by side apart, and the random number does so
    // for several folders within one. GetTempPathW ends its path with a backslash, so none is
    // added.
    m_path = std::wstring(base) + L"pbtest-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
             std::to_wstring(seed());
    std::filesystem::create_directories(m_path);
}

TempFolder::~TempFolder() {
    // Tests leave read-only books behind; those would not be deleted.
    std::error_code ignored;
    // Passing an error code makes a missing folder an empty loop instead of an exception thrown
    // from a destructor.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(m_path, ignored)) {
        SetFileAttributesW(entry.path().c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    std::filesystem::remove_all(m_path, ignored);
}

HelpTopicScript::HelpTopicScript(const TempFolder& folder)
    : m_helpPath(folder.Path() + L"\\help_%s.cmd"), m_marker(folder.File(L"opened-help.txt")) {
    // The help path keeps its %s as plain text. Once the topic wi_fax_phonebook is put in its
    // place, the path names this script, and running the script creates the marker file.
    std::ofstream script(std::filesystem::path(folder.File(L"help_wi_fax_phonebook.cmd")));
    script << "@echo opened > \"" << std::filesystem::path(m_marker).string() << "\"\r\n";
}

bool HelpTopicScript::WaitUntilOpened(DWORD timeoutMs) const {
    // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10
    // gives 0x20, or 32 ms.
    const DWORD start = GetTickCount();
    do {
        std::error_code ignored;
        // Removing the marker is also the test for it, since remove returns true only if a file
        // was there. Each opening is thus reported once, and a marker that cannot be deleted yet
        // is tried again on the next round.
        if (std::filesystem::remove(m_marker, ignored)) {
            return true;
        }
        Sleep(100);
    } while (GetTickCount() - start < timeoutMs);
    return false;
}

AppProcess::~AppProcess() {
    if (m_info.hProcess != nullptr) {
        // A wait of zero only asks whether the process is still running.
        if (WaitForSingleObject(m_info.hProcess, 0) == WAIT_TIMEOUT) {
            TerminateProcess(m_info.hProcess, 1);
            // TerminateProcess returns before the process is gone. Waiting lets it release its
            // files, so that a TempFolder destroyed later can delete them.
            WaitForSingleObject(m_info.hProcess, 5000);
        }
        CloseHandle(m_info.hProcess);
        CloseHandle(m_info.hThread);
    }
}

bool AppProcess::Start(const std::wstring& arguments,
                       const std::vector<std::pair<std::wstring, std::wstring>>& environment,
                       const std::wstring& programCopy) {
    const std::wstring program =
        programCopy.empty() ? BinFolder() + L"\\PhoneBook.exe" : programCopy;
    // The quotes keep a path with spaces together as the first argument. CreateProcessW may write
    // into this text, so it has to be a modifiable string.
    std::wstring commandLine = L"\"" + program + L"\" " + arguments;

    std::wstring block;
    wchar_t* current = GetEnvironmentStringsW();
    // The environment is a run of zero-terminated strings closed by an empty one, so the loop
    // steps over each text and its zero.
    for (const wchar_t* entry = current; *entry != L'\0'; entry += wcslen(entry) + 1) {
        const std::wstring text(entry);
        bool replaced = false;
        for (const auto& [name, value] : environment) {
            // Names are compared without regard to case and with the equals sign included, so
            // overriding TEMP replaces "Temp=..." but leaves "TEMPLATE=..." alone.
            replaced =
                replaced || _wcsnicmp(text.c_str(), (name + L"=").c_str(), name.size() + 1) == 0;
        }
        if (!replaced) {
            block += text + L'\0';
        }
    }
    FreeEnvironmentStringsW(current);
    for (const auto& [name, value] : environment) {
        block += name + L"=" + value + L'\0';
    }
    // This extra zero is the empty string that ends the block.
    block += L'\0';

    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    return CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                          CREATE_UNICODE_ENVIRONMENT, block.data(), BinFolder().c_str(), &startup,
                          &m_info) != FALSE;
}

HWND AppProcess::WaitForWindow(const std::function<bool(HWND)>& matches, DWORD timeoutMs) const {
    struct Search {
        DWORD processId;
        const std::function<bool(HWND)>* matches;
        HWND found;
    };
    const DWORD start = GetTickCount();
    // The time is checked before the first search, so a timeout of zero finds nothing even if the
    // window is already there.
    while (GetTickCount() - start < timeoutMs) {
        Search search{m_info.dwProcessId, &matches, nullptr};
        // A lambda passed as a Windows callback cannot capture, so the search state travels
        // through the LPARAM. Returning FALSE stops at the first match.
        EnumWindows(
            [](HWND window, LPARAM param) -> BOOL {
                auto* search = reinterpret_cast<Search*>(param);
                DWORD processId = 0;
                GetWindowThreadProcessId(window, &processId);
                // The process id is compared first, so the caller's condition runs only on visible
                // dialogs of the started program. #32770 is the window class of standard dialogs.
                if (processId == search->processId && IsWindowVisible(window) &&
                    ClassNameOf(window) == L"#32770" && (*search->matches)(window)) {
                    search->found = window;
                    return FALSE;
                }
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&search));
        if (search.found != nullptr) {
            return search.found;
        }
        PumpMessagesFor(50);
    }
    return nullptr;
}

HWND AppProcess::WaitForMainWindow(DWORD timeoutMs) const {
    // The main window is the dialog that holds the phonebook list (control 1045).
    return WaitForWindow([](HWND window) { return GetDlgItem(window, 1045) != nullptr; },
                         timeoutMs);
}

DWORD AppProcess::WaitForExit(DWORD timeoutMs) {
    if (WaitForSingleObject(m_info.hProcess, timeoutMs) != WAIT_OBJECT_0) {
        // STILL_ACTIVE tells the caller that the time ran out; the process is left running for the
        // destructor to end.
        return STILL_ACTIVE;
    }
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(m_info.hProcess, &code);
    return code;
}

std::wstring WindowTextOf(HWND window) {
    // If the window does not answer within five seconds, the zeroed buffer makes the result an
    // empty string.
    wchar_t text[1024] = {};
    // WM_GETTEXT works across processes where GetWindowText would not ask.
    SendMessageTimeoutW(window, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text), SMTO_BLOCK, 5000,
                        nullptr);
    return text;
}

std::wstring ClassNameOf(HWND window) {
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return name;
}

void PressKeys(const std::vector<WORD>& keys) {
    std::vector<INPUT> inputs;
    for (WORD key : keys) {
        INPUT input{};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = key;
        inputs.push_back(input);
    }
    // Keys are released in reverse order, so Ctrl and A go down as Ctrl, A and come up as A, Ctrl.
    // The modifier is held for the whole stroke.
    for (auto key = keys.rbegin(); key != keys.rend(); ++key) {
        INPUT input{};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = *key;
        input.ki.dwFlags = KEYEVENTF_KEYUP;
        inputs.push_back(input);
    }
    SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

void TypeText(const std::wstring& text) {
    std::vector<INPUT> inputs;
    for (wchar_t character : text) {
        for (DWORD flags : {DWORD{KEYEVENTF_UNICODE}, DWORD{KEYEVENTF_UNICODE | KEYEVENTF_KEYUP}}) {
            INPUT input{};
            input.type = INPUT_KEYBOARD;
            // With the Unicode flag the scan field carries the character itself, so the result
            // does not depend on the keyboard layout.
            input.ki.wScan = character;
            input.ki.dwFlags = flags;
            inputs.push_back(input);
        }
    }
    SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

HWND FocusOf(HWND window) {
    GUITHREADINFO info{};
    info.cbSize = sizeof(info);
    // GetFocus sees only the calling thread's windows, so the thread that owns the window is asked
    // instead. If the call fails, the zeroed record gives a null focus.
    GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info);
    return info.hwndFocus;
}

bool TabTo(HWND control) {
    constexpr int kMostStops = 30;
    for (int stop = 0; stop < kMostStops; ++stop) {
        // The pause gives the other process time to act on the last Tab. Focus is checked before a
        // key is sent, so a control that already has it gets no Tab.
        PumpMessagesFor(50);
        if (FocusOf(control) == control) {
            return true;
        }
        PressKeys({VK_TAB});
    }
    return false;
}

std::vector<std::wstring> ListColumnTexts(HWND list, int column) {
    // The list writes into memory of its own process: the item record and
    // its text buffer are placed there and read back.
    constexpr int kTextLength = 512;
    // Item and text share one block, so a single write and a single read move both. LVITEMW holds
    // a pointer, so the test and the program must have the same bitness.
    struct Remote {
        LVITEMW item;
        wchar_t text[kTextLength];
    };
    std::vector<std::wstring> texts;
    DWORD processId = 0;
    GetWindowThreadProcessId(list, &processId);
    HANDLE process =
        OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, processId);
    if (process == nullptr) {
        return texts;
    }
    auto* remote = static_cast<Remote*>(
        VirtualAllocEx(process, nullptr, sizeof(Remote), MEM_COMMIT, PAGE_READWRITE));
    if (remote != nullptr) {
        const int count = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
        for (int row = 0; row < count; ++row) {
            Remote local{};
            local.item.iSubItem = column;
            // This is an address in the other process: it is only computed here and must not be
            // read through directly.
            local.item.pszText = remote->text;
            local.item.cchTextMax = kTextLength;
            // Written afresh for each row, so a cell without text cannot show what the row before
            // left in the buffer.
            WriteProcessMemory(process, remote, &local, sizeof(local), nullptr);
            SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row),
                         reinterpret_cast<LPARAM>(&remote->item));
            ReadProcessMemory(process, remote, &local, sizeof(local), nullptr);
            local.text[kTextLength - 1] = L'\0';
            texts.emplace_back(local.text);
        }
        VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    }
    CloseHandle(process);
    return texts;
}

void PumpMessagesFor(DWORD milliseconds) {
    const DWORD start = GetTickCount();
    // Messages are handled at least once, even for zero milliseconds, and the short sleep keeps
    // the loop from using a whole processor core.
    do {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        Sleep(10);
    } while (GetTickCount() - start < milliseconds);
}

std::wstring SaveScreenshot(HWND window, const std::wstring& name) {
    RECT frame{};
    GetWindowRect(window, &frame);
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    if (width <= 0 || height <= 0) {
        return {};
    }
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    // A positive height stores the rows from the bottom up, as a BMP file does, so the bits can be
    // written out unchanged.
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ previous = SelectObject(memory, bitmap);
    // The source is the screen, not the window, so anything covering the window appears in the
    // picture.
    BitBlt(memory, 0, 0, width, height, screen, frame.left, frame.top, SRCCOPY);
    SelectObject(memory, previous);

    // Each row is padded to a multiple of four bytes: a width of 101 needs 303 bytes and takes
    // 304.
    const DWORD stride = ((static_cast<DWORD>(width) * 3 + 3) & ~3u);
    const DWORD imageSize = stride * static_cast<DWORD>(height);
    BITMAPFILEHEADER file{};
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);
    file.bfSize = file.bfOffBits + imageSize;

    const std::wstring folder = BinFolder() + L"\\..\\screenshots";
    std::filesystem::create_directories(folder);
    const std::wstring path = folder + L"\\" + name + L".bmp";
    std::ofstream out(std::filesystem::path(path), std::ios::binary);
    out.write(reinterpret_cast<const char*>(&file), sizeof(file));
    out.write(reinterpret_cast<const char*>(&info.bmiHeader), sizeof(info.bmiHeader));
    out.write(static_cast<const char*>(bits), imageSize);

    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return path;
}
