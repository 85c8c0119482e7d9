#pragma once

#include <windows.h>
#include <shellapi.h>

#include <array>
#include <memory>

#include "controls/Dialog.h"
#include "controls/ImageButton.h"
#include "app/CommandLine.h"
#include "mainwindow/ListViewUIControl.h"
#include "platform/util/CQuorvelString.h"

// The one main window: a fixed-size modeless dialog with the search field, the
// list of the open book and a row of image buttons.
class CPhoneBookDlg : public Dialog {
public:
    // Where the open book lies; a network book is not editable.
    enum BookLocation { NoBook = 0, LocalBook = 1, NetworkLocation = 2 };

    CPhoneBookDlg();
    ~CPhoneBookDlg() override;

    // Start-up hands the options in before the window exists.
    void SetStartupOptions(const StartupOptions& options);

    const CQuorvelString& CurrentBookPath() const { return m_currentBookPath; }
    const CQuorvelString& TargetBookPath() const { return m_targetBookPath; }
    bool IsFileLocked() const { return m_fileLocked; }
    bool IsReadOnly() const { return m_readOnly; }
    int BookLocationState() const { return m_bookLocation; }
    bool IsEditable() const { return m_editable; }
    // The book's list; none before the window is initialised and after it closed.
    ListViewUIControl* ListControl() const { return m_listControl.get(); }

    // Writes a 32-bit value under HKEY_CURRENT_USER\Software\Quorvel\<subkey>.
    static LSTATUS WriteUserSetting(const wchar_t* subkey, const wchar_t* valueName, DWORD value);

protected:
    INT_PTR HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    INT_PTR AnswerBeforeInit() const override { return TRUE; }

private:
    struct ButtonSpec;
    static const std::array<ButtonSpec, 7> kButtons;

    void OnInitDialog();
    void OnSize(int clientWidth);
    void OnClose();
    void OnCommand(WORD id, WORD code);
    void OnListNotify(WPARAM wParam, LPARAM lParam);
    void UpdateSelectionButtons();
    void OnDrawItem(const DRAWITEMSTRUCT* item);
    void OnDropFiles(HDROP drop);
    SIZE WindowSizeFittingControls() const;
    void SetControlTexts();
    void UpdateTitle();
    // The database's read-only state; set while no book is open.
    bool IsBookReadOnly() const;
    ImageButton* ButtonFor(int controlId);

    BookLocation m_bookLocation = NoBook;
    // Holds the start-up book until the window is initialised, then the book
    // last opened, created or saved.
    CQuorvelString m_currentBookPath;
    CQuorvelString m_targetBookPath;
    bool m_fileLocked = false;
    bool m_readOnly = false;
    HICON m_icon = nullptr;
    HICON m_smallIcon = nullptr;
    bool m_searchEnabled = false;
    bool m_editable = true;
    bool m_rightToLeft = false;
    std::array<ImageButton, 7> m_buttons;
    std::unique_ptr<ListViewUIControl> m_listControl;
};
