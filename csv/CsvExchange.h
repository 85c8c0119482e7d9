#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "csv/CsvFormat.h"
#include "platform/util/CQuorvelString.h"
#include "platform/util/UniqueHandle.h"

class CPhonebook;

// The fields a column of a file can stand for.
enum class CsvField {
    Name,
    FirstName,
    LastName,
    FaxNumber,
    Organization,
    PhoneNumber,
    EmailAddress,
    Mailbox,
};

// What an import did with the records of its file.
struct ImportCounters {
    uint32_t processed = 0;
    uint32_t added = 0;
    // No fax number, or characters a fax number or mailbox may not hold.
    uint32_t rejected = 0;
    uint32_t duplicates = 0;
    uint32_t overLimit = 0;
    bool operator==(const ImportCounters&) const = default;
};

// Adds an entry to the document for each record of the file; columns are the
// fields in their order. Nothing is read when the list already holds the
// maximum. The rows of the document's lists are left as they were.
ImportCounters ImportFileBytes(CPhonebook& document, std::string_view bytes,
                               const csv::Delimiters& delimiters, bool utf8,
                               const std::vector<CsvField>& columns, int maximum);
// The summary notice's text; empty when every record became an entry.
CQuorvelString ImportSummaryText(const ImportCounters& counters, int maximum);
// The summary's paragraphs on the refused records, each after an empty line.
CQuorvelString ImportRefusalsText(const ImportCounters& counters, int maximum);

enum class FileReadResult {
    Read,
    OpenFailed,
    // 2 GiB or more: such a file is never read in part.
    TooLarge,
    ReadFailed,
};
FileReadResult ReadWholeFile(const CQuorvelString& path, std::string& bytes);

// A file's bytes handed out a window at a time through one buffer, which
// keeps its room from window to window.
class FileSource final : public csv::ByteSource {
public:
    // Read when the file is open for reading, else why not; nothing is read yet.
    FileReadResult Open(const CQuorvelString& path);
    std::string_view Ahead(size_t count) override;
    void Take(size_t count) override;
    // ReadFailed once a read failed: the bytes handed out end there.
    FileReadResult Result() const { return m_result; }

private:
    // Bytes read from the file at once, at the least: each read is a call
    // into the system, which costs more than the pages of a buffer this size.
    static constexpr size_t kReadAhead = 32 * 1024;
    UniqueHandle m_file;
    FileReadResult m_result = FileReadResult::OpenFailed;
    std::string m_buffer;
    // The bytes of the buffer before it are taken.
    size_t m_taken = 0;
};

// The name with ".csv" added unless it ends with ".csv" or ".txt".
CQuorvelString ExportFileName(const CQuorvelString& typed);
// Writes one record for each entry of the document's active list, in its
// order, with the columns' values. False when the file could not be created
// or written; then no file is left behind.
bool WriteExportFile(const CQuorvelString& path, CPhonebook& document,
                     const std::vector<CsvField>& columns, const csv::Delimiters& delimiters,
                     bool utf8);
