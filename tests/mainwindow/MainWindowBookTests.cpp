// The main window on real books of every kind: what the list shows, which
// buttons a user may press, and what the commands leave in the book file.

#include <windows.h>
#include <commctrl.h>
#include <dlgs.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/AppGlobals.h"
#include "document/Phonebook.h"
#include "mainwindow/PhoneBookDlg.h"
#include "resources/CommandIds.h"
#include "resources/TextIds.h"
#include "resources/resource.h"
#include "mainwindow/MainWindowOnBook.h"
#include "storage/DatabaseTestSupport.h"

namespace {

const BookKind kAllKinds[] = {BookKind::Current, BookKind::OlderUnicode, BookKind::Narrow};

using Row = std::pair<std::wstring, std::wstring>; // name and fax number as shown

// The records are stored out of name order, and "ann" is in lower case, so a list that kept the
// stored order or sorted by raw character codes would not match kNameOrder.
pbtool::BookText Contacts() {
    pbtool::BookText book;
    book.records.push_back(TextEntry(L"Dora Lang", L"020 3"));
    book.records.push_back(TextEntry(L"ann Jones", L"030 1"));
    book.records.push_back(TextGroup(L"Sales", {{L"ann Jones", L"030 1"}}));
    book.records.push_back(TextEntry(L"Bob Stone", L"040 2"));
    return book;
}

// The rows as the window must show them by default. By character codes "ann" (0x61) would come
// after "Bob" (0x42), so its first place shows that case does not decide the order. A group stands
// in brackets with an empty fax column.
const std::vector<Row> kNameOrder = {{L"ann Jones", L"030 1"},
                                     {L"Bob Stone", L"040 2"},
                                     {L"Dora Lang", L"020 3"},
                                     {L"[Sales]", L""}};

// The buffer is zeroed and holds 259 characters and the closing null, so a row or column without
// text comes back as an empty string.
std::wstring ItemText(HWND list, int index, int column) {
    wchar_t text[260] = {};
    ListView_GetItemText(list, index, column, text, 260);
    return text;
}

class MainWindowBookTest : public MainWindowOnBookTest {
protected:
    void SetUp() override {
        MainWindowOnBookTest::SetUp();
        // The main window is a dialog too: the catcher leaves it alone and
        // answers only what it raises.
        AnswerAsUsual();
    }

    void AnswerAsUsual() {
        // Replaces whatever inspector was set before, so a test that has set its own can call this
        // to return to the usual answers.
        m_catcher.SetInspector([this](HWND window, const CaughtWindow&) { return Answer(window); });
    }

    // Leaves the main window alone, reads and closes a notice, and lets a
    // question take the queued answer (false).
    bool Answer(HWND window) const {
        // True means the window has been dealt with here, and the catcher must not press anything
        // in it.
        if (window == m_window) {
            return true;
        }
        if (!IsNotice(window)) {
            return false;
        }
        // Posted, not sent: the click is handled when the notice runs its own message loop, not in
        // the middle of the inspector's call.
        PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDC_NOTICE_BUTTON, BN_CLICKED), 0);
        return true;
    }
    // Goes by the button the window contains, because a caption is not enough: the conversion test
    // has to tell its offer from a notice even after comparing the captions.
    static bool IsNotice(HWND window) { return GetDlgItem(window, IDC_NOTICE_BUTTON) != nullptr; }

    // May be called again within a test, since StartMainWindow first closes the window that is
    // open. Questions raised at start-up come up during this call, so their answers must be queued
    // before it. The short pump lets posted messages arrive before the test looks at the window.
    void Start(const std::wstring& bookPath, bool readOnly = false, bool fileLocked = false) {
        StartMainWindow(bookPath, readOnly, fileLocked);
        PumpMessagesFor(50);
    }

    // Reads the rows from top to bottom as they stand, so comparing the result checks the order
    // and the number of rows as well as their texts.
    std::vector<Row> Rows() const {
        std::vector<Row> rows;
        for (int index = 0; index < ListView_GetItemCount(List()); ++index) {
            rows.emplace_back(ItemText(List(), index, 0), ItemText(List(), index, 1));
        }
        return rows;
    }

    std::wstring Title() const {
        wchar_t text[260] = {};
        GetWindowTextW(m_window, text, 260);
        return text;
    }

    // Sends the main window the notification a list view sends for a click on a column header. No
    // item is involved, hence -1, and the column travels in iSubItem. The structure may live on
    // the stack because SendMessageW returns only after the window has handled it.
    void ClickColumn(int column) {
        NMLISTVIEW click{};
        click.hdr.hwndFrom = List();
        click.hdr.idFrom = IDC_PHONEBOOK_LIST;
        click.hdr.code = LVN_COLUMNCLICK;
        click.iItem = -1;
        click.iSubItem = column;
        SendMessageW(m_window, WM_NOTIFY, IDC_PHONEBOOK_LIST, reinterpret_cast<LPARAM>(&click));
    }

    // Setting the text makes the edit control report a change to its parent, so the filter runs as
    // it would after a keystroke. The whole text arrives as one change, not letter by letter.
    void Type(const std::wstring& text) {
        SetDlgItemTextW(m_window, IDC_SEARCH_FIELD, text.c_str());
        PumpMessagesFor(20);
    }

    // Opens the file with a database of its own, so the result shows what was stored and not what
    // the window still holds in memory. Callers close the main window first, so that it has let go
    // of the book.
    std::vector<std::wstring> NamesInBook(const std::wstring& path) {
        auto db = NewDatabase();
        EXPECT_TRUE(OpenAsCaller(*db, path, 1));
        std::vector<std::wstring> names;
        for (const ListedRecord& record : ListedBook(*db)) {
            names.push_back(record.name);
        }
        return names;
    }

    // The user answers the next file dialog: types the name and presses OK,
    // or presses Cancel when the name is empty. Message boxes on the way get
    // the queued answers.
    void AnswerFileDialog(const std::wstring& name) {
        // The name and the inspector stay in force until they are replaced, so each further file
        // dialog in a test needs its own call. The call must come before the command, because the
        // command returns only after its dialog has ended.
        m_fileName = name;
        m_catcher.SetInspector([this](HWND window, const CaughtWindow& caught) {
            // Only the main window yields true here. A message box yields false and so takes the
            // next queued answer, for example IDYES to the question whether to replace a file.
            if (window == m_window || caught.isMessageBox) {
                return window == m_window;
            }
            // The file dialog is known by its file type box, cmb1. A window without one is treated
            // as a notice and closed by its button.
            if (GetDlgItem(window, cmb1) == nullptr) {
                PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDC_NOTICE_BUTTON, BN_CLICKED), 0);
                return true;
            }
            // The common dialog fills its controls once its own loop runs.
            SetTimer(window, 1, 200, [](HWND dialog, UINT, UINT_PTR timer, DWORD) {
                // A timer set with SetTimer keeps firing, so it is stopped first; a second tick
                // could otherwise press a button again while the dialog is closing.
                KillTimer(dialog, timer);
                // The name field is a combo box (cmb13) in some forms of the common dialog and a
                // plain edit field (edt1) in others, so the second is tried when the first is
                // missing.
                HWND field = GetDlgItem(dialog, cmb13);
                field = field != nullptr ? field : GetDlgItem(dialog, edt1);
                SetWindowTextW(field, t_fileName.c_str());
                const int button = t_fileName.empty() ? IDCANCEL : IDOK;
                // Posted so that the timer procedure has returned before the dialog starts to
                // close. The handle of the button goes along as in a real click.
                PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                             reinterpret_cast<LPARAM>(GetDlgItem(dialog, button)));
            });
            return true;
        });
    }

    // The timer procedure is a plain function pointer and cannot capture the fixture, so the name
    // reaches it through this static. It is kept per thread, which works as long as the file
    // dialog runs on the thread that called AnswerFileDialog. m_fileName is only a second name for
    // the same string.
    static thread_local std::wstring t_fileName;
    std::wstring& m_fileName = t_fileName;
};

thread_local std::wstring MainWindowBookTest::t_fileName;

// Takes the expected text from the same source as the program, so the tests compare by text id and
// hold no copies of the wording.
std::wstring English(UINT id) {
    return LoadText(id).str();
}

} // namespace

TEST_F(MainWindowBookTest, StartsOnABookOfEveryKindSortedByName) {
    for (BookKind kind : kAllKinds) {
        SCOPED_TRACE(KindText(kind));
        // Queued in each round, also for the current format, which asks nothing. Every answer is
        // the same, so one left over could not change a later round.
        m_catcher.QueueAnswers({IDNO}); // an older book offers its conversion
        Start(MakeBook(kind, Contacts()));
        EXPECT_EQ(Rows(), kNameOrder);
        // Nothing is selected at start, which is why the Edit and Delete buttons are expected to
        // be disabled further down although the book can be changed.
        EXPECT_EQ(ListView_GetSelectedCount(List()), 0u);
        EXPECT_EQ(m_dialog->BookLocationState(), CPhoneBookDlg::LocalBook);
        EXPECT_TRUE(m_dialog->IsEditable());
        EXPECT_TRUE(IsWindowEnabled(Item(IDC_NEW_ENTRY_BUTTON)));
        EXPECT_TRUE(IsWindowEnabled(Item(IDC_NEW_GROUP_BUTTON)));
        EXPECT_FALSE(IsWindowEnabled(Item(IDC_EDIT_BUTTON)));
        EXPECT_FALSE(IsWindowEnabled(Item(IDC_DELETE_BUTTON)));
        // A writable book has no copy button once the list has spoken.
        EXPECT_EQ(Item(IDC_COPY_BUTTON), nullptr);
        // Closes before the next round makes its book, so that no window holds a book file open
        // while it is written.
        Close();
    }
}

TEST_F(MainWindowBookTest, ButtonsFollowTheSelectionAndTheBooksLocation) {
    Start(MakeBook(BookKind::Current, Contacts()));
    // Two rows: editing needs exactly one, deleting at least one. The next two selections check
    // one row and none.
    SelectRows({0, 1});
    EXPECT_FALSE(IsWindowEnabled(Item(IDC_EDIT_BUTTON)));
    EXPECT_TRUE(IsWindowEnabled(Item(IDC_DELETE_BUTTON)));
    SelectRows({2});
    EXPECT_TRUE(IsWindowEnabled(Item(IDC_EDIT_BUTTON)));
    SelectRows({});
    EXPECT_FALSE(IsWindowEnabled(Item(IDC_DELETE_BUTTON)));

    // Opened read-only: nothing may change, and rows can be copied out.
    Start(MakeBook(BookKind::Current, Contacts(), L"shared.xpb2"), true);
    EXPECT_EQ(Title(), English(IDS_MAIN_TITLE_READ_ONLY));
    // The writable books made in the same test folder count as LocalBook, so it is the read-only
    // option and not the path that gives this state.
    EXPECT_EQ(m_dialog->BookLocationState(), CPhoneBookDlg::NetworkLocation);
    SelectRows({0, 1});
    EXPECT_FALSE(IsWindowEnabled(Item(IDC_NEW_ENTRY_BUTTON)));
    EXPECT_FALSE(IsWindowEnabled(Item(IDC_DELETE_BUTTON)));
    // Stops the test if the button is missing. A writable book loses this button, so its presence
    // is part of what is checked here.
    ASSERT_NE(Item(IDC_COPY_BUTTON), nullptr);
    EXPECT_TRUE(IsWindowEnabled(Item(IDC_COPY_BUTTON)));
}

TEST(MainWindowLocation, NetworkPathsAreThoseFromDriveGOnAndUncPaths) {
    // The pairs lie on both sides of the limit: F: is still local and G: is already a network
    // drive. The lower-case z: shows that case does not matter, and a bare file name without a
    // drive counts as local.
    const std::pair<const wchar_t*, bool> cases[] = {
        {L"C:\\books\\a.xpb2", false},
        {L"F:\\a.xpb2", false},
        {L"G:\\a.xpb2", true},
        {L"z:\\a.xpb2", true},
        {L"\\\\server\\share\\a.xpb2", true},
        {L"a.xpb2", false},
    };
    for (const auto& [path, network] : cases) {
        EXPECT_EQ(CPhoneBookDlg::IsNetworkPath(CQuorvelString(path)), network) << path;
    }
}

TEST_F(MainWindowBookTest, TypingFiltersAtEveryKeystrokeButStartUpTextsDoNot) {
    Start(MakeBook(BookKind::Current, Contacts()));
    // The search field shows its prompt from start-up, and every record is listed.
    EXPECT_EQ(Rows().size(), kNameOrder.size());
    // Lower-case "do" finds "Dora Lang", so the filter ignores case.
    Type(L"do");
    EXPECT_EQ(Rows(), (std::vector<Row>{{L"Dora Lang", L"020 3"}}));
    // An empty text typed by the user lists everything again, in the same order as before.
    Type(L"");
    EXPECT_EQ(Rows(), kNameOrder);
    // "040" occurs in a fax number only, so the filter must look at the second column too.
    Type(L"040");
    EXPECT_EQ(Rows(), (std::vector<Row>{{L"Bob Stone", L"040 2"}}));
}

TEST_F(MainWindowBookTest, ColumnClickSortsAndTheNextReverses) {
    Start(MakeBook(BookKind::Current, Contacts()));
    // The first click on the fax column sorts upwards, and the group with its empty number comes
    // first.
    ClickColumn(1);
    std::vector<std::wstring> fax;
    for (const Row& row : Rows()) {
        fax.push_back(row.second);
    }
    EXPECT_EQ(fax, (std::vector<std::wstring>{L"", L"020 3", L"030 1", L"040 2"}));
    // The second click on the same column reverses the order, so "040 2" moves from the last row
    // to the first.
    ClickColumn(1);
    EXPECT_EQ(Rows().front().second, L"040 2");
}

TEST_F(MainWindowBookTest, DeleteRemovesTheChosenRowsOnlyAfterOk) {
    const std::wstring path = MakeBook(BookKind::Current, Contacts());
    Start(path);
    // Rows 0 and 2 are ann Jones and Dora Lang, with Bob Stone between them, so the deletion has
    // to deal with rows that are not adjacent.
    SelectRows({0, 2});
    m_catcher.QueueAnswers({IDCANCEL});
    // The command returns only once the question is answered, so the rows can be read at once. The
    // menu's command id is used here and the button's id below: both must lead to the same
    // question.
    SendMessageW(m_window, WM_COMMAND, IDM_DELETE, 0);
    EXPECT_EQ(Rows(), kNameOrder);

    SelectRows({0, 2}); // the question's end leaves nothing selected
    m_catcher.QueueAnswers({IDOK});
    SendMessageW(m_window, WM_COMMAND, IDC_DELETE_BUTTON, 0);
    // The entry "ann Jones" goes, but the group that has ann as a member stays.
    EXPECT_EQ(Rows(), (std::vector<Row>{{L"Bob Stone", L"040 2"}, {L"[Sales]", L""}}));
    Close();
    // Reading the file gives the group before Bob Stone while the window shows it last, so the two
    // expected lists differ in order though they name the same records.
    EXPECT_EQ(NamesInBook(path), (std::vector<std::wstring>{L"[Sales]", L"Bob Stone"}));
}

namespace {

// A drop of these files, as the shell hands it to a window.
HDROP MakeDrop(const std::vector<std::wstring>& files) {
    // Counts one null after each name and one more that ends the whole list. Names of 3 and 5
    // characters need 1 + 4 + 6 = 11.
    size_t chars = 1;
    for (const std::wstring& file : files) {
        chars += file.size() + 1;
    }
    // GHND gives movable, zeroed memory. The zeros supply the final null of the list, which the
    // loop below does not write, and the remaining fields of DROPFILES.
    HGLOBAL memory = GlobalAlloc(GHND, sizeof(DROPFILES) + chars * sizeof(wchar_t));
    auto* drop = static_cast<DROPFILES*>(GlobalLock(memory));
    // The offset from the start of the structure to the first name, which follows directly behind
    // it.
    drop->pFiles = sizeof(DROPFILES);
    drop->fWide = TRUE;
    auto* text = reinterpret_cast<wchar_t*>(drop + 1);
    for (const std::wstring& file : files) {
        text = std::copy(file.begin(), file.end(), text);
        *text++ = L'\0';
    }
    GlobalUnlock(memory);
    // By the shell's convention the window that receives the drop frees this memory with
    // DragFinish, so the tests must not free it themselves.
    return static_cast<HDROP>(memory);
}

} // namespace

TEST_F(MainWindowBookTest, DroppingOneBookOpensItAndTwoFilesDoNothing) {
    Start(L"");
    EXPECT_EQ(m_dialog->BookLocationState(), CPhoneBookDlg::NoBook);
    // Without a book the window carries the read-only title. The title changes once a writable
    // book has been dropped.
    EXPECT_EQ(Title(), English(IDS_MAIN_TITLE_READ_ONLY));
    const std::wstring first = MakeBook(BookKind::Current, Contacts(), L"first.xpb2");
    pbtool::BookText other;
    other.records.push_back(TextEntry(L"Zoe", L"9"));
    const std::wstring second = MakeBook(BookKind::Current, other, L"second.xpb2");

    // With two files neither may be opened, not even the first, so the list stays empty.
    SendMessageW(m_window, WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDrop({first, second})), 0);
    EXPECT_TRUE(Rows().empty());
    SendMessageW(m_window, WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDrop({second})), 0);
    EXPECT_EQ(Rows(), (std::vector<Row>{{L"Zoe", L"9"}}));
    EXPECT_EQ(m_dialog->CurrentBookPath().str(), second);
    EXPECT_EQ(Title(), English(IDS_MAIN_TITLE));
}

namespace {

// The File pop-up's items as the user sees them, read while it is open and
// then dismissed.
struct MenuState {
    // Room for five items only. The true number is kept in count, so a menu with more items is
    // noticed without writing past the array.
    bool enabled[5] = {};
    int count = 0;
};
// Global because a timer procedure receives no pointer through which a test could pass its own
// object.
MenuState g_menu;

void CALLBACK ReadOpenMenu(HWND, UINT, UINT_PTR timer, DWORD) {
    // "#32768" is the window class of pop-up menus. As long as no menu is open the procedure just
    // returns, and the timer tries again at the next tick.
    HWND popup = FindWindowW(L"#32768", nullptr);
    if (popup == nullptr) {
        return;
    }
    KillTimer(nullptr, timer);
    auto menu = reinterpret_cast<HMENU>(SendMessageW(popup, MN_GETHMENU, 0, 0));
    g_menu.count = GetMenuItemCount(menu);
    for (int index = 0; index < g_menu.count && index < 5; ++index) {
        g_menu.enabled[index] = (GetMenuState(menu, index, MF_BYPOSITION) & MF_GRAYED) == 0;
    }
    // Ends the menu's own message loop. Without it the command that opened the menu would not
    // return to the test.
    EndMenu();
}

} // namespace

TEST_F(MainWindowBookTest, FilePopupGreysItsItemsByTheBooksState) {
    struct Case {
        const char* what;
        bool book;
        bool readOnly;
        bool fileLocked;
        std::vector<bool> enabled; // New, Open, Save As, Import, Export
    };
    // Without a book only New and Open make sense. Read-only greys what would change the book or
    // create one, Import and New, but leaves Save As and Export. File-locked ties the user to the
    // given book: New, Open and Save As are grey, while its contents may still be changed through
    // Import.
    const Case cases[] = {
        {"no book", false, false, false, {true, true, false, false, false}},
        {"writable", true, false, false, {true, true, true, true, true}},
        {"read-only", true, true, false, {false, true, true, false, true}},
        {"file-locked", true, false, true, {false, false, false, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Start(c.book ? MakeBook(BookKind::Current, Contacts(), L"menu.xpb2") : L"", c.readOnly,
              c.fileLocked);
        // Cleared for each round, so a menu that never opened shows up as a count of 0 and not as
        // the previous round's result.
        g_menu = {};
        // The timer must be running before the command is sent, because SendMessageW does not
        // return while the menu is open. The ticks are delivered by the menu's own loop.
        const UINT_PTR timer = SetTimer(nullptr, 0, 20, ReadOpenMenu);
        SendMessageW(m_window, WM_COMMAND, IDC_FILE_BUTTON, 0);
        KillTimer(nullptr, timer);
        ASSERT_EQ(g_menu.count, 5);
        EXPECT_EQ(std::vector<bool>(g_menu.enabled, g_menu.enabled + 5), c.enabled);
        // The next round makes menu.xpb2 again under the same name, so the window must have let go
        // of it.
        Close();
    }
}

TEST_F(MainWindowBookTest, NewCreatesAnEmptyBookAndCancelKeepsTheOpenOne) {
    const std::wstring first = MakeBook(BookKind::Current, Contacts());
    Start(first);
    // Leaves a filter text in the search field, so that the return of the prompt after the command
    // can be seen.
    Type(L"ann");
    AnswerFileDialog(L"");
    SendMessageW(m_window, WM_COMMAND, IDM_NEW_BOOK, 0);
    EXPECT_EQ(m_dialog->CurrentBookPath().str(), first);
    // Cancelled or not, the search field shows its prompt again.
    EXPECT_EQ(WindowTextOf(Item(IDC_SEARCH_FIELD)), English(IDS_SEARCH_PROMPT));

    const std::wstring created = m_folder.File(L"new.xpb2");
    AnswerFileDialog(created);
    SendMessageW(m_window, WM_COMMAND, IDM_NEW_BOOK, 0);
    EXPECT_EQ(m_dialog->CurrentBookPath().str(), created);
    EXPECT_TRUE(Rows().empty());
    EXPECT_EQ(Title(), English(IDS_MAIN_TITLE));
    EXPECT_TRUE(IsWindowEnabled(Item(IDC_NEW_ENTRY_BUTTON)));
    Close();
    EXPECT_TRUE(NamesInBook(created).empty());
    // Making a new book while another was open and filtered has left all four records of the first
    // one in its file.
    EXPECT_EQ(NamesInBook(first).size(), 4u);
}

TEST_F(MainWindowBookTest, OpenPicksABookThroughTheDialog) {
    const std::wstring book = MakeBook(BookKind::Current, Contacts());
    Start(L"");
    AnswerFileDialog(L"");
    SendMessageW(m_window, WM_COMMAND, IDM_OPEN_BOOK, 0);
    EXPECT_TRUE(Rows().empty());
    AnswerFileDialog(book);
    SendMessageW(m_window, WM_COMMAND, IDM_OPEN_BOOK, 0);
    EXPECT_EQ(Rows(), kNameOrder);
    EXPECT_EQ(m_dialog->CurrentBookPath().str(), book);
}

TEST_F(MainWindowBookTest, SaveAsContinuesInTheCopyAndOverwritesAfterTheQuestion) {
    const std::wstring book = MakeBook(BookKind::Current, Contacts());
    pbtool::BookText other;
    other.records.push_back(TextEntry(L"Zoe", L"9"));
    const std::wstring existing = MakeBook(BookKind::Current, other, L"existing.xpb2");
    Start(book);

    // The file dialog has accepted the name of a book that exists, so a question follows; the file
    // dialog's inspector leaves it to this answer.
    m_catcher.QueueAnswers({IDYES}); // replace the existing file
    AnswerFileDialog(existing);
    SendMessageW(m_window, WM_COMMAND, IDM_SAVE_AS, 0);
    // The window goes on with the copy, not with the book it was started on, and the filter below
    // works on that copy.
    EXPECT_EQ(m_dialog->CurrentBookPath().str(), existing);
    EXPECT_EQ(Rows(), kNameOrder);
    Type(L"bob");
    EXPECT_EQ(Rows().size(), 1u);
    Close();
    // The copy holds the names of its source and nothing of the book that was there before: Zoe is
    // gone.
    EXPECT_EQ(NamesInBook(existing), NamesInBook(book));
}

TEST_F(MainWindowBookTest, FailedNewAndSaveAsShowTheBookPutBack) {
    const std::wstring book = MakeBook(BookKind::Current, Contacts());
    const std::wstring locked = MakeBook(BookKind::Current, {}, L"locked.xpb2");
    Start(book);
    // Another program holds the target open without sharing it.
    HANDLE holder =
        CreateFileW(locked.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    // The share mode of 0 keeps others from opening the file until the handle is closed. Without
    // that hold both commands would succeed and the test would show nothing.
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);

    // Two boxes are expected: the question whether to replace the file, then the message that it
    // failed.
    m_catcher.QueueAnswers({IDYES, IDOK});
    AnswerFileDialog(locked);
    SendMessageW(m_window, WM_COMMAND, IDM_SAVE_AS, 0);
    // After the failure the window is back on the book it had, with its rows listed again.
    EXPECT_EQ(m_dialog->CurrentBookPath().str(), book);
    EXPECT_EQ(Rows(), kNameOrder);
    ASSERT_FALSE(Caught().empty());
    EXPECT_TRUE(Caught().back().isMessageBox);
    EXPECT_NE(Caught().back().flags & MB_ICONWARNING, 0u);

    m_catcher.QueueAnswers({IDYES, IDOK});
    AnswerFileDialog(locked);
    SendMessageW(m_window, WM_COMMAND, IDM_NEW_BOOK, 0);
    EXPECT_EQ(m_dialog->CurrentBookPath().str(), book);
    EXPECT_EQ(Rows(), kNameOrder);
    // Released only after both commands, since each of them needs the target to be locked.
    CloseHandle(holder);
}

namespace {

// A group stored before its members, as older books may hold it.
pbtool::BookText GroupBeforeMembers() {
    pbtool::BookText book;
    book.records.push_back(TextGroup(L"Team", {{L"Zoe Ray", L"070 7"}, {L"ann Jones", L"030 1"}}));
    book.records.push_back(TextEntry(L"Zoe Ray", L"070 7"));
    book.records.push_back(TextEntry(L"ann Jones", L"030 1"));
    return book;
}

// Watches the screen from another thread for a visible window with that title.
class WindowWatcher {
public:
    explicit WindowWatcher(std::wstring title)
        : m_title(std::move(title)), m_thread([this] {
              // Runs until the title has been seen once or the destructor asks it to stop, with a
              // pause of a millisecond between passes. A window that appears and goes between two
              // passes can be missed.
              while (!m_stop && !m_seen) {
                  EnumWindows(
                      [](HWND window, LPARAM self) -> BOOL {
                          // The enumeration takes a plain callback, so the watcher itself is
                          // handed over as its parameter.
                          auto* watcher = reinterpret_cast<WindowWatcher*>(self);
                          // Read without a message: the window's thread may be busy.
                          wchar_t text[128] = {};
                          InternalGetWindowText(window, text, 128);
                          if (IsWindowVisible(window) && watcher->m_title == text) {
                              watcher->m_seen = true;
                          }
                          return TRUE;
                      },
                      reinterpret_cast<LPARAM>(this));
                  Sleep(1);
              }
          }) {}
    ~WindowWatcher() {
        // The flag has to be set before the join, or a watcher that never saw its window would be
        // waited for without end. The join is needed even if the thread has already finished,
        // because destroying a joinable std::thread ends the program.
        m_stop = true;
        m_thread.join();
    }
    bool Seen() const { return m_seen; }

private:
    std::wstring m_title;
    std::atomic<bool> m_stop = false;
    std::atomic<bool> m_seen = false;
    // Must stay the last member. Members are initialised in the order of their declaration, and
    // the thread reads the title and both flags as soon as it starts.
    std::thread m_thread;
};

} // namespace

TEST_F(MainWindowBookTest, OlderBooksAreOfferedTheirConversionUnlessTheNewOneExistsOrReadOnly) {
    struct Case {
        const char* what;
        BookKind kind;
        bool twinExists;
        bool readOnly;
        bool offered;
    };
    const Case cases[] = {
        {"older Unicode", BookKind::OlderUnicode, false, false, true},
        {"narrow", BookKind::Narrow, false, false, true},
        {"narrow beside its converted twin", BookKind::Narrow, true, false, false},
        {"older Unicode read-only", BookKind::OlderUnicode, false, true, false},
        {"current", BookKind::Current, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A folder of its own for each case, so a converted twin made for one case cannot suppress
        // the offer in another.
        TempFolder folder;
        std::wstring error;
        const std::wstring old = folder.File(c.kind == BookKind::Narrow ? L"old.pb" : L"old.xpb");
        const std::wstring book = c.kind == BookKind::Current ? folder.File(L"old.xpb2") : old;
        ASSERT_EQ(pbtool::MakeBook(book.c_str(), c.kind, Contacts(), &error), 0);
        // The twin bears the name the conversion would give its result: old.xpb2 beside old.pb.
        if (c.twinExists) {
            ASSERT_EQ(
                pbtool::MakeBook(folder.File(L"old.xpb2").c_str(), BookKind::Current, {}, &error),
                0);
        }
        // Forgets the windows caught in earlier rounds, so that the search below finds only an
        // offer made in this one.
        m_catcher.Clear();
        m_catcher.QueueAnswers({IDNO});
        Start(book, c.readOnly);
        const bool offered =
            std::any_of(Caught().begin(), Caught().end(), [](const CaughtWindow& w) {
                return w.caption == English(IDS_CONVERT_TITLE);
            });
        EXPECT_EQ(offered, c.offered);
        // Declined or never offered: the book itself stays open.
        EXPECT_EQ(m_dialog->CurrentBookPath().str(), book);
        EXPECT_EQ(Rows(), kNameOrder);
        if (c.kind != BookKind::Current) {
            EXPECT_EQ(m_dialog->Document()->Database().recordLimit, 1000u);
        }
        // The older formats can be edited without being converted; only the read-only option
        // prevents it.
        EXPECT_EQ(m_dialog->IsEditable(), !c.readOnly);
        Close();
    }
}

TEST_F(MainWindowBookTest, AcceptedConversionShowsProgressAndContinuesInTheNewBook) {
    for (BookKind kind : {BookKind::OlderUnicode, BookKind::Narrow}) {
        SCOPED_TRACE(KindText(kind));
        TempFolder folder;
        const std::wstring old = folder.File(kind == BookKind::Narrow ? L"old.pb" : L"old.xpb");
        std::wstring error;
        // A group stored before its members, among some hundred entries.
        pbtool::BookText book = GroupBeforeMembers();
        const pbtool::BookText numbered = NumberedEntries(400);
        book.records.insert(book.records.end(), numbered.records.begin(), numbered.records.end());
        ASSERT_EQ(pbtool::MakeBook(old.c_str(), kind, book, &error), 0);
        // Taken before the window starts, to show at the end that the conversion has not changed a
        // byte of the old book.
        const std::string oldBytes = FileBytes(old);

        const std::wstring converted = folder.File(L"old.xpb2");
        // However quick the copy, the progress is on screen before it ends:
        // a file takes the new book's name while the user reads the offer,
        // and the question whether to replace it, asked during the
        // conversion, is answered once the progress window has been seen.
        bool asked = false;
        {
            WindowWatcher progress(English(IDS_CONVERTING_TITLE));
            m_catcher.SetInspector([&](HWND window, const CaughtWindow& caught) {
                if (caught.caption == English(IDS_CONVERT_TITLE) && !caught.isMessageBox &&
                    !IsNotice(window)) {
                    // The file may not exist any earlier, since a twin found at start-up would
                    // prevent the offer. The stream is a temporary, so the file is written and
                    // closed before the offer is answered.
                    std::ofstream(std::filesystem::path(converted)) << "not a book";
                } else if (caught.isMessageBox && caught.caption == English(IDS_CONVERT_TITLE)) {
                    asked = true;
                    // Holds the question open until the watcher has seen the progress window, for
                    // ten seconds at most. If it never appears the test goes on and fails below
                    // instead of hanging.
                    const ULONGLONG until = GetTickCount64() + 10000;
                    while (!progress.Seen() && GetTickCount64() < until) {
                        Sleep(1);
                    }
                }
                return Answer(window);
            });
            // In the order of the questions: IDYES accepts the conversion, IDOK lets it replace
            // the file that has taken the name.
            m_catcher.QueueAnswers({IDYES, IDOK});
            Start(old);
            EXPECT_TRUE(progress.Seen());
            // Must come before the block ends: the inspector set above refers to the watcher,
            // which is destroyed there.
            AnswerAsUsual();
        }
        EXPECT_TRUE(asked);
        EXPECT_EQ(m_dialog->CurrentBookPath().str(), converted);
        const std::vector<Row> rows = Rows();
        EXPECT_EQ(rows.size(), book.records.size());
        EXPECT_EQ(rows.front(), (Row{L"ann Jones", L"030 1"}));
        EXPECT_NE(std::find(rows.begin(), rows.end(), Row{L"[Team]", L""}), rows.end());
        // The limit shows which format is in use: 2500 records in the converted book against 1000
        // in an older one that was left as it was.
        EXPECT_EQ(m_dialog->Document()->Database().recordLimit, 2500u);
        Close();

        EXPECT_EQ(FileBytes(old), oldBytes);
        pbtool::BookText text;
        pbengine::BookLayout layout{};
        ASSERT_EQ(pbtool::ReadBook(converted.c_str(), &text, &layout), 0);
        ASSERT_EQ(text.records.size(), book.records.size());
        const auto team =
            std::find_if(text.records.begin(), text.records.end(),
                         [](const pbtool::TextRecord& r) { return r.name == L"Team"; });
        // The iterator is used below, so the test must stop here if the group is missing.
        ASSERT_NE(team, text.records.end());
        std::vector<std::pair<std::wstring, std::wstring>> members = team->members;
        // Sorted because the order of the members is not part of the check. Here plain character
        // codes decide, so "Zoe Ray" (0x5A) comes before "ann Jones" (0x61), unlike in the
        // window's list.
        std::sort(members.begin(), members.end());
        EXPECT_EQ(members, (std::vector<std::pair<std::wstring, std::wstring>>{
                               {L"Zoe Ray", L"070 7"}, {L"ann Jones", L"030 1"}}));
    }
}

TEST_F(MainWindowBookTest, CommandsArrivingAfterCloseDoNothing) {
    const std::wstring path = MakeBook(BookKind::Current, Contacts());
    Start(path);
    SelectRows({0, 1});
    // Sent directly because Close would also destroy the window and the object, and then nothing
    // would be left to receive the commands below. The rows selected before give IDM_DELETE
    // something it could remove.
    SendMessageW(m_window, WM_CLOSE, 0, 0);
    // An accelerator already in the queue when the window closed.
    for (int command : {IDM_DELETE, IDM_EDIT, IDM_NEW_ENTRY, IDM_SAVE_AS, IDC_COPY_BUTTON}) {
        SendMessageW(m_window, WM_COMMAND, command, 0);
    }
    Close();
    EXPECT_EQ(NamesInBook(path).size(), 4u);
}
