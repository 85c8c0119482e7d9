#pragma once

#include <windows.h>

// Lets an object take over a window's procedure. The previous procedure and the
// object ride on the window as two properties, so one shared procedure serves
// every subclassed window whatever its class. The previous procedure comes
// back at WM_DESTROY or when the object goes, whichever is first.
class WindowSubclasser {
public:
    // Holds the previous window procedure.
    static constexpr const wchar_t* kPreviousProcProperty = L"QuorvelWndSubclassProp";
    // Holds the WindowSubclasser object.
    static constexpr const wchar_t* kCallerDataProperty = L"QuorvelWndSubclassPropCallerData";

    WindowSubclasser() = default;
    virtual ~WindowSubclasser();
    WindowSubclasser(const WindowSubclasser&) = delete;
    WindowSubclasser& operator=(const WindowSubclasser&) = delete;

    // Sees every message of the subclassed window before its previous
    // procedure does. The base passes the message to the default procedure
    // when there is one and answers 0 otherwise.
    virtual LRESULT WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    // Puts the previous procedure back when the window still has it, and in
    // every case forgets the window.
    void Unsubclass();

    HWND SubclassedWindow() const { return m_subclassedWindow; }

protected:
    // Takes over `window`; false when it is not a window, is already taken
    // over through these properties, or refuses the new procedure.
    bool Subclass(HWND window);

    // Set by an override of WindowProc for the message at hand; both are
    // cleared after each message.
    // Its own result is returned instead of the previous procedure's.
    bool m_resultIsFinal = false;
    // The previous procedure does not see the message.
    bool m_skipPrevious = false;
    // Where the base WindowProc sends messages; none unless a derived class
    // sets one.
    WNDPROC m_defaultProc = nullptr;

private:
    static LRESULT CALLBACK SharedSubclassProc(HWND window, UINT message, WPARAM wParam,
                                               LPARAM lParam);

    HWND m_subclassedWindow = nullptr;
    WNDPROC m_previousProc = nullptr;
};
