#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

// The folder of the test program, where the program under test is built too.
std::wstring BinFolder();

// The bytes of a file as they lie on the disk; empty when it cannot be read.
std::string FileBytes(const std::wstring& path);

// A fresh empty folder under the system's temporary folder, removed at the end.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::wstring& Path() const { return m_path; }
    std::wstring File(const std::wstring& name) const { return m_path + L"\\" + name; }

private:
    std::wstring m_path;
};

// A help path whose topic "wi_fax_phonebook" is a script that leaves a marker
// file behind, so a test sees that the program opened that topic.
class HelpTopicScript {
public:
    explicit HelpTopicScript(const TempFolder& folder);
    const std::wstring& HelpPath() const { return m_helpPath; }
    // Waits a while for the marker and takes it away; false when it never came.
    bool WaitUntilOpened(DWORD timeoutMs) const;

private:
    std::wstring m_helpPath;
    std::wstring m_marker;
};

// Starts the real PhoneBook.exe and drives it from outside by window handles.
class AppProcess {
public:
    AppProcess() = default;
    ~AppProcess();
    AppProcess(const AppProcess&) = delete;
    AppProcess& operator=(const AppProcess&) = delete;

    // Starts the program with the command line after its name; extra
    // environment variables are added to the test's own. `program` is another
    // copy of the program to start instead of the one in the build folder.
    bool Start(const std::wstring& arguments,
               const std::vector<std::pair<std::wstring, std::wstring>>& environment = {},
               const std::wstring& program = {});
    // The first visible top-level dialog window of the process that matches.
    HWND WaitForWindow(const std::function<bool(HWND)>& matches, DWORD timeoutMs = 10000) const;
    HWND WaitForMainWindow(DWORD timeoutMs = 10000) const;
    // The exit code, or STILL_ACTIVE when the process has not ended in time.
    DWORD WaitForExit(DWORD timeoutMs = 10000);
    DWORD ProcessId() const { return m_info.dwProcessId; }

private:
    PROCESS_INFORMATION m_info{};
};

std::wstring WindowTextOf(HWND window);
std::wstring ClassNameOf(HWND window);

// Presses the keys in order and lets them go in reverse, as fingers do; they
// reach the foreground window through the system's input queue.
void PressKeys(const std::vector<WORD>& keys);

// Types the text as keystrokes of its characters, to the window with the focus.
void TypeText(const std::wstring& text);

// The control that has the keyboard focus in the thread of the window.
HWND FocusOf(HWND window);

// Presses Tab until the control has the focus, as a user steps through a
// dialog; false when a whole round of the dialog never reaches it.
bool TabTo(HWND control);

// The texts of one column of a list view in another process, row by row.
std::vector<std::wstring> ListColumnTexts(HWND list, int column);

// Pumps this thread's messages for a while, so that windows get painted.
void PumpMessagesFor(DWORD milliseconds);

// Saves what the screen shows of the window as a BMP file under the build
// folder's screenshots folder for a person to look at; returns its path.
std::wstring SaveScreenshot(HWND window, const std::wstring& name);
