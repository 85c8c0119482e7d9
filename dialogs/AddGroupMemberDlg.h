#pragma once

#include <windows.h>
#include <commctrl.h>

#include <optional>

#include "controls/Dialog.h"
#include "controls/ImageButton.h"
#include "controls/Observer.h"
#include "mainwindow/ListViewUIControl.h"
#include "platform/util/CQuorvelString.h"
#include "storage/PhonebookDB.h"

class CPhonebook;

// The modal dialog in which the entries of a group are picked: the book's
// entries above, narrowed by its own search, and the chosen ones below,
// starting as the group dialog's members. OK replaces those members with the
// chosen ones; nothing is written to the book here. While it runs the
// document works on its two lists; when it closes the document has its
// earlier primary list and search text back.
class CAddGroupMemberDlg : public Dialog, public Observer {
public:
    CAddGroupMemberDlg();
    ~CAddGroupMemberDlg() override;

    // Not owned; both must be set before Run.
    CPhonebook* document = nullptr;
    // The group dialog's members list, which OK refills.
    ListViewUIControl* members = nullptr;

    // IDOK or IDCANCEL.
    INT_PTR Run(HWND owner);

protected:
    INT_PTR HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void Update(int subjectNumber) override;

private:
    // The database's notices hold this dialog while it is up.
    std::optional<NoticeOwnerScope> m_noticeOwner;
    void OnInitDialog();
    void OnCommand(WORD id, WORD code);
    INT_PTR OnNotify(WPARAM wParam, const NMHDR& header);
    void OnDrawItem(const DRAWITEMSTRUCT& item);
    void SetTexts();
    void AttachLists();
    void AttachButtons();
    void Search();
    void AddSelected();
    void UpdateAvailableButtons();
    void UpdateChosenButtons();
    void ViewEntry(ListViewUIControl& list);
    void OnOk();

    ListViewUIControl m_available;
    ListViewUIControl m_chosen;
    ImageButton m_addButton;
    ImageButton m_removeButton;
    ImageButton m_helpButton;
    // What the document worked on before, given back when the dialog ends.
    ListViewUIControl* m_previousPrimary = nullptr;
    CQuorvelString m_previousSearchText;
    bool isRightToLeft = false;
    bool searchEnabled = false;
    bool isInitialised = false;
};
