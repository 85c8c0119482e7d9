#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <vector>

// The notification code the owner gets in WM_COMMAND after the user ticked or
// unticked an item.
constexpr WORD kCheckListBoxCheckChanged = 40;

// Gives an owner-drawn list box (LBS_OWNERDRAWFIXED | LBS_HASSTRINGS) a check
// box in front of each item: a click on the box or the space bar toggles it,
// and the owner is told. The owner keeps filling the list with the ordinary
// list box messages, passes WM_DRAWITEM and WM_DELETEITEM on to the list box,
// and owns this object, which borrows the list box from Attach until Detach
// or its destruction.
class CheckListBox {
public:
    static constexpr int kUnchecked = 0;
    static constexpr int kChecked = 1;
    static constexpr int kIndeterminate = 2;

    CheckListBox() = default;
    ~CheckListBox();
    CheckListBox(const CheckListBox&) = delete;
    CheckListBox& operator=(const CheckListBox&) = delete;

    void Attach(HWND listBox);
    void Detach();
    HWND Window() const { return m_listBox; }

    // kUnchecked for an item never given a state or an index out of range.
    int CheckState(int index) const;
    // Tells the owner nothing; an index out of range changes nothing.
    void SetCheckState(int index, int state);
    bool IsChecked(int index) const { return CheckState(index) == kChecked; }

    // BS_AUTO3STATE makes the boxes three-state; anything else two-state.
    int checkStyle = 0;

private:
    struct ItemRecord {
        int32_t checkState = kUnchecked;
        bool enabled = true;
        LONG_PTR userData = 0;
    };

    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    ItemRecord* Record(int index) const;
    bool IsEnabled(int index) const;
    void ToggleByUser(int index);
    void FreeRecord(LPARAM deleteItem);
    void OnKeyDown(WPARAM key);
    void OnLeftButtonDown(LPARAM position);
    void InvalidateCheckBox(int index) const;
    void DrawItem(const DRAWITEMSTRUCT& item);
    bool DrawThemedBox(HDC dc, RECT& working, int cyItem, int state) const;
    void DrawClassicBox(HDC dc, RECT& working, int cyItem, int state, bool highlighted) const;
    void DrawText(const DRAWITEMSTRUCT& item, const RECT& working, int cyItem, bool disabled,
                  bool highlighted);

    WNDPROC m_previousProc = nullptr;
    HWND m_listBox = nullptr;
    int m_textHeight = 0;
    // The records whose addresses the items carry as their data.
    std::vector<std::unique_ptr<ItemRecord>> m_records;
};
