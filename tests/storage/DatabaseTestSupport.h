#pragma once

// Books of each kind made with pbtool in a temporary folder, a database over the
// real engine in the test's folder, and a catcher that answers every notice and
// message box the database shows.

#include "AppDriver.h"
#include "DialogCatcher.h"
#include "storage/PhonebookDB.h"
#include "tools/pbtool/PhonebookText.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using pbengine::BookKind;

// Ann and Bob, and the group Sales holding Ann.
pbtool::BookText SampleBook();
// count entries "Entry 1", "Entry 2", ... with fax numbers "1", "2", ...
pbtool::BookText NumberedEntries(size_t count);

const char* KindText(BookKind kind);

// Records of a book's text, as pbtool reads them.
pbtool::TextRecord TextEntry(const wchar_t* name, const wchar_t* fax,
                             const wchar_t* organization = L"", const wchar_t* email = L"");
pbtool::TextRecord TextGroup(const wchar_t* name,
                             std::vector<std::pair<std::wstring, std::wstring>> members = {});

// The six values as read back from a record, a group's name as it is listed.
struct ListedRecord {
    std::wstring name;
    std::wstring faxNumber;
    std::wstring organization;
    std::wstring phoneNumber;
    std::wstring emailAddress;
    uint32_t mailbox = 0;
    int32_t kind = 0;
    bool operator==(const ListedRecord&) const = default;
};
std::vector<ListedRecord> Listed(const RecordList& list);
std::vector<ListedRecord> ListedBook(PhonebookDB& db, bool includeGroups = true);

class DatabaseTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A book of that kind in the test's folder, named for its kind unless named.
    std::wstring MakeBook(BookKind kind, const pbtool::BookText& text,
                          const std::wstring& name = {});
    // A database whose owner is the test's owner window, as the document sets it up.
    std::unique_ptr<PhonebookDB> NewDatabase();
    std::unique_ptr<PhonebookDB> NewDatabase(const std::wstring& engineFolder);
    // Opens as callers do: attempt 0 after asking for the wide interface.
    static bool OpenAsCaller(PhonebookDB& db, const std::wstring& path, uint8_t mode = 0);

    const std::vector<CaughtWindow>& Caught() const { return m_catcher.Caught(); }

    TempFolder m_folder;
    HWND m_owner = nullptr;
    DialogCatcher m_catcher;
};

// What the English text library says.
std::wstring OpenFailedText(const std::wstring& path);
std::wstring DuplicateEntryText(const std::wstring& name, const std::wstring& faxNumber);
std::wstring DuplicateGroupText(const std::wstring& name);
std::wstring BookFullText(uint32_t limit);
