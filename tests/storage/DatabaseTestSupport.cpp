/*
 * Builds the books, databases and expected texts that the storage tests share. Test books start as
 * plain pbtool records, and MakeBook has pbtool write them to a file in the fixture's folder in
 * the requested format. NewDatabase then supplies a PhonebookDB that can open or convert such a
 * file, with the fixture's window as owner of whatever it shows. SetUp must have run first,
 * because it creates that window and arranges for notices to be answered without a user.
 */
#include "DatabaseTestSupport.h"

#include "TextLibrary.h"
#include "resources/resource.h"

// Ann has all her fields filled and belongs to a group, while Bob has only a name and a fax number
// and belongs to none. The member pair in Sales has to match Ann's name and fax number.
pbtool::BookText SampleBook() {
    pbtool::BookText book;
    pbtool::TextRecord ann;
    ann.name = L"Ann";
    ann.fax = L"030 1";
    ann.organization = L"Acme";
    ann.phone = L"555 1";
    ann.email = L"ann@example.com";
    ann.mailbox = L"042";
    pbtool::TextRecord bob;
    bob.name = L"Bob";
    bob.fax = L"040 2";
    pbtool::TextRecord sales;
    sales.isGroup = true;
    sales.name = L"Sales";
    sales.members = {{L"Ann", L"030 1"}};
    book.records = {ann, bob, sales};
    return book;
}

pbtool::BookText NumberedEntries(size_t count) {
    pbtool::BookText book;
    // Counting starts at 1, so a count of 3 gives Entry 1 to Entry 3 with the fax numbers 1 to 3,
    // and 0 gives an empty book. In plain text order Entry 10 comes before Entry 2.
    for (size_t i = 1; i <= count; ++i) {
        pbtool::TextRecord entry;
        entry.name = L"Entry " + std::to_wstring(i);
        entry.fax = std::to_wstring(i);
        book.records.push_back(entry);
    }
    return book;
}

const char* KindText(BookKind kind) {
    switch (kind) {
    case BookKind::Current:
        return "current";
    case BookKind::OlderUnicode:
        return "older Unicode";
    case BookKind::Narrow:
        return "narrow";
    }
    // Reached only by a value outside the three named kinds.
    return "?";
}

std::vector<ListedRecord> Listed(const RecordList& list) {
    std::vector<ListedRecord> records;
    for (const RecordHandle& handle : list) {
        const PhonebookRecord& r = *handle;
        // The braces fill ListedRecord by position, so this order must follow the order of its
        // fields.
        records.push_back({r.name, r.faxNumber, r.organization, r.phoneNumber, r.emailAddress,
                           r.mailbox, r.kind});
    }
    return records;
}

// Keeps the order in which Enumerate delivers the records; the conversion tests rely on that to
// see which record comes first.
std::vector<ListedRecord> ListedBook(PhonebookDB& db, bool includeGroups) {
    RecordList list;
    db.Enumerate(list, includeGroups);
    return Listed(list);
}

void DatabaseTest::SetUp() {
    ASSERT_TRUE(LoadTextLibraryForTests());
    // Created without WS_VISIBLE, so it stays hidden. Tests compare it with the owner of each
    // caught window.
    m_owner = CreateWindowExW(0, L"STATIC", L"owner", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                              nullptr, nullptr);
    ASSERT_NE(m_owner, nullptr);
    // A user presses the notice's button; message boxes get their OK.
    m_catcher.SetInspector([](HWND window, const CaughtWindow& caught) {
        // False leaves a message box to the catcher, which gives the queued answer or OK.
        if (caught.isMessageBox) {
            return false;
        }
        // Posted rather than sent, so the click is handled by the dialog's own message loop after
        // this function has returned.
        PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDC_NOTICE_BUTTON, BN_CLICKED), 0);
        return true;
    });
}

void DatabaseTest::TearDown() {
    // TearDown runs even when an assertion in SetUp failed, so there may be no window.
    if (m_owner != nullptr) {
        DestroyWindow(m_owner);
    }
}

std::wstring DatabaseTest::MakeBook(BookKind kind, const pbtool::BookText& text,
                                    const std::wstring& name) {
    const wchar_t* const extension = kind == BookKind::Current        ? L".xpb2"
                                     : kind == BookKind::OlderUnicode ? L".xpb"
                                                                      : L".pb";
    // Without a name, two books of one kind share a path, such as narrow.pb.
    const std::wstring path =
        m_folder.File(name.empty() ? pbtool::KindName(kind) + std::wstring(extension) : name);
    std::wstring error;
    EXPECT_EQ(pbtool::MakeBook(path.c_str(), kind, text, &error), 0) << KindText(kind);
    return path;
}

std::unique_ptr<PhonebookDB> DatabaseTest::NewDatabase() {
    return NewDatabase(BinFolder() + L"\\");
}

std::unique_ptr<PhonebookDB> DatabaseTest::NewDatabase(const std::wstring& engineFolder) {
    auto db = std::make_unique<PhonebookDB>(engineFolder.c_str());
    db->SetOwnerWindow(m_owner);
    // Done before the database is handed out, so tests can open a book at once.
    db->CheckEngineFile();
    return db;
}

bool DatabaseTest::OpenAsCaller(PhonebookDB& db, const std::wstring& path, uint8_t mode) {
    // Both flags are set as for a current book whatever the file holds; the conversion tests open
    // older books this way too.
    db.useWide = true;
    db.isCurrentFormat = true;
    return db.Open(path.c_str(), 0, mode);
}

std::wstring OpenFailedText(const std::wstring& path) {
    // This and the following texts are spelled out instead of loaded from the text library, so a
    // changed resource text shows up as a difference.
    return L"The phonebook " + path +
           L" could not be opened. It may be damaged, in use by another program, or not a "
           L"phonebook.";
}

std::wstring DuplicateEntryText(const std::wstring& name, const std::wstring& faxNumber) {
    return L"This phonebook already has an entry named " + name + L" with the fax number " +
           faxNumber + L".";
}

std::wstring DuplicateGroupText(const std::wstring& name) {
    return L"This phonebook already has a group named " + name + L". Please choose another name.";
}

std::wstring BookFullText(uint32_t limit) {
    return L"The phonebook is full: it can hold no more than " + std::to_wstring(limit) +
           L" entries.";
}

// Phone and mailbox stay empty; a test that needs them sets them on the returned record.
pbtool::TextRecord TextEntry(const wchar_t* name, const wchar_t* fax, const wchar_t* organization,
                             const wchar_t* email) {
    pbtool::TextRecord record;
    record.name = name;
    record.fax = fax;
    record.organization = organization;
    record.email = email;
    return record;
}

// Members are name and fax number pairs and are not checked against any entry, which lets a test
// build a group whose copy must fail.
pbtool::TextRecord TextGroup(const wchar_t* name,
                             std::vector<std::pair<std::wstring, std::wstring>> members) {
    pbtool::TextRecord record;
    record.isGroup = true;
    record.name = name;
    record.members = std::move(members);
    return record;
}
