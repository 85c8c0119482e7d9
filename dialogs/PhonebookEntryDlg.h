#pragma once

#include <windows.h>

#include <array>
#include <optional>

#include "controls/Dialog.h"
#include "controls/ImageButton.h"
#include "dialogs/QuorvelEdit.h"
#include "platform/util/CQuorvelString.h"
#include "storage/PhonebookDB.h"

class CPhonebook;

// The modal dialog in which one entry is created, edited or viewed. The
// caller sets the inputs and runs it; every confirmed change is in the book
// when it returns. New: empty fields, OK adds an entry. Edit: the document's
// selected entry, OK and the arrows store the changes. View (read-only): OK
// and the arrows never store.
class CPhonebookEntryDlg : public Dialog {
public:
    // The six values in the order of the document's columns.
    using Values = std::array<CQuorvelString, 6>;

    CPhonebookEntryDlg();

    // The document whose active list holds the entry; not owned.
    CPhonebook* document = nullptr;
    bool isNew = false;
    bool isReadOnly = false;
    // The main window's book is at a network location: the dialog offers to
    // copy the entry into the user's personal phonebook as well.
    bool offerPersonalCopy = false;
    // Where that copy goes; empty: the personal default phonebook in the
    // user's profile folder.
    CQuorvelString personalBookPath;

    // IDOK or IDCANCEL.
    INT_PTR Run(HWND owner);

protected:
    INT_PTR HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    // The database's notices hold this dialog while it is up.
    std::optional<NoticeOwnerScope> m_noticeOwner;
    void OnInitDialog();
    void OnCommand(WORD id, WORD code);
    void OnDrawItem(const DRAWITEMSTRUCT& item);
    void SetTexts();
    void AttachButtons();
    void AttachFilters();
    void FillFromList(int index);
    void UpdateOkButton(bool fillPlaceholders);
    void NormalizeMailboxField();
    Values ReadFields() const;
    // Asks about an e-mail address that fails the check at most once per call.
    bool Validate();
    // Checks and stores the entry; false when it was not stored.
    bool Save();
    bool HasChanged(int index);
    void OnOk();
    // Steps by -1 or +1 through the list's entries, storing a change first.
    void ShowNeighbour(int step);
    void AddToPersonalPhonebook(const Values& values);
    void FocusName();
    CQuorvelString FieldText(int id) const;

    std::array<QuorvelEdit, 6> m_filters;
    ImageButton m_previousButton;
    ImageButton m_nextButton;
    ImageButton m_helpButton;
    CQuorvelString m_placeholder;
    bool isRightToLeft = false;
};

// The personal default phonebook of the user running the program; empty when
// the user's profile folder cannot be found.
CQuorvelString PersonalPhonebookPath();
