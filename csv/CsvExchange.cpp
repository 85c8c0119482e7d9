/*
 * Moves phonebook entries between delimited text and the open document. On import, the record
 * reader hands each record to one importer object, which arranges the values by field, checks them
 * and adds an entry, counting the outcome; the summary functions turn those counts into text. File
 * bytes come either whole or through a source that refills one buffer, and both share the same
 * opening and reading helpers. Export runs the other way: each entry's values go into a writer in
 * memory, and the result reaches the disk only once it is complete.
 */
#include "csv/CsvExchange.h"

#include <algorithm>
#include <array>
#include <climits>

#include "app/AppGlobals.h"
#include "document/CharacterSet.h"
#include "document/Phonebook.h"
#include "resources/TextIds.h"
#include "storage/PhonebookDB.h"
#include "storage/engine/PbEngine.h"

namespace {

// Must equal the number of CsvField enumerators, because a field's numeric value indexes an array
// of this size; the last one, Mailbox, is 7.
constexpr size_t kFieldCount = 8;

// The file opened for reading with its size, or why not.
FileReadResult OpenForReading(const CQuorvelString& path, UniqueHandle& file, size_t& size) {
    file.Reset(CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file) {
        return FileReadResult::OpenFailed;
    }
    LARGE_INTEGER fileSize{};
    if (!GetFileSizeEx(file.Get(), &fileSize)) {
        return FileReadResult::ReadFailed;
    }
    // The largest size let through is INT_MAX - 1, so the length of an accepted file fits an int.
    if (fileSize.QuadPart >= INT_MAX) {
        return FileReadResult::TooLarge;
    }
    size = static_cast<size_t>(fileSize.QuadPart);
    return FileReadResult::Read;
}

// Appends the next `count` bytes of the file, fewer at its end (also of a
// file that grew shorter since it was opened); false when a read failed.
bool AppendRead(HANDLE file, std::string& bytes, size_t count) {
    const size_t start = bytes.size();
    // The string grows first so that ReadFile can write straight into it; the unused end is cut
    // off after the loop.
    bytes.resize(start + count);
    size_t done = 0;
    bool read = true;
    while (done < count) {
        DWORD chunk = 0;
        read = ReadFile(file, bytes.data() + start + done,
                        static_cast<DWORD>(std::min<size_t>(count - done, 1u << 30)), &chunk,
                        nullptr) != FALSE;
        // A successful read of zero bytes is the end of the file. It leaves the result true, so a
        // short file is not taken for a failed read.
        if (!read || chunk == 0) {
            break;
        }
        done += chunk;
    }
    bytes.resize(start + done);
    return read;
}

// WriteFile may take fewer bytes than offered, hence the loop. A successful call that wrote
// nothing counts as failure, or the loop would never end. Empty input succeeds without a write.
bool WriteAll(HANDLE file, std::string_view bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 30));
        DWORD written = 0;
        if (!WriteFile(file, bytes.data() + done, chunk, &written, nullptr) || written == 0) {
            return false;
        }
        done += written;
    }
    return true;
}

// Turns records into entries and counts what became of them. It keeps references to the document
// and the column list, so both must outlive it.
class RecordImporter {
public:
    RecordImporter(CPhonebook& document, const std::vector<CsvField>& columns)
        : m_document(document), m_columns(columns), m_pbe(document.Database().InitPbe()) {
        m_faxCharacters.Add(document.FaxCharacters());
        m_mailboxCharacters.Add(document.MailboxCharacters());
    }

    void Import(csv::RecordValues record) {
        std::array<std::wstring_view, kFieldCount> values;
        // Stops at the shorter of the two lists: missing values stay empty and surplus ones are
        // ignored. If a field stands for two columns, the later column wins.
        for (size_t i = 0; i < m_columns.size() && i < record.size(); ++i) {
            values[static_cast<size_t>(m_columns[i])] = record[i];
        }
        m_faxNumber.assign(Value(values, CsvField::FaxNumber));
        // Hyphens go before the checks: "555-0100" becomes "5550100", while a value of hyphens
        // alone becomes empty and is rejected.
        std::erase(m_faxNumber, L'-');
        std::wstring_view name = Value(values, CsvField::Name);
        // A full name takes precedence over its parts. Otherwise "Ann" and "Lee" are joined as
        // "Ann Lee" in a member, since the view must stay valid until AddEntry has run.
        if (name.empty()) {
            m_name.assign(Value(values, CsvField::FirstName));
            m_name += L' ';
            m_name += Value(values, CsvField::LastName);
            name = m_name;
        }
        const std::wstring_view mailbox = Value(values, CsvField::Mailbox);
        // Counted before any check, so that processed minus added covers every refused record.
        ++counters.processed;
        if (m_faxNumber.empty() || !m_faxCharacters.ContainsAll(m_faxNumber) ||
            !m_mailboxCharacters.ContainsAll(mailbox)) {
            ++counters.rejected;
            return;
        }
        const int32_t result =
            m_document.AddEntry(m_pbe, {name, m_faxNumber, Value(values, CsvField::Organization),
                                        Value(values, CsvField::PhoneNumber),
                                        Value(values, CsvField::EmailAddress), mailbox});
        if (result == pb::kErrorNone) {
            ++counters.added;
        } else if (result == pb::kErrorDuplicate) {
            ++counters.duplicates;
        } else if (result == pb::kErrorBookFull) {
            ++counters.overLimit;
        }
    }

    ImportCounters counters;

private:
    static std::wstring_view Value(const std::array<std::wstring_view, kFieldCount>& values,
                                   CsvField field) {
        return values[static_cast<size_t>(field)];
    }

    CPhonebook& m_document;
    const std::vector<CsvField>& m_columns;
    CharacterSet m_faxCharacters;
    CharacterSet m_mailboxCharacters;
    // Made once and filled again for each record.
    Pbe m_pbe;
    std::wstring m_faxNumber;
    std::wstring m_name;
};

// The entry's value for a column: the document's columns are name, fax number,
// organization, phone number, e-mail address and mailbox.
std::wstring_view ColumnValue(const std::array<std::wstring_view, CPhonebook::kColumnCount>& values,
                              CsvField field) {
    // The enum's order is not the document's: FaxNumber is 3 in the enum but column 1 here,
    // because the first and last name come between. A cast would pick the wrong value.
    switch (field) {
    case CsvField::Name:
        return values[0];
    case CsvField::FaxNumber:
        return values[1];
    case CsvField::Organization:
        return values[2];
    case CsvField::PhoneNumber:
        return values[3];
    case CsvField::EmailAddress:
        return values[4];
    case CsvField::Mailbox:
        return values[5];
    default:
        // First and last names are only read; an entry holds its whole name.
        return {};
    }
}

} // namespace

ImportCounters ImportFileBytes(CPhonebook& document, std::string_view bytes,
                               const csv::Delimiters& delimiters, bool utf8,
                               const std::vector<CsvField>& columns, int maximum) {
    RecordImporter importer(document, columns);
    // The counters are still all zero here, which ImportSummaryText answers with an empty text.
    if (document.ItemCount() >= maximum) {
        return importer.counters;
    }
    // The number of columns tells the reader where a record ends when the field and record
    // delimiters are the same.
    const csv::ReadChoices choices{delimiters, utf8, static_cast<int>(columns.size())};
    BatchScope batch(document.Database());
    // The sink returns true even after a refusal for a full book, so reading goes on and overLimit
    // counts all the records that found no room.
    csv::ReadRecordValues(bytes, choices, [&importer](csv::RecordValues record) {
        importer.Import(record);
        return true;
    });
    return importer.counters;
}

CQuorvelString ImportSummaryText(const ImportCounters& counters, int maximum) {
    if (counters.processed == counters.added) {
        return {};
    }
    CQuorvelString text;
    // With 10 records processed and 7 added, the text is given 3 and 10.
    text.Format(LoadText(IDS_IMPORT_SUMMARY), counters.processed - counters.added,
                counters.processed);
    return text + ImportRefusalsText(counters, maximum);
}

CQuorvelString ImportRefusalsText(const ImportCounters& counters, int maximum) {
    const uint32_t notImported = counters.processed - counters.added;
    CQuorvelString text;
    CQuorvelString part;
    // The wording depends on whether a paragraph on duplicates follows.
    if (counters.rejected > 0) {
        part.Format(LoadText(counters.duplicates > 0 ? IDS_IMPORT_REJECTED_WITH_DUPLICATES
                                                     : IDS_IMPORT_REJECTED),
                    counters.rejected, notImported);
        text += L"\n\n" + part;
    }
    if (counters.duplicates > 0) {
        part.Format(LoadText(IDS_IMPORT_DUPLICATES), counters.duplicates, notImported);
        text += L"\n\n" + part;
    }
    // A single record over the limit gets a text that needs only the maximum; from two on, their
    // number is given too.
    if (counters.overLimit == 1) {
        part.Format(LoadText(IDS_PHONEBOOK_FULL), maximum);
        text += L"\n\n" + part;
    } else if (counters.overLimit > 1) {
        part.Format(LoadText(IDS_IMPORT_OVER_LIMIT), counters.overLimit, maximum);
        text += L"\n\n" + part;
    }
    return text;
}

FileReadResult ReadWholeFile(const CQuorvelString& path, std::string& bytes) {
    // After a failed open the string is empty; after a failed read it holds the bytes that arrived
    // before the failure.
    bytes.clear();
    UniqueHandle file;
    size_t size = 0;
    const FileReadResult opened = OpenForReading(path, file, size);
    if (opened != FileReadResult::Read) {
        return opened;
    }
    return AppendRead(file.Get(), bytes, size) ? FileReadResult::Read : FileReadResult::ReadFailed;
}

FileReadResult FileSource::Open(const CQuorvelString& path) {
    size_t size = 0;
    m_result = OpenForReading(path, m_file, size);
    // Dropping the old bytes and position lets the same object open another file.
    m_buffer.clear();
    m_taken = 0;
    return m_result;
}

// Returns fewer bytes than asked only at the file's end or after a failed read, which the record
// reader takes as the last window. The view holds until the next call of this method or Open, as a
// refill moves the buffer's content. With 100 bytes still ahead and 65536 asked for, 65436 more
// are read.
std::string_view FileSource::Ahead(size_t count) {
    if (m_buffer.size() - m_taken < count && m_result == FileReadResult::Read) {
        // What is still ahead moves to the front: the buffer's pages serve
        // again. Each read into the system fetches a good part of the file,
        // and room for two of them spares the buffer growing on the second.
        const size_t wanted = std::max(count, kReadAhead);
        m_buffer.erase(0, m_taken);
        m_buffer.reserve(2 * wanted);
        m_taken = 0;
        if (!AppendRead(m_file.Get(), m_buffer, wanted - m_buffer.size())) {
            m_result = FileReadResult::ReadFailed;
        }
    }
    return std::string_view(m_buffer).substr(m_taken, count);
}

void FileSource::Take(size_t count) {
    // The cap keeps m_taken within the buffer; past it, the unsigned subtraction in Ahead would
    // wrap around.
    m_taken += std::min(count, m_buffer.size() - m_taken);
}

// "list" and "list." both become "list.csv", while "list.TXT" stays as typed.
CQuorvelString ExportFileName(const CQuorvelString& typed) {
    const CQuorvelString ending = typed.Right(4);
    if (ending.CompareNoCase(L".csv") == 0 || ending.CompareNoCase(L".txt") == 0) {
        return typed;
    }
    return typed +
           (typed.GetLength() > 0 && typed[typed.GetLength() - 1] == L'.' ? L"csv" : L".csv");
}

bool WriteExportFile(const CQuorvelString& path, CPhonebook& document,
                     const std::vector<CsvField>& columns, const csv::Delimiters& delimiters,
                     bool utf8) {
    // Room for a typical entry; a list of longer ones makes the buffer grow.
    constexpr size_t kBytesPerEntry = 128;
    UniqueHandle file(CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file) {
        return false;
    }
    // The whole file is made first and goes out in one write.
    csv::RecordWriter writer(delimiters, utf8);
    const int count = document.ItemCount();
    // Only an estimate: 1000 entries reserve 128000 bytes. A negative count is taken as zero
    // before the cast to an unsigned type.
    writer.Reserve(static_cast<size_t>(std::max(count, 0)) * kBytesPerEntry);
    std::array<std::wstring_view, CPhonebook::kColumnCount> entry;
    std::array<std::wstring, CPhonebook::kColumnCount> storage;
    for (int index = 0; index < count; ++index) {
        // An entry whose values cannot be fetched is left out without failing the export.
        if (!document.GetEntryValues(index, entry, storage)) {
            continue;
        }
        // A column without a value in the entry, such as FirstName, still writes an empty value,
        // so the later columns keep their places.
        for (const CsvField column : columns) {
            writer.AddValue(ColumnValue(entry, column));
        }
        writer.EndRecord();
    }
    bool written = WriteAll(file.Get(), writer.Bytes()) && FlushFileBuffers(file.Get()) != FALSE;
    // A close that fails means the system could not finish the file.
    written = CloseHandle(file.Release()) != FALSE && written;
    // The handle is closed by now, as it must be: the file was opened without delete sharing, so
    // deleting it while open would fail.
    if (!written) {
        // Half a file would pass for the whole list.
        DeleteFileW(path);
    }
    return written;
}
