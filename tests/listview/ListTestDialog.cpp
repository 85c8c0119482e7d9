/*
 * Builds a dialog template in memory with one list view per id and creates a modeless dialog from
 * it. The object's address travels through the creation parameter into DWLP_USER, where the static
 * procedure finds it again. A WM_NOTIFY is looked up by control id in the routes; the routed
 * control is first asked for an answer, and a notification it does not answer goes on to OnNotify,
 * whose result is kept for the tests.
 */
#include "listview/ListTestDialog.h"

#include <commctrl.h>

#include "AppDriver.h"
#include "mainwindow/ListViewUIControl.h"
#include "support/DialogTemplateWriter.h"

namespace {

constexpr short kListWidth = 150;
constexpr short kListHeight = 100;

} // namespace

ListTestDialog::ListTestDialog(const std::vector<int>& listIds, DWORD listStyle) {
    DialogTemplateWriter writer;
    writer.Dword(DS_SETFONT | WS_POPUP | WS_BORDER);
    writer.Dword(0);
    writer.Word(static_cast<WORD>(listIds.size()));
    writer.Word(10);
    writer.Word(10);
    // Every list takes its width and a gap of 10: two lists give 10 + 2 * 160 = 330 dialog units,
    // with the lists at x = 10 and x = 170.
    writer.Word(static_cast<WORD>(10 + listIds.size() * (kListWidth + 10)));
    writer.Word(kListHeight + 20);
    writer.Word(0);
    writer.Word(0);
    writer.Text(L"Lists");
    writer.Word(8);
    writer.Text(L"MS Shell Dlg");
    short x = 10;
    for (int id : listIds) {
        // Windows expects every item template to start on a DWORD boundary, and the texts before
        // it can end anywhere.
        writer.Align();
        writer.Dword(WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | LVS_REPORT |
                     LVS_SHOWSELALWAYS | listStyle);
        writer.Dword(WS_EX_CLIENTEDGE);
        writer.Word(static_cast<WORD>(x));
        writer.Word(10);
        writer.Word(kListWidth);
        writer.Word(kListHeight);
        writer.Word(static_cast<WORD>(id));
        writer.Text(WC_LISTVIEWW);
        writer.Word(0);
        writer.Word(0);
        x = static_cast<short>(x + kListWidth + 10);
    }
    m_window = CreateDialogIndirectParamW(GetModuleHandleW(nullptr), writer.Template(), nullptr,
                                          DialogProc, reinterpret_cast<LPARAM>(this));
    // Shown without activation: without a window manager Wine would wait
    // seconds for an activated window.
    if (m_window != nullptr) {
        ShowWindow(m_window, SW_SHOWNOACTIVATE);
        UpdateWindow(m_window);
    }
}

ListTestDialog::~ListTestDialog() {
    if (m_window != nullptr) {
        DestroyWindow(m_window);
    }
    PumpMessagesFor(0);
}

INT_PTR CALLBACK ListTestDialog::DialogProc(HWND window, UINT message, WPARAM wParam,
                                            LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrW(window, DWLP_USER, lParam);
        return FALSE;
    }
    auto* self = reinterpret_cast<ListTestDialog*>(GetWindowLongPtrW(window, DWLP_USER));
    if (self == nullptr || message != WM_NOTIFY) {
        return FALSE;
    }
    const auto route = self->m_routes.find(static_cast<int>(wParam));
    if (route == self->m_routes.end()) {
        return FALSE;
    }
    LRESULT answer = 0;
    if (route->second->AnswerRequest(reinterpret_cast<const NMHDR*>(lParam), answer)) {
        // TRUE only tells the dialog manager that the message was handled; the value the list view
        // receives is taken from DWLP_MSGRESULT.
        SetWindowLongPtrW(window, DWLP_MSGRESULT, answer);
        return TRUE;
    }
    self->m_lastHandled = route->second->OnNotify(message, wParam, lParam);
    return FALSE;
}
