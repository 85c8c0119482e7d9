/*
 * Puts a phonebook document on a real book file with its rows going to a real list control, and
 * offers helpers that build expected entries and compare them. SetUp makes the window and the
 * list, then OpenDocument or OpenBookDocument opens a book, and BookEntries reads the same path
 * through a second database object. m_path links the two, so a book must have been opened before
 * BookEntries is called. Lists are compared in name order, so the expected side goes through
 * Sorted as well.
 */
#pragma once

// A document over a real book in a temporary folder, its rows in a list view
// of a small test window, and the book's entries read back from the file.

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "EscapedText.h"
#include "csv/CsvExchange.h"
#include "document/Phonebook.h"
#include "listview/ListTestDialog.h"
#include "mainwindow/ListViewUIControl.h"
#include "storage/DatabaseTestSupport.h"

// Readable failures: the values, with their quotes and line breaks escaped.
inline void PrintTo(const ListedRecord& record, std::ostream* out) {
    *out << "{" << EscapedText(record.name) << ", " << EscapedText(record.faxNumber) << ", "
         << EscapedText(record.organization) << ", " << EscapedText(record.phoneNumber) << ", "
         << EscapedText(record.emailAddress) << ", " << record.mailbox << ", " << record.kind
         << "}";
}

namespace csvtest {

inline const BookKind kAllKinds[] = {BookKind::Current, BookKind::OlderUnicode, BookKind::Narrow};

// The same order as the parameters of Entry, so a line of a file and the entry expected from it
// read alike.
inline const std::vector<CsvField> kStandardColumns = {
    CsvField::Name,        CsvField::FaxNumber,    CsvField::Organization,
    CsvField::PhoneNumber, CsvField::EmailAddress, CsvField::Mailbox};

inline ListedRecord Entry(const std::wstring& name, const std::wstring& fax,
                          const std::wstring& organization = L"", const std::wstring& phone = L"",
                          const std::wstring& email = L"", uint32_t mailbox = 0) {
    return {name, fax, organization, phone, email, mailbox, kRecordKindEntry};
}

// Works on its own copy and orders by name alone. std::sort is not stable, so entries that share a
// name can come out in either order; whole lists compare reliably only when the names differ.
inline std::vector<ListedRecord> Sorted(std::vector<ListedRecord> records) {
    std::sort(records.begin(), records.end(),
              [](const ListedRecord& a, const ListedRecord& b) { return a.name < b.name; });
    return records;
}

inline pbtool::TextRecord TextOf(const ListedRecord& entry) {
    pbtool::TextRecord record = TextEntry(entry.name.c_str(), entry.faxNumber.c_str(),
                                          entry.organization.c_str(), entry.emailAddress.c_str());
    record.phone = entry.phoneNumber;
    // Mailbox 0 stands for no mailbox and becomes empty text: 42 gives "42", 0 gives "".
    record.mailbox = entry.mailbox == 0 ? L"" : std::to_wstring(entry.mailbox);
    return record;
}

class DocumentTest : public DatabaseTest {
protected:
    static constexpr int kListId = 1045;

    void SetUp() override {
        DatabaseTest::SetUp();
        m_dialog = std::make_unique<ListTestDialog>(std::vector<int>{kListId});
        ASSERT_NE(m_dialog->Window(), nullptr);
        m_list = std::make_unique<ListViewUIControl>(kListId);
        ASSERT_TRUE(m_list->AttachToDialog(m_dialog->Window()));
    }

    void TearDown() override {
        // Users go before what they use: the document holds the list's pointer, and the list is
        // attached to the dialog's window.
        m_document.reset();
        m_list.reset();
        m_dialog.reset();
        DatabaseTest::TearDown();
    }

    CPhonebook& OpenDocument(BookKind kind, const pbtool::BookText& text,
                             const std::wstring& name = {}) {
        return OpenBookDocument(MakeBook(kind, text, name), 0);
    }

    // The document on a book that is there already; mode 1 is read-only.
    CPhonebook& OpenBookDocument(const std::wstring& path, uint8_t mode) {
        // Without this the new document would be built while the old one still exists, as
        // assigning to m_document destroys the old one last.
        m_document.reset();
        m_path = path;
        m_document = std::make_unique<CPhonebook>(m_owner, (BinFolder() + L"\\").c_str());
        m_document->AttachPrimaryList(m_list.get());
        // EXPECT and not ASSERT, because ASSERT returns without a value and this method must
        // return a reference.
        EXPECT_TRUE(OpenAsCaller(m_document->Database(), m_path, mode));
        m_document->Reload(true);
        return *m_document;
    }

    // The entries as a fresh look at the book file shows them.
    std::vector<ListedRecord> BookEntries() {
        auto db = NewDatabase();
        EXPECT_TRUE(OpenAsCaller(*db, m_path, 1));
        return Sorted(ListedBook(*db, false));
    }

    std::unique_ptr<CPhonebook> m_document;
    std::wstring m_path;

private:
    std::unique_ptr<ListTestDialog> m_dialog;
    std::unique_ptr<ListViewUIControl> m_list;
};

} // namespace csvtest
