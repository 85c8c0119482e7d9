#pragma once

#include <windows.h>
#include <commctrl.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "controls/Dialog.h"
#include "controls/ImageButton.h"
#include "controls/Observer.h"
#include "dialogs/QuorvelEdit.h"
#include "mainwindow/ListViewUIControl.h"
#include "platform/util/CQuorvelString.h"
#include "storage/PhonebookDB.h"

class CPhonebook;

// The modal dialog in which a group is created or edited: its name and its
// members. Nothing reaches the book before OK, which stores the name and
// brings the group's membership in line with the list. The caller prepares it
// on the document, runs it, and makes its own list the document's again.
class CPhonebookGroupDlg : public Dialog, public Observer {
public:
    // The group's id in the book (the number of its row); 0 for a new group.
    explicit CPhonebookGroupDlg(uint16_t groupId);
    ~CPhonebookGroupDlg() override;

    // Binds the dialog to the document; for an existing group the document's
    // selected row must be that group, which is loaded. False: do not run.
    bool Prepare(CPhonebook* document, bool isNew);
    // IDOK or IDCANCEL.
    INT_PTR Run(HWND owner);

    // The group's id: the new group's after OK.
    uint16_t GroupId() const { return m_groupId; }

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
    void AttachButtons();
    void FillMembers();
    void UpdateOkButton();
    void UpdateButtons();
    void AddMembers();
    void ViewMember();
    void OnOk();
    // Brings the book's membership in line with the list; the entries the
    // book did not take are told, after the writes have ended.
    void StoreMembers(const CQuorvelString& groupName);
    void ReportMembers(const CQuorvelString& groupName, const std::vector<CQuorvelString>& notAdded,
                       const std::vector<CQuorvelString>& notRemoved);
    std::vector<uint16_t> ListedIds() const;
    // A member as messages name it: its name and fax number.
    CQuorvelString RowText(int row) const;
    CQuorvelString NameText() const;

    CPhonebook* m_document = nullptr;
    uint16_t m_groupId;
    bool isNew = false;
    bool isReadOnly = false;
    bool isRightToLeft = false;
    // The group's members as the record held them when it was loaded, and
    // those the list showed then, with their row texts for messages.
    std::vector<uint16_t> m_recordMembers;
    std::vector<uint16_t> m_shownMembers;
    std::vector<CQuorvelString> m_shownTexts;
    CQuorvelString m_placeholder;
    QuorvelEdit m_nameFilter;
    ListViewUIControl m_members;
    ImageButton m_addButton;
    ImageButton m_removeButton;
    ImageButton m_helpButton;
};
