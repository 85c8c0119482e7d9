#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>

#include "controls/Dialog.h"
#include "platform/util/CQuorvelString.h"
#include "platform/util/UniqueHandle.h"

// A small window with an animated bar, shown while the user-interface thread
// is busy with work that reports no progress of its own. The window runs modal
// on a thread of its own, so it keeps moving while the caller's thread is
// blocked; the caller only starts and stops it. The two threads meet only
// through the ready event and the closing message.
class ProgressWindow : private Dialog {
public:
    // The window's size when it opens: the owner's, or the template's own. It
    // is centred on the owner either way.
    enum class Placement { OwnerSize, OwnSize };

    // The owner places the window and gets the focus back; it does not own the
    // window, so a blocked owner never has to answer for it.
    explicit ProgressWindow(HWND owner, Placement placement = Placement::OwnSize);
    ~ProgressWindow() override;
    ProgressWindow(const ProgressWindow&) = delete;
    ProgressWindow& operator=(const ProgressWindow&) = delete;

    // Opens the window with the title and, when not empty, a line of text
    // above the bar; a window still open is closed first.
    void Start(const CQuorvelString& title, const CQuorvelString& message);
    // Closes the window and waits for its thread; returns at once when none runs.
    void Stop();

private:
    static unsigned __stdcall ThreadProc(void* parameter);
    INT_PTR HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnInitDialog();
    void PlaceOnOwner();
    void OnTimer();

    CQuorvelString m_title;
    CQuorvelString m_message;
    uint32_t m_step = 0;
    uint32_t m_lastPosition = 0;
    UniqueHandle m_thread;
    HCURSOR m_cursor;
    UniqueHandle m_readyEvent;
    uint32_t m_interval = 0;
    uint32_t m_range = 0;
    HWND m_owner;
    Placement m_placement;
    // Written by the window thread before it signals the ready event.
    std::atomic<bool> m_ready = false;
};
