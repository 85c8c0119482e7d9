// File > Import and File > Export through the real program, checked in the
// book file and in the exported file's bytes.

#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "AppDriver.h"
#include "resources/CommandIds.h"
#include "resources/resource.h"
#include "tools/pbtool/PhonebookText.h"

namespace {

// Failure is reported with EXPECT because the ASSERT macros work only in functions that return
// void; the path is therefore returned even when no book was made.
std::wstring MakeBook(const TempFolder& folder, const pbtool::BookText& text) {
    const std::wstring path = folder.File(L"book.xpb2");
    std::wstring error;
    EXPECT_EQ(pbtool::MakeBook(path.c_str(), pbengine::BookKind::Current, text, &error), 0)
        << error.c_str();
    return path;
}

pbtool::TextRecord Entry(const wchar_t* name, const wchar_t* fax) {
    pbtool::TextRecord record;
    record.name = name;
    record.fax = fax;
    return record;
}

// One line per record in the order of the file, as name|fax|organization. An entry without an
// organization ends in a bar, as in "Ann|030 1|", and a group without a fax shows as
// "Customers||".
std::vector<std::wstring> NamesIn(const std::wstring& book) {
    pbtool::BookText text;
    pbengine::BookLayout layout{};
    EXPECT_EQ(pbtool::ReadBook(book.c_str(), &text, &layout), 0);
    std::vector<std::wstring> names;
    for (const pbtool::TextRecord& record : text.records) {
        names.push_back(record.name + L"|" + record.fax + L"|" + record.organization);
    }
    return names;
}

bool IsDialogTitled(HWND window, const std::wstring& title) {
    return WindowTextOf(window) == title;
}

// Runs File > Import or File > Export on the file, as a user fills the dialog in.
void Exchange(const AppProcess& app, HWND main, WORD command, const std::wstring& title,
              const std::wstring& file, const std::wstring& screenshot) {
    // Posted, as a sent command could hold the test until the dialog closes, and the test itself
    // has to fill that dialog in.
    PostMessageW(main, WM_COMMAND, command, 0);
    HWND dialog = app.WaitForWindow([&](HWND w) { return IsDialogTitled(w, title); });
    // A failed ASSERT leaves only this helper; the calling test still runs on.
    ASSERT_NE(dialog, nullptr);
    PumpMessagesFor(300);
    SaveScreenshot(dialog, screenshot);
    // Windows carries the text of WM_SETTEXT over to the other process, so a pointer from the
    // test's own memory works here.
    SendDlgItemMessageW(dialog, IDC_EXCHANGE_FILE_NAME, WM_SETTEXT, 0,
                        reinterpret_cast<LPARAM>(file.c_str()));
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    // Polls up to 100 times, 100 ms apart, so the exchange has about ten seconds to finish and
    // close the dialog.
    for (int i = 0; i < 100 && IsWindow(dialog); ++i) {
        Sleep(100);
    }
    EXPECT_FALSE(IsWindow(dialog));
}

TEST(ExchangeE2E, ImportAndExportThroughTheFileMenu) {
    TempFolder folder;
    pbtool::BookText text;
    text.records = {Entry(L"Ann", L"030 1")};
    const std::wstring book = MakeBook(folder, text);
    const std::wstring in = folder.File(L"in.csv");
    {
        // The inner block closes the file before the program reads it, and binary mode keeps the
        // line ends exactly as written.
        std::ofstream file(std::filesystem::path(in), std::ios::binary);
        // Two rows with the awkward cases of the format: a comma and doubled quotes inside quoted
        // fields, one line ended by LF and one by CRLF, and an empty line at the end that must not
        // become an entry.
        file << "\"Lee, Bo\",040-2,\"Say \"\"Hi\"\"\"\nCy,5\r\n\r\n";
    }
    AppProcess app;
    ASSERT_TRUE(app.Start(L"-f \"" + book + L"\""));
    HWND main = app.WaitForMainWindow();
    ASSERT_NE(main, nullptr);
    Exchange(app, main, IDM_IMPORT, L"Import Entries", in, L"e2e-import-dialog");
    // The list shows the imported entries at once.
    PumpMessagesFor(300);
    // Ann from the book and the two imported rows.
    EXPECT_EQ(SendDlgItemMessageW(main, IDC_PHONEBOOK_LIST, LVM_GETITEMCOUNT, 0, 0), 3);

    // Named without an extension: the program is expected to add .csv, and the result is read from
    // out.csv below.
    const std::wstring out = folder.File(L"out");
    Exchange(app, main, IDM_EXPORT, L"Export Entries", out, L"e2e-export-dialog");
    PostMessageW(main, WM_CLOSE, 0, 0);
    EXPECT_EQ(app.WaitForExit(), 0u);

    // Imported entries follow the existing one in the order of their file. The hyphen of 040-2 is
    // gone, while the space in Ann's number, which was never imported, stays.
    EXPECT_EQ(NamesIn(book),
              (std::vector<std::wstring>{L"Ann|030 1|", L"Lee, Bo|0402|Say \"Hi\"", L"Cy|5|"}));
    std::ifstream exported(std::filesystem::path(out + L".csv"), std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(exported),
                            std::istreambuf_iterator<char>()};
    // The export starts with the UTF-8 byte order mark and goes by name, so Cy comes before Lee
    // although the book stores them the other way round. Every row has six fields, hence five
    // separating commas, and ends in CRLF; only fields with a comma or a quote in them are quoted.
    EXPECT_EQ(bytes, "\xEF\xBB\xBF"
                     "Ann,030 1,,,,\r\nCy,5,,,,\r\n\"Lee, Bo\",0402,\"Say \"\"Hi\"\"\",,,\r\n");
}

TEST(ExchangeE2E, ImportIsRefusedOnAFullBook) {
    TempFolder folder;
    pbtool::BookText text;
    for (int i = 1; i <= 2500; ++i) {
        // The temporary strings behind both c_str() calls live until the whole statement ends, by
        // which time Entry has copied them into the record.
        text.records.push_back(
            Entry((L"Entry " + std::to_wstring(i)).c_str(), std::to_wstring(i).c_str()));
    }
    const std::wstring book = MakeBook(folder, text);
    AppProcess app;
    ASSERT_TRUE(app.Start(L"-f \"" + book + L"\""));
    HWND main = app.WaitForMainWindow();
    ASSERT_NE(main, nullptr);
    PostMessageW(main, WM_COMMAND, IDM_IMPORT, 0);
    HWND warning = app.WaitForWindow([](HWND w) { return IsDialogTitled(w, L"Phonebook Full"); });
    ASSERT_NE(warning, nullptr);
    // Looked for while the warning is still open: the import dialog must not appear beside it. The
    // short limit keeps this expected miss from using up the full default wait.
    EXPECT_EQ(app.WaitForWindow([](HWND w) { return IsDialogTitled(w, L"Import Entries"); }, 500),
              nullptr);
    PostMessageW(warning, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    PumpMessagesFor(300);
    PostMessageW(main, WM_CLOSE, 0, 0);
    EXPECT_EQ(app.WaitForExit(), 0u);
}

// Known by a control and not by its title, so the same check works in the English and the Hebrew
// run.
bool IsExchangeDialog(HWND window) {
    return GetDlgItem(window, IDC_COLUMN_MAPPING) != nullptr;
}

// The import works on a copy in the test's folder, so the fixture itself stays untouched; FALSE
// lets the copy replace a file already there.
void CopyFixture(const std::wstring& name, const std::wstring& to) {
    ASSERT_TRUE(CopyFileW((BinFolder() + L"\\contacts\\" + name).c_str(), to.c_str(), FALSE));
}

// File > Import of a file of contacts, as a user does it: names the file,
// leaves the field (or, with okShowsMapping, presses OK at once and sees the
// mapping first), presses OK, and answers the summary when one comes.
void ImportContactFile(const AppProcess& app, HWND main, const std::wstring& file,
                       bool okShowsMapping, const std::wstring& screenshot) {
    PostMessageW(main, WM_COMMAND, IDM_IMPORT, 0);
    HWND dialog = app.WaitForWindow(IsExchangeDialog);
    ASSERT_NE(dialog, nullptr);
    HWND name = GetDlgItem(dialog, IDC_EXCHANGE_FILE_NAME);
    SendMessageW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(file.c_str()));
    if (okShowsMapping) {
        // Sent and not posted, so the first OK has been handled in full when the next line checks
        // that the dialog is still open.
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        ASSERT_TRUE(IsWindow(dialog));
    } else {
        // Setting the text by message does not move the focus, so the notification of leaving the
        // field is sent by hand.
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_EXCHANGE_FILE_NAME, EN_KILLFOCUS),
                     reinterpret_cast<LPARAM>(name));
    }
    // Whichever way was taken, the column mapping must now stand in place of the plain field list.
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(dialog, IDC_COLUMN_MAPPING)));
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog, IDC_FIELD_LIST)));
    PumpMessagesFor(300);
    SaveScreenshot(dialog, screenshot);
    // Posted, because the import may stop at a summary that this thread has to answer in the loop
    // below.
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    for (int i = 0; i < 100 && IsWindow(dialog); ++i) {
        // The wait for a notice doubles as the pause between two looks at the dialog. When no
        // summary comes, the loop simply ends once the dialog is gone.
        if (HWND notice = app.WaitForWindow(
                [](HWND w) { return GetDlgItem(w, IDC_NOTICE_BUTTON) != nullptr; }, 100)) {
            PostMessageW(notice, WM_COMMAND, MAKEWPARAM(IDC_NOTICE_BUTTON, BN_CLICKED), 0);
        }
    }
    EXPECT_FALSE(IsWindow(dialog));
}

// Each group of the book with its members' names.
std::vector<std::wstring> GroupsIn(const std::wstring& book) {
    pbtool::BookText text;
    pbengine::BookLayout layout{};
    EXPECT_EQ(pbtool::ReadBook(book.c_str(), &text, &layout), 0);
    std::vector<std::wstring> groups;
    for (const pbtool::TextRecord& record : text.records) {
        if (record.isGroup) {
            std::wstring line = record.name + L":";
            for (const auto& member : record.members) {
                line += L" " + member.first;
            }
            groups.push_back(line);
        }
    }
    return groups;
}

// The language only goes into the names of the screenshots; it does not switch the program's own
// messages.
void ImportContactsThroughTheFileMenu(const std::wstring& language) {
    TempFolder folder;
    pbtool::BookText text;
    text.records = {Entry(L"Ann", L"030 1")};
    const std::wstring book = MakeBook(folder, text);
    const std::wstring outlook = folder.File(L"outlook.csv");
    const std::wstring cards = folder.File(L"cards.vcf");
    CopyFixture(L"outlook.csv", outlook);
    CopyFixture(L"v40.vcf", cards);
    AppProcess app;
    ASSERT_TRUE(app.Start(L"-f \"" + book + L"\""));
    HWND main = app.WaitForMainWindow();
    ASSERT_NE(main, nullptr);
    // The two files take the two ways to the mapping: the CSV file by leaving the name field, the
    // vCard file by a first OK.
    ImportContactFile(app, main, outlook, false, L"e2e-import-mapping-" + language);
    ImportContactFile(app, main, cards, true, L"e2e-import-vcard-" + language);
    PumpMessagesFor(300);
    // Six entries and four groups, since groups have rows of their own; Ann, who was there before,
    // is one of the six.
    EXPECT_EQ(SendDlgItemMessageW(main, IDC_PHONEBOOK_LIST, LVM_GETITEMCOUNT, 0, 0), 10);
    PostMessageW(main, WM_CLOSE, 0, 0);
    EXPECT_EQ(app.WaitForExit(), 0u);

    EXPECT_EQ(NamesIn(book),
              (std::vector<std::wstring>{
                  L"Ann|030 1|", L"Ann Lee|+1 555 0100|Acme, Inc.", L"Bo Chen|+1 555 0200|",
                  L"Dee|0301234|", L"Customers||", L"Friends||",
                  L"Zo\u00EB Sch\u00E4fer|+4925111|Caf\u00E9 M\u00FCnster", L"Cut Off|+1 555 0900|",
                  L"M\u00FCnster||", L"Suppliers||"}));
    // A contact may belong to several groups: Ann Lee and Zoë Schäfer each appear in two, though
    // each has a single entry in the book.
    EXPECT_EQ(GroupsIn(book),
              (std::vector<std::wstring>{L"Customers: Ann Lee", L"Friends: Ann Lee Bo Chen",
                                         L"M\u00FCnster: Zo\u00EB Sch\u00E4fer",
                                         L"Suppliers: Zo\u00EB Sch\u00E4fer"}));
}

TEST(ExchangeE2E, ContactsOfMailProgramsComeInWithTheirGroups) {
    ImportContactsThroughTheFileMenu(L"enu");
}

// Run with Hebrew messages (see CMakeLists.txt): the mirrored dialog.
TEST(ExchangeE2E, HebrewUserImportsContactsInTheMirroredDialog) {
    ImportContactsThroughTheFileMenu(L"heb");
}

} // namespace
