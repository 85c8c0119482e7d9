#pragma once

#include <windows.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "document/CharacterSet.h"
#include "document/ListedRecordValues.h"
#include "document/PhonebookRecord.h"
#include "mainwindow/ListViewUIControl.h"
#include "platform/util/CQuorvelString.h"
#include "storage/PhonebookDB.h"

// The open phonebook as the windows work on it. It owns the database and keeps
// the rows of up to two list views in step with the book: the primary list
// (the main window's, or the add-members dialog's upper one) and the secondary
// list (a group's members). The windows own the list controls; the document
// only borrows them. Every row carries its record's 16-bit id and shows name
// and fax number, by which the record is found in the book again.
class CPhonebook {
public:
    static constexpr int kNoRow = 0xFFFF;
    static constexpr int kColumnCount = 6;

    explicit CPhonebook(HWND owner);
    // Loads the engine from another folder (given with its final backslash).
    CPhonebook(HWND owner, const CQuorvelString& engineFolder);
    virtual ~CPhonebook();
    CPhonebook(const CPhonebook&) = delete;
    CPhonebook& operator=(const CPhonebook&) = delete;

    PhonebookDB& Database() { return m_db; }

    // The list becomes the primary and active list, emptied, with name and fax
    // number columns.
    void AttachPrimaryList(ListViewUIControl* list);
    // The list that Fill(false) fills; the last one attached stays.
    void AttachSecondaryList(ListViewUIControl* list) { m_secondary = list; }
    // Gives the primary list back to a window that lent the document to
    // another, its rows as they are.
    void RestorePrimaryList(ListViewUIControl* list) { m_primary = list; }
    ListViewUIControl* PrimaryList() const { return m_primary; }
    ListViewUIControl* SecondaryList() const { return m_secondary; }
    static void SetupColumns(ListViewUIControl& list);

    void SetSearchText(const CQuorvelString& text) { m_searchText = text; }
    const CQuorvelString& SearchText() const { return m_searchText; }
    // The characters a fax number and a mailbox may contain, as lists.
    const CQuorvelString& FaxCharacters() const { return m_faxCharacters; }
    const CQuorvelString& MailboxCharacters() const { return m_mailboxCharacters; }
    RecordList& CurrentList() { return m_currentList; }

    // The book's records that match the search text into the primary list.
    void Reload(bool includeGroups);
    // The current list into the primary list, or into the secondary list when
    // one is attached and usePrimaryList is false.
    void Fill(bool usePrimaryList);
    void CloseBook();
    bool IsOpen() const;
    // Converts the older book at the path into a current-format book beside
    // it and opens that; false when it could not, and then no book is open.
    bool ConvertBook(const CQuorvelString& path);

    int ItemCount() const;
    int SelectedCount() const;
    // The selected row when exactly one is selected, else -1.
    int SelectedIndex() const;
    void SelectItem(int index);
    // Whether the row's record is an entry, as the book says.
    bool IsEntry(int index);

    // Columns 0 and 1 come from the row, the others from the book.
    CQuorvelString GetValue(int index, int column);
    // A group's whole name, without its brackets, as the book holds it.
    CQuorvelString GetName(int index);
    CQuorvelString GetFaxNumber(int index) { return GetValue(index, 1); }
    CQuorvelString GetOrganization(int index) { return GetValue(index, 2); }
    CQuorvelString GetPhoneNumber(int index) { return GetValue(index, 3); }
    CQuorvelString GetEmailAddress(int index) { return GetValue(index, 4); }
    CQuorvelString GetMailbox(int index) { return GetValue(index, 5); }
    // The six values of an entry's row, in column order: as the last reload
    // read them while the row's id and texts still match them, else from one
    // look-up in the book; false for a group or a row the book no longer has.
    bool GetEntryValues(int index, std::array<std::wstring, kColumnCount>& values);
    // The same as views into the row, the listed values or `storage`, valid
    // until any of them changes: what reads every row copies no text.
    bool GetEntryValues(int index, std::array<std::wstring_view, kColumnCount>& values,
                        std::array<std::wstring, kColumnCount>& storage);

    // Adds an entry, or a group when the fax number is empty. The engine's
    // error; 1 for a blank name, which never reaches the engine.
    int32_t AddFromValues(const CQuorvelString& name, const CQuorvelString& faxNumber,
                          const CQuorvelString& organization, const CQuorvelString& phoneNumber,
                          const CQuorvelString& emailAddress, const CQuorvelString& mailbox,
                          bool showMessages, bool updateList);
    // Adds an entry as an import adds many: into the caller's PBE, made by
    // Database().InitPbe() once for all of them; no message, no row. The
    // engine's error; 1 for a blank name.
    int32_t AddEntry(Pbe& pbe, const EntryValues& values);
    bool EqualsValues(int index, const CQuorvelString& name, const CQuorvelString& faxNumber,
                      const CQuorvelString& organization, const CQuorvelString& phoneNumber,
                      const CQuorvelString& emailAddress, const CQuorvelString& mailbox);
    // Stores the values into the record of the one selected row of the primary list.
    bool ModifySelected(const CQuorvelString& name, const CQuorvelString& faxNumber,
                        const CQuorvelString& organization, const CQuorvelString& phoneNumber,
                        const CQuorvelString& emailAddress, const CQuorvelString& mailbox);
    // Removes the records of the primary list's selected rows after asking.
    void RemoveSelected();
    // Copies the records of the primary list's selected rows into the target
    // book, which is opened for each record; the current book, open read-only,
    // is opened read-only again afterwards. A copied group's members are the
    // target's entries with its members' names and fax numbers. Records that
    // could not be written are told at the end.
    void CopySelectedTo(const CQuorvelString& currentPath, const CQuorvelString& targetPath);
    // The group of that row into the database's current record.
    bool LoadGroupAt(int index);
    // Every row of source at the top of target, in source's order; the copies made.
    static int CopyRows(ListViewUIControl& source, ListViewUIControl& target);
    // Sorts the active list by the column, the other way round each time.
    void SortByColumn(int column);
    static bool ListContainsId(uint16_t id, const ListViewUIControl& list);
    // Records named one a line for a message, a long list cut so that the box
    // stays on the screen.
    static CQuorvelString RecordLines(const std::vector<CQuorvelString>& records);

    // A row for the PBE at the end of the active list; kNoRow when its fax
    // number has characters a fax number may not hold, or there is no list.
    int InsertRow(const Pbe& pbe, bool update);
    void SetRowTexts(int row, const Pbe& pbe, bool update);

    // 1: operations act on the primary list; 0: on the secondary list.
    int32_t usePrimary = 1;

private:
    // InsertRow on a list known to have columns.
    int AppendRow(ListViewUIControl& list, const Pbe& pbe, bool update);
    // The row of a record listed with that name and fax number; false for a
    // record that gets none.
    bool MakeRow(uint16_t id, bool group, std::wstring_view name, std::wstring_view faxNumber,
                 ListViewUIControl::Item& item);
    ListViewUIControl* ActiveList() const { return usePrimary != 0 ? m_primary : m_secondary; }
    // The record of the row: a group by its id, an entry by its name and fax
    // number; false when the book has none.
    bool FetchRow(const ListViewUIControl& list, int index, Pbe& pbe);
    // The record that carries the row's id, whatever its kind.
    bool FetchById(const ListViewUIControl& list, int index, Pbe& pbe);
    // A group's name in brackets, whole even when its list form was cut.
    CQuorvelString GroupRowText(std::wstring_view listedName, uint16_t id);

    // A member as another book finds it.
    struct MemberKey {
        CQuorvelString name;
        CQuorvelString faxNumber;
    };
    // The member entries of a group fetched from the open book.
    std::vector<MemberKey> MemberKeys(const Pbe& group);
    // Adds a record fetched from the current book, without its members, to the
    // book now open, in that book's form; the engine's error.
    int32_t AddCopy(Pbe& fetched, uint16_t* copyId);
    // A record as the user knows it: a group in brackets, an entry with its fax number.
    static CQuorvelString ListedName(const Pbe& pbe);
    void ReportNotCopied(const CQuorvelString& targetPath,
                         const std::vector<CQuorvelString>& records, bool targetReadOnly);
    // Deletes the primary list's row of the record, expected at that row.
    void DeleteRowOf(uint16_t id, int row);
    // The primary list in name order, as after every change of its rows.
    void SortPrimaryByName();
    // Adds the record; a record listed before under its new id is forgotten.
    int32_t StoreNew(Pbe& pbe, bool showMessages);
    // A row's PBE for a record just stored: a group's name in its list form.
    static Pbe ListedPbe(const Pbe& stored);
    void Initialize(HWND owner);

    PhonebookDB m_db;
    ListViewUIControl* m_primary = nullptr;
    ListViewUIControl* m_secondary = nullptr;
    CQuorvelString m_searchText;
    CQuorvelString m_faxCharacters;
    CQuorvelString m_mailboxCharacters;
    CharacterSet m_faxCharacterSet;
    std::array<bool, kColumnCount> m_secondaryDescending{};
    std::array<bool, kColumnCount> m_primaryDescending{};
    RecordList m_currentList;
    ListedRecordValues m_listedValues;
};
