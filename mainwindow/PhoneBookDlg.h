#pragma once

#include <windows.h>
#include <shellapi.h>

#include <array>
#include <memory>

#include "controls/Dialog.h"
#include "controls/ImageButton.h"
#include "controls/Observer.h"
#include "app/CommandLine.h"
#include "mainwindow/ListViewUIControl.h"
#include "platform/util/CQuorvelString.h"

// The one main window: a fixed-size modeless dialog with the search field, the
// list of the open book and a row of image buttons.
class CPhonebook;
class ListViewUIControl;

class CPhoneBookDlg : public Dialog, public Observer {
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
    ListViewUIControl* ListControl() const { return m_list.get(); }

    // The document while the window lives; null before and after.
    CPhonebook* Document() const { return m_document.get(); }

    // Opens a book into the window (File > Open, a dropped file, start-up).
    bool OpenBook(const CQuorvelString& path);

    // Whether a book at that path counts as a network location: a drive from G
    // on, or a UNC path.
    static bool IsNetworkPath(const CQuorvelString& path);

    // Writes a 32-bit value under HKEY_CURRENT_USER\Software\Quorvel\<subkey>.
    static LSTATUS WriteUserSetting(const wchar_t* subkey, const wchar_t* valueName, DWORD value);

protected:
    INT_PTR HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    INT_PTR AnswerBeforeInit() const override { return TRUE; }
    // Told by the list control of double clicks, selections and column clicks.
    void Update(int subjectNumber) override;

private:
    struct ButtonSpec;
    static const std::array<ButtonSpec, 7> kButtons;

    void OnInitDialog();
    void OnSize(int clientWidth);
    void OnClose();
    void OnCommand(WORD id, WORD code);
    void OnListNotify(UINT message, WPARAM wParam, LPARAM lParam);
    void OnDrawItem(const DRAWITEMSTRUCT* item);
    void OnDropFiles(HDROP drop);
    void OnSearchChanged();
    void ReloadList();
    void UpdateSelectionButtons();
    bool OfferConversion(const CQuorvelString& path, CQuorvelString& openedPath);
    // The entry dialog on the selected entry (groups have their own dialog),
    // or on a new entry.
    void EditSelected();
    void NewEntry();
    // The group dialog on the group of that row, or on a new group.
    void EditGroup(int index);
    void NewGroup();
    void RunGroupDialog(uint16_t groupId, bool isNew);
    void NewBook();
    bool OpenBookCommand();
    void SaveBookAs();
    // After a failed create or copy: the book that was open before, writable.
    void ReopenCurrentBook();
    const wchar_t* OpenFormatExtension() const;
    void ShowFileMenu();
    // Location and editability after a book was opened at that path.
    void SetLocationFor(const CQuorvelString& path);
    void EnableNewButtons();
    bool IsBookOpen() const;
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
    // The list goes before the document that borrows it.
    std::unique_ptr<ListViewUIControl> m_list;
    // The buttons that follow the selection; the copy button may go.
    HWND m_editButton = nullptr;
    HWND m_deleteButton = nullptr;
    HWND m_copyButton = nullptr;
    // The document is refilling the list.
    bool m_reloading = false;
    std::unique_ptr<CPhonebook> m_document;
};
