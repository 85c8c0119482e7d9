#pragma once

#include <windows.h>

#include <functional>
#include <utility>

// Lets a test act in a dialog once the dialog's message loop runs: by then it
// has been painted and has filled the controls that it fills after it shows.
// The action runs on a timer of the dialog window, on the dialog's thread;
// one action waits at a time.
inline void ActWhenShown(HWND dialog, std::function<void(HWND)> action, UINT delayMs = 200) {
    static thread_local std::function<void(HWND)> pending;
    pending = std::move(action);
    SetTimer(dialog, 1, delayMs, [](HWND window, UINT, UINT_PTR timer, DWORD) {
        KillTimer(window, timer);
        const std::function<void(HWND)> act = std::exchange(pending, nullptr);
        if (act) {
            act(window);
        }
    });
}
