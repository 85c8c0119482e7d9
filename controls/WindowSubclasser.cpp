/*
 * Routes a window's messages first through an object and then through the procedure the window had
 * before. Subclass stores both as window properties and installs the shared procedure, which finds
 * the object through them, calls its virtual WindowProc and then, as the two flags decide, the
 * previous procedure. Unsubclass restores that procedure and removes the properties, at
 * WM_DESTROY, on request or from the destructor.
 */
#include "controls/WindowSubclasser.h"

WindowSubclasser::~WindowSubclasser() {
    Unsubclass();
}

LRESULT WindowSubclasser::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (m_defaultProc != nullptr) {
        return CallWindowProcW(m_defaultProc, window, message, wParam, lParam);
    }
    return 0;
}

bool WindowSubclasser::Subclass(HWND window) {
    // One object serves one window at a time, and the property marks a window that is already
    // taken.
    if (m_subclassedWindow != nullptr || !IsWindow(window) ||
        GetPropW(window, kPreviousProcProperty) != nullptr) {
        return false;
    }
    // The properties go on first: the shared procedure may run as soon as it
    // is installed.
    auto* previous = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(window, GWLP_WNDPROC));
    if (!SetPropW(window, kPreviousProcProperty, reinterpret_cast<HANDLE>(previous)) ||
        !SetPropW(window, kCallerDataProperty, reinterpret_cast<HANDLE>(this))) {
        RemovePropW(window, kPreviousProcProperty);
        return false;
    }
    // SetWindowLongPtrW returns 0 both on failure and for a previous value of 0; clearing the last
    // error first tells the two apart.
    SetLastError(ERROR_SUCCESS);
    const LONG_PTR replaced =
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(SharedSubclassProc));
    if (replaced == 0 && GetLastError() != ERROR_SUCCESS) {
        RemovePropW(window, kPreviousProcProperty);
        RemovePropW(window, kCallerDataProperty);
        return false;
    }
    m_subclassedWindow = window;
    m_previousProc = previous;
    return true;
}

void WindowSubclasser::Unsubclass() {
    if (m_subclassedWindow != nullptr && IsWindow(m_subclassedWindow)) {
        HANDLE previous = GetPropW(m_subclassedWindow, kPreviousProcProperty);
        if (previous != nullptr) {
            SetWindowLongPtrW(m_subclassedWindow, GWLP_WNDPROC,
                              reinterpret_cast<LONG_PTR>(previous));
            RemovePropW(m_subclassedWindow, kPreviousProcProperty);
            RemovePropW(m_subclassedWindow, kCallerDataProperty);
        }
    }
    m_subclassedWindow = nullptr;
    m_previousProc = nullptr;
}

LRESULT CALLBACK WindowSubclasser::SharedSubclassProc(HWND window, UINT message, WPARAM wParam,
                                                      LPARAM lParam) {
    auto* self = static_cast<WindowSubclasser*>(GetPropW(window, kCallerDataProperty));
    if (self == nullptr) {
        // Released from inside a message that is still being handled.
        auto* previous = reinterpret_cast<WNDPROC>(GetPropW(window, kPreviousProcProperty));
        return previous != nullptr ? CallWindowProcW(previous, window, message, wParam, lParam)
                                   : DefWindowProcW(window, message, wParam, lParam);
    }
    // Taken before the object sees the message: a release during it, or the
    // one at WM_DESTROY, forgets the procedure that still has to see it.
    const WNDPROC previous = self->m_previousProc;
    // The object must outlive this call, because its flags are read afterwards. A nested message
    // clears the same flags, so an override sets them after sending any to this window.
    LRESULT result = self->WindowProc(window, message, wParam, lParam);
    if (message == WM_DESTROY) {
        self->Unsubclass();
    }
    // With only m_resultIsFinal set, the previous procedure still runs but its result is dropped;
    // with m_skipPrevious it does not run and the object's result stands.
    if (!self->m_skipPrevious && previous != nullptr) {
        const LRESULT previousResult = CallWindowProcW(previous, window, message, wParam, lParam);
        if (!self->m_resultIsFinal) {
            result = previousResult;
        }
    }
    self->m_resultIsFinal = false;
    self->m_skipPrevious = false;
    return result;
}
