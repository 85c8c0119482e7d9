#include "document/Phonebook.h"

#include <commctrl.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "app/AppGlobals.h"
#include "document/SearchRules.h"
#include "mainwindow/ListViewUIControl.h"
#include "resources/TextIds.h"

namespace {

// The row texts are read with this limit, so at most 59 characters arrive.
constexpr int kRowTextLimit = 60;

// Shows the wait cursor for as long as it lives.
class WaitCursor {
public:
    WaitCursor() : m_previous(SetCursor(LoadCursorW(nullptr, IDC_WAIT))) {}
    ~WaitCursor() { SetCursor(m_previous); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    HCURSOR m_previous;
};

// Switches a list's drawing off for as long as it lives.
class RedrawOff {
public:
    explicit RedrawOff(ListViewUIControl* list) : m_list(list) {
        if (m_list != nullptr) {
            m_list->SetRedraw(false);
        }
    }
    ~RedrawOff() {
        if (m_list != nullptr) {
            m_list->SetRedraw(true);
        }
    }
    RedrawOff(const RedrawOff&) = delete;
    RedrawOff& operator=(const RedrawOff&) = delete;

private:
    ListViewUIControl* m_list;
};

// The extra field that holds each of columns 2 to 5.
constexpr int kColumnExtraField[CPhonebook::kColumnCount] = {
    -1, -1, pb::kExtraOrganization, pb::kExtraPhone, pb::kExtraEmail, pb::kExtraMailbox};

bool SameBytes(const char* first, const char* second, size_t size) {
    return strncmp(first, second, size) == 0;
}

} // namespace

CPhonebook::CPhonebook(HWND owner) {
    Initialize(owner);
}

CPhonebook::CPhonebook(HWND owner, const CQuorvelString& engineFolder) : m_db(engineFolder) {
    Initialize(owner);
}

CPhonebook::~CPhonebook() = default;

void CPhonebook::Initialize(HWND owner) {
    m_db.SetOwnerWindow(owner);
    m_db.useWide = true;
    m_db.isCurrentFormat = true;
    m_db.recordLimit = 0;
    m_db.CheckEngineFile();
    m_faxCharacters = LoadText(IDS_FAX_NUMBER_CHARACTERS);
    m_mailboxCharacters = LoadText(IDS_MAILBOX_CHARACTERS);
    m_faxCharacterSet.Add(m_faxCharacters);
}

void CPhonebook::AttachPrimaryList(ListViewUIControl* list) {
    m_primary = list;
    usePrimary = 1;
    if (list == nullptr) {
        return;
    }
    if (list->ItemCount() > 0) {
        list->DeleteAllItems();
    }
    if (list->GetColumnCount() != 2) {
        SetupColumns(*list);
    }
}

void CPhonebook::SetupColumns(ListViewUIControl& list) {
    // Column 0 goes too, so the list ends with exactly the two columns.
    for (int column = list.GetColumnCount() - 1; column >= 0; --column) {
        ListView_DeleteColumn(list.ListWindow(), column);
    }
    list.InsertColumn(0, LoadText(IDS_COLUMN_NAME), 50);
    list.InsertColumn(1, LoadText(IDS_COLUMN_FAX_NUMBER), 50);
}

void CPhonebook::Reload(bool includeGroups) {
    m_currentList.Clear();
    if (!IsOpen() || m_primary == nullptr) {
        return;
    }
    WaitCursor wait;
    m_db.SetSearchPattern(m_searchText);
    m_listedValues.Clear();
    m_db.Enumerate(m_currentList, includeGroups,
                   [this](const Pbe& pbe) { m_listedValues.Add(pbe); });
    Fill(true);
}

void CPhonebook::Fill(bool usePrimaryList) {
    usePrimary = usePrimaryList || m_secondary == nullptr ? 1 : 0;
    ListViewUIControl* active = ActiveList();
    if (active == nullptr) {
        return;
    }
    WaitCursor wait;
    {
        // Emptying a list that draws costs more than filling one that does
        // not. A list that asks for its items costs nothing per item, and
        // drawing it again costs Wine more than the fill: it keeps drawing.
        RedrawOff activeOff(active->HoldsItems() ? nullptr : active);
        RedrawOff primaryOff(active != m_primary ? m_primary : nullptr);
        // The rows go in unsorted and the primary list is sorted once at the
        // end: a sort after every row costs the square of the row count.
        // A list without columns takes no rows; asked once, not for every row.
        if (active->GetColumnCount() <= 0) {
            active->DeleteAllItems();
        } else {
            auto record = m_currentList.begin();
            active->ReplaceItems(m_currentList.Size(), [&](ListViewUIControl::Item& item) {
                const PhonebookRecord& listed = **record++;
                // The texts as a PBE made from the record holds them.
                return MakeRow(static_cast<uint16_t>(listed.id), listed.IsGroup(),
                               {listed.name, wcsnlen(listed.name, kNameChars)},
                               {listed.faxNumber, wcsnlen(listed.faxNumber, kFaxChars)}, item);
            });
        }
        if (!m_currentList.IsEmpty()) {
            SortPrimaryByName();
        }
        active->DeselectAll();
        if (active->ItemCount() > 0) {
            ListView_SetItemState(active->ListWindow(), 0, LVIS_SELECTED, LVIS_SELECTED);
        }
    }
}

void CPhonebook::SortPrimaryByName() {
    if (m_primary == nullptr) {
        return;
    }
    m_primary->SortItems(0, false);
    const int count = m_primary->ItemCount();
    // A list that asks for its rows is drawn again whole after a sort already.
    if (count > 0 && !m_primary->HoldsItems()) {
        ListView_RedrawItems(m_primary->ListWindow(), 0, count - 1);
    }
}

void CPhonebook::CloseBook() {
    m_db.Close();
    m_listedValues.Clear();
    for (ListViewUIControl* list : {m_primary, m_secondary}) {
        if (list != nullptr) {
            list->DeleteAllItems();
        }
    }
}

bool CPhonebook::ConvertBook(const CQuorvelString& path) {
    m_db.bookPath = path;
    if (!m_db.ConvertToCurrentFormat()) {
        return false;
    }
    m_db.useWide = true;
    m_db.isCurrentFormat = true;
    return m_db.Open(ConvertedBookPath(path), 0, 0);
}

bool CPhonebook::IsOpen() const {
    return !m_db.bookPath.IsEmpty() && m_db.IsOpen();
}

int CPhonebook::ItemCount() const {
    const ListViewUIControl* list = ActiveList();
    return list != nullptr ? list->ItemCount() : 0;
}

int CPhonebook::SelectedCount() const {
    const ListViewUIControl* list = ActiveList();
    return list != nullptr ? static_cast<int>(ListView_GetSelectedCount(list->ListWindow())) : 0;
}

int CPhonebook::SelectedIndex() const {
    if (SelectedCount() != 1) {
        return -1;
    }
    return ActiveList()->GetNextSelected(0);
}

void CPhonebook::SelectItem(int index) {
    ListViewUIControl* list = ActiveList();
    if (list == nullptr || index < 0 || index >= list->ItemCount()) {
        return;
    }
    list->DeselectAll();
    ListView_SetItemState(list->ListWindow(), index, LVIS_SELECTED, LVIS_SELECTED);
}

bool CPhonebook::IsEntry(int index) {
    const ListViewUIControl* list = ActiveList();
    if (list == nullptr) {
        return false;
    }
    Pbe pbe = m_db.InitPbe();
    if (FetchById(*list, index, pbe)) {
        return pbe.Type() != pb::kRecordTypeGroup;
    }
    // A row the book no longer has: only its text is left to go by.
    return !IsGroupText(list->GetItemText(index, 0, kRowTextLimit));
}

bool CPhonebook::FetchById(const ListViewUIControl& list, int index, Pbe& pbe) {
    if (index < 0 || index >= list.ItemCount() || !pbe.IsMade()) {
        return false;
    }
    const auto id = static_cast<uint16_t>(list.GetItemNumber(index));
    return m_db.GetRecord(pbe, L"", L"", id) == pb::kErrorNone;
}

bool CPhonebook::FetchRow(const ListViewUIControl& list, int index, Pbe& pbe) {
    // A group is found by its id: its list text may have lost the end of its
    // name. An entry is found by the name and fax number it shows.
    if (FetchById(list, index, pbe) && pbe.Type() == pb::kRecordTypeGroup) {
        return true;
    }
    if (index < 0 || index >= list.ItemCount() || !pbe.IsMade()) {
        return false;
    }
    pbe.Reset();
    const CQuorvelString text = list.GetItemText(index, 0, kRowTextLimit);
    const CQuorvelString faxNumber = list.GetItemText(index, 1, kRowTextLimit);
    const CQuorvelString name = faxNumber.IsEmpty() ? NameFromListText(text) : text;
    return m_db.GetRecord(pbe, name, faxNumber, pb::kNoId) == pb::kErrorNone;
}

CQuorvelString CPhonebook::GetValue(int index, int column) {
    const ListViewUIControl* list = ActiveList();
    if (list == nullptr || index < 0 || index >= list->ItemCount() || column < 0 ||
        column >= kColumnCount) {
        return {};
    }
    if (column < 2) {
        return list->GetItemText(index, column, kRowTextLimit);
    }
    // Only name and fax number live in the rows; the rest is the book's.
    Pbe pbe = m_db.InitPbe();
    if (!FetchRow(*list, index, pbe)) {
        return {};
    }
    return PbeExtra(pbe, kColumnExtraField[column]);
}

bool CPhonebook::GetEntryValues(int index, std::array<std::wstring, kColumnCount>& values) {
    std::array<std::wstring_view, kColumnCount> views;
    std::array<std::wstring, kColumnCount> storage;
    if (!GetEntryValues(index, views, storage)) {
        return false;
    }
    for (size_t column = 0; column < values.size(); ++column) {
        values[column].assign(views[column]);
    }
    return true;
}

bool CPhonebook::GetEntryValues(int index, std::array<std::wstring_view, kColumnCount>& values,
                                std::array<std::wstring, kColumnCount>& storage) {
    const ListViewUIControl* list = ActiveList();
    if (list == nullptr || index < 0 || index >= list->ItemCount()) {
        return false;
    }
    const auto id = static_cast<uint16_t>(list->GetItemNumber(index));
    values[0] = list->GetItemText(index, 0, kRowTextLimit, storage[0]);
    values[1] = list->GetItemText(index, 1, kRowTextLimit, storage[1]);
    ListedRecordValues::Values listed;
    switch (m_listedValues.Find(id, listed)) {
    case ListedRecordValues::Kind::Group:
        return false;
    case ListedRecordValues::Kind::Entry:
        if (listed[0] == values[0] && listed[1] == values[1]) {
            std::copy(listed.begin() + 2, listed.end(), values.begin() + 2);
            return true;
        }
        break;
    case ListedRecordValues::Kind::NotListed:
        break;
    }
    Pbe pbe = m_db.InitPbe();
    if (!FetchById(*list, index, pbe) || pbe.Type() == pb::kRecordTypeGroup) {
        return false;
    }
    // The id names another record once the book changed under the list; the
    // entry is then the one of the name and fax number shown.
    const CQuorvelString name(values[0]);
    const CQuorvelString faxNumber(values[1]);
    if (!(PbeName(pbe) == name && PbeFaxNumber(pbe) == faxNumber)) {
        pbe.Reset();
        if (m_db.GetRecord(pbe, name, faxNumber, pb::kNoId) != pb::kErrorNone) {
            return false;
        }
    }
    for (size_t column = 2; column < values.size(); ++column) {
        storage[column] = PbeExtra(pbe, kColumnExtraField[column]).str();
        values[column] = storage[column];
    }
    return true;
}

CQuorvelString CPhonebook::GetName(int index) {
    const ListViewUIControl* list = ActiveList();
    if (list == nullptr) {
        return {};
    }
    Pbe pbe = m_db.InitPbe();
    if (FetchById(*list, index, pbe)) {
        return pbe.Type() == pb::kRecordTypeGroup ? PbeName(pbe) : GetValue(index, 0);
    }
    return NameFromListText(GetValue(index, 0));
}

Pbe CPhonebook::ListedPbe(const Pbe& stored) {
    RecordList records;
    RecordFromPbe(records, stored);
    Pbe listed(true, pb::kExtraFieldCount, 0);
    if (!records.IsEmpty()) {
        PbeFromRecord(listed, *records[0]);
    }
    return listed;
}

int32_t CPhonebook::AddFromValues(const CQuorvelString& name, const CQuorvelString& faxNumber,
                                  const CQuorvelString& organization,
                                  const CQuorvelString& phoneNumber,
                                  const CQuorvelString& emailAddress, const CQuorvelString& mailbox,
                                  bool showMessages, bool updateList) {
    if (name.IsBlank()) {
        return 1;
    }
    Pbe pbe = m_db.InitPbe();
    const bool group = faxNumber.IsEmpty();
    pbe.SetType(group ? pb::kRecordTypeGroup : pb::kRecordTypeEntry);
    // A group's name is stored without the brackets its rows add; an entry's
    // name goes in as it is, without a copy.
    if (group) {
        PbeFromValues(pbe, StoredGroupName(name), faxNumber, organization, phoneNumber,
                      emailAddress, mailbox);
    } else {
        PbeFromValues(pbe, name, faxNumber, organization, phoneNumber, emailAddress, mailbox);
    }
    const int32_t result = StoreNew(pbe, showMessages);
    if (updateList && result == pb::kErrorNone && m_primary != nullptr) {
        // The row shows the record as a reload would: a group in brackets.
        InsertRow(ListedPbe(pbe), true);
        SortPrimaryByName();
    }
    return result;
}

int32_t CPhonebook::AddEntry(Pbe& pbe, const EntryValues& values) {
    if (IsBlankText(values[0])) {
        return 1;
    }
    pbe.Reset();
    PbeFromValues(pbe, values);
    return StoreNew(pbe, false);
}

int32_t CPhonebook::StoreNew(Pbe& pbe, bool showMessages) {
    const int32_t result = m_db.AddRecord(pbe, showMessages);
    if (result == pb::kErrorNone) {
        // The new record may carry the id of one listed before and removed since.
        m_listedValues.Forget(static_cast<uint16_t>(pbe.Id()));
    }
    return result;
}

bool CPhonebook::EqualsValues(int index, const CQuorvelString& name,
                              const CQuorvelString& faxNumber, const CQuorvelString& organization,
                              const CQuorvelString& phoneNumber, const CQuorvelString& emailAddress,
                              const CQuorvelString& mailbox) {
    const ListViewUIControl* list = ActiveList();
    Pbe stored = m_db.InitPbe();
    if (list == nullptr || !FetchRow(*list, index, stored)) {
        return false;
    }
    if (stored.Wide() != nullptr) {
        return PbeName(stored) == name && PbeFaxNumber(stored) == faxNumber &&
               PbeExtra(stored, pb::kExtraOrganization) == organization &&
               PbeExtra(stored, pb::kExtraPhone) == phoneNumber &&
               PbeExtra(stored, pb::kExtraEmail) == emailAddress &&
               PbeExtra(stored, pb::kExtraMailbox) == mailbox;
    }
    // Narrow text is compared as the engine would store the values.
    Pbe typed = m_db.InitPbe();
    PbeFromValues(typed, name, faxNumber, organization, phoneNumber, emailAddress, mailbox);
    const pb::narrow::PBE& a = *stored.Narrow();
    const pb::narrow::PBE& b = *typed.Narrow();
    if (!SameBytes(a.name, b.name, pb::kNameUnits) ||
        !SameBytes(a.faxNumber, b.faxNumber, pb::kFaxUnits)) {
        return false;
    }
    for (int field :
         {pb::kExtraOrganization, pb::kExtraPhone, pb::kExtraEmail, pb::kExtraMailbox}) {
        if (!SameBytes(a.extraFields[field], b.extraFields[field], pb::kExtraUnits)) {
            return false;
        }
    }
    return true;
}

bool CPhonebook::ModifySelected(const CQuorvelString& name, const CQuorvelString& faxNumber,
                                const CQuorvelString& organization,
                                const CQuorvelString& phoneNumber,
                                const CQuorvelString& emailAddress, const CQuorvelString& mailbox) {
    usePrimary = 1;
    if (m_primary == nullptr || SelectedCount() != 1) {
        return false;
    }
    const int row = m_primary->GetNextSelected(0);
    Pbe pbe = m_db.InitPbe();
    if (!FetchRow(*m_primary, row, pbe)) {
        return false;
    }
    // Id, type and a group's members stay as the book has them.
    PbeFromValues(pbe, pbe.Type() == pb::kRecordTypeGroup ? StoredGroupName(name) : name, faxNumber,
                  organization, phoneNumber, emailAddress, mailbox);
    int32_t error = -1;
    m_db.ModifyRecord(static_cast<uint16_t>(pbe.Id()), pbe, &error);
    if (error != pb::kErrorNone) {
        return false;
    }
    m_listedValues.Forget(static_cast<uint16_t>(pbe.Id()));
    SetRowTexts(row, ListedPbe(pbe), true);
    return true;
}

void CPhonebook::RemoveSelected() {
    usePrimary = 1;
    if (m_primary == nullptr) {
        return;
    }
    const int first = m_primary->GetNextSelected(0);
    if (first < 0) {
        return;
    }
    // The removal works on its own copy of the selection: the current list
    // and the rows belong to whoever refills them.
    RecordList chosen;
    std::vector<RemovalResult> results;
    int selected = 0;
    {
        WaitCursor wait;
        Pbe pbe = m_db.InitPbe();
        for (int row = first; row >= 0; row = m_primary->GetNextSelected(row + 1)) {
            ++selected;
            pbe.Reset();
            if (FetchRow(*m_primary, row, pbe)) {
                RecordFromPbe(chosen, pbe);
                results.push_back({row, 0});
            }
        }
    }
    std::vector<uint16_t> ids;
    for (const RecordHandle& record : chosen) {
        ids.push_back(static_cast<uint16_t>(record->id));
    }
    m_db.RemoveRecords(chosen, results);

    RedrawOff redrawOff(selected > 1 ? m_primary : nullptr);
    WaitCursor wait;
    // From the last row up, so the rows still to go keep their indexes.
    for (size_t i = results.size(); i-- > 0;) {
        if (results[i].removed != 0) {
            m_listedValues.Forget(ids[i]);
            DeleteRowOf(ids[i], results[i].rowIndex);
        }
    }
    m_primary->DeselectAll();
}

void CPhonebook::DeleteRowOf(uint16_t id, int row) {
    if (static_cast<uint16_t>(m_primary->GetItemNumber(row)) != id) {
        // The rows changed since the record was chosen.
        row = m_primary->FindByNumber(id);
    }
    m_primary->DeleteItem(row);
}

void CPhonebook::CopySelectedTo(const CQuorvelString& currentPath,
                                const CQuorvelString& targetPath) {
    usePrimary = 1;
    if (m_primary == nullptr || m_primary->GetNextSelected(0) < 0) {
        return;
    }
    WaitCursor wait;
    m_currentList.Clear();
    {
        Pbe pbe = m_db.InitPbe();
        for (int row = m_primary->GetNextSelected(0); row >= 0;
             row = m_primary->GetNextSelected(row + 1)) {
            pbe.Reset();
            if (FetchRow(*m_primary, row, pbe)) {
                RecordFromPbe(m_currentList, pbe);
            }
        }
    }
    // Entries go first, so that a group finds the members copied with it.
    std::vector<RecordHandle> ordered(m_currentList.begin(), m_currentList.end());
    std::stable_partition(ordered.begin(), ordered.end(),
                          [](const RecordHandle& record) { return !record->IsGroup(); });

    // Everything is read from this book first; then the target is opened once
    // and the copies go in one batch.
    struct Pending {
        Pbe record;
        std::vector<MemberKey> members;
    };
    std::vector<Pending> pending;
    for (const RecordHandle& record : ordered) {
        Pbe scratch = m_db.InitPbe();
        if (m_db.GetRecord(scratch, NameFromListText(record->name), record->faxNumber,
                           static_cast<uint16_t>(record->id)) != pb::kErrorNone) {
            continue;
        }
        // Member ids mean nothing in another book: members go by name and fax number.
        std::vector<MemberKey> members = MemberKeys(scratch);
        pending.push_back({std::move(scratch), std::move(members)});
    }

    std::vector<CQuorvelString> notCopied;
    bool targetReadOnly = false;
    // A target that cannot be opened is told about once for each record, as
    // when every record opened it on its own.
    bool opened = false;
    for (size_t attempt = 0; attempt < pending.size() && !opened; ++attempt) {
        m_db.useWide = true;
        m_db.isCurrentFormat = true;
        opened = m_db.Open(targetPath, 0, 0);
    }
    if (opened) {
        if (m_db.openMode != 0) {
            // Opened all the same, read-only: nothing can be added.
            targetReadOnly = true;
            for (const Pending& item : pending) {
                notCopied.push_back(ListedName(item.record));
            }
        } else {
            BatchScope batch(m_db);
            Pbe scratch = m_db.InitPbe();
            for (Pending& item : pending) {
                uint16_t copyId = 0;
                const int32_t error = AddCopy(item.record, &copyId);
                if (error == pb::kErrorNone) {
                    // The members the target holds join in one change.
                    std::vector<uint16_t> memberIds;
                    for (const MemberKey& member : item.members) {
                        if (const uint16_t id =
                                m_db.EntryIdByKey(scratch, member.name, member.faxNumber)) {
                            memberIds.push_back(id);
                        }
                    }
                    if (!memberIds.empty()) {
                        m_db.AddToGroup(copyId, memberIds);
                    }
                } else if (error != pb::kErrorDuplicate && error != pb::kErrorBookFull) {
                    // Duplicates and a full book have been told already.
                    notCopied.push_back(ListedName(item.record));
                }
            }
        }
    }
    m_db.useWide = true;
    m_db.isCurrentFormat = true;
    m_db.Open(currentPath, 0, 1);
    if (!notCopied.empty()) {
        ReportNotCopied(targetPath, notCopied, targetReadOnly);
    }
}

std::vector<CPhonebook::MemberKey> CPhonebook::MemberKeys(const Pbe& group) {
    std::vector<MemberKey> keys;
    if (group.Type() != pb::kRecordTypeGroup || group.Members() == nullptr) {
        return keys;
    }
    Pbe member = m_db.InitPbe();
    for (uint16_t i = 0; i < group.MemberCount(); ++i) {
        member.Reset();
        if (m_db.GetRecord(member, L"", L"", group.Members()[i]) == pb::kErrorNone &&
            member.Type() == pb::kRecordTypeEntry) {
            keys.push_back({PbeName(member), PbeFaxNumber(member)});
        }
    }
    return keys;
}

int32_t CPhonebook::AddCopy(Pbe& fetched, uint16_t* copyId) {
    fetched.DropMembers();
    if (fetched.IsWide() == m_db.useWide) {
        const int32_t error = m_db.AddRecord(fetched, true);
        *copyId = static_cast<uint16_t>(fetched.Id());
        return error;
    }
    // The target is served by the other interface: the record crosses over in
    // the other form, a group under its stored name.
    RecordList fetchedList;
    RecordFromPbe(fetchedList, fetched);
    PhonebookRecord copy = *fetchedList[0];
    if (copy.IsGroup()) {
        const std::wstring name = PbeName(fetched).str();
        wcsncpy(copy.name, name.c_str(), kNameChars);
        copy.name[kNameChars] = L'\0';
    }
    Pbe converted = m_db.InitPbe();
    PbeFromRecord(converted, copy);
    const int32_t error = m_db.AddRecord(converted, true);
    *copyId = static_cast<uint16_t>(converted.Id());
    return error;
}

CQuorvelString CPhonebook::ListedName(const Pbe& pbe) {
    if (pbe.Type() == pb::kRecordTypeGroup) {
        return GroupDisplayName(PbeName(pbe));
    }
    return PbeName(pbe) + L" (" + PbeFaxNumber(pbe) + L")";
}

void CPhonebook::ReportNotCopied(const CQuorvelString& targetPath,
                                 const std::vector<CQuorvelString>& records, bool targetReadOnly) {
    CQuorvelString text;
    text.Format(LoadText(targetReadOnly ? IDS_COPY_TARGET_READ_ONLY : IDS_COPY_FAILED),
                targetPath.c_str(), RecordLines(records).c_str());
    m_db.ShowMessageBox(IDS_COPY_FAILED_TITLE, text);
}

CQuorvelString CPhonebook::RecordLines(const std::vector<CQuorvelString>& records) {
    constexpr size_t kListedRecords = 10;
    CQuorvelString lines;
    for (size_t i = 0; i < records.size() && i < kListedRecords; ++i) {
        lines += (i == 0 ? L"" : L"\n") + records[i];
    }
    if (records.size() > kListedRecords) {
        CQuorvelString more;
        more.Format(LoadText(IDS_COPY_MORE_RECORDS),
                    static_cast<unsigned>(records.size() - kListedRecords));
        lines += L"\n" + more;
    }
    return lines;
}

bool CPhonebook::LoadGroupAt(int index) {
    if (!m_db.CurrentPbe().IsMade()) {
        m_db.MakeCurrentPbe();
    } else {
        m_db.CurrentPbe().Reset();
    }
    const ListViewUIControl* list = ActiveList();
    Pbe& current = m_db.CurrentPbe();
    if (list != nullptr && FetchRow(*list, index, current) &&
        current.Type() == pb::kRecordTypeGroup) {
        return true;
    }
    current.Reset();
    return false;
}

int CPhonebook::CopyRows(ListViewUIControl& source, ListViewUIControl& target) {
    // A list that draws while rows go in draws itself again for each one.
    RedrawOff off(&target);
    int copies = 0;
    // Each copy lands at the top, so walking up keeps the source's order.
    for (int row = source.ItemCount() - 1; row >= 0; --row) {
        if (source.CopyItemTo(row, target) >= 0) {
            ++copies;
        }
    }
    return copies;
}

void CPhonebook::SortByColumn(int column) {
    ListViewUIControl* list = ActiveList();
    if (list == nullptr || column < 0 || column >= kColumnCount) {
        return;
    }
    auto& descending = usePrimary != 0 ? m_primaryDescending : m_secondaryDescending;
    const size_t slot = static_cast<size_t>(column);
    list->SortItems(column, descending[slot]);
    descending[slot] = !descending[slot];
}

bool CPhonebook::ListContainsId(uint16_t id, const ListViewUIControl& list) {
    const int count = list.ItemCount();
    for (int row = 0; row < count; ++row) {
        if (static_cast<uint16_t>(list.GetItemNumber(row)) == id) {
            return true;
        }
    }
    return false;
}

int CPhonebook::InsertRow(const Pbe& pbe, bool update) {
    ListViewUIControl* list = ActiveList();
    if (list == nullptr || Header_GetItemCount(ListView_GetHeader(list->ListWindow())) <= 0) {
        return kNoRow;
    }
    return AppendRow(*list, pbe, update);
}

bool CPhonebook::MakeRow(uint16_t id, bool group, std::wstring_view name,
                         std::wstring_view faxNumber, ListViewUIControl::Item& item) {
    // A record whose fax number holds other characters stays in the book
    // without a row.
    if (!m_faxCharacterSet.ContainsAll(faxNumber)) {
        return false;
    }
    item.number = id;
    if (group) {
        item.texts[0] = GroupRowText(name, id).str();
        item.texts[1].clear();
    } else {
        item.texts[0].assign(name);
        item.texts[1].assign(faxNumber);
    }
    return true;
}

int CPhonebook::AppendRow(ListViewUIControl& list, const Pbe& pbe, bool update) {
    ListViewUIControl::Item item;
    if (!pbe.IsMade() ||
        !MakeRow(static_cast<uint16_t>(pbe.Id()), pbe.Type() == pb::kRecordTypeGroup,
                 PbeName(pbe).str(), PbeFaxNumber(pbe).str(), item)) {
        return kNoRow;
    }
    // Column 0 goes in with the row: a full book makes thousands of rows.
    const int row = list.InsertItem(item.number, update, item.texts[0].c_str());
    if (row < 0) {
        return kNoRow;
    }
    if (!item.texts[1].empty()) {
        list.SetItemText(row, 1, item.texts[1].c_str(), update);
    }
    return row;
}

void CPhonebook::SetRowTexts(int row, const Pbe& pbe, bool update) {
    ListViewUIControl* list = ActiveList();
    if (list == nullptr) {
        return;
    }
    list->SetItemText(row, 0,
                      pbe.Type() == pb::kRecordTypeGroup
                          ? GroupRowText(PbeName(pbe).str(), static_cast<uint16_t>(pbe.Id()))
                          : PbeName(pbe),
                      update);
    if (pbe.Type() == pb::kRecordTypeEntry) {
        list->SetItemText(row, 1, PbeFaxNumber(pbe), update);
    }
}

CQuorvelString CPhonebook::GroupRowText(std::wstring_view listedName, uint16_t id) {
    const CQuorvelString text(listedName);
    if (IsGroupText(text)) {
        return text;
    }
    // A name of 30 or 31 characters loses its end in its list form; the row
    // shows it whole, from the book.
    Pbe stored = m_db.InitPbe();
    if (m_db.GetRecord(stored, L"", L"", id) == pb::kErrorNone &&
        stored.Type() == pb::kRecordTypeGroup) {
        return GroupDisplayName(PbeName(stored));
    }
    return text;
}
