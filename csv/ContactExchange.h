#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "csv/Contact.h"
#include "csv/ContactColumns.h"
#include "platform/util/CQuorvelString.h"

class CPhonebook;

// What an import of contacts did with them.
struct ContactCounters {
    uint32_t processed = 0;
    uint32_t added = 0;
    uint32_t noFaxNumber = 0;
    // No name, or characters a fax number or mailbox may not hold.
    uint32_t rejected = 0;
    uint32_t duplicates = 0;
    uint32_t overLimit = 0;
    // Groups of the file the book had no room for.
    uint32_t groupsNotMade = 0;
    bool operator==(const ContactCounters&) const = default;
};

// Hands each contact of a file to the sink, as the readers of contacts do.
using ContactReader = std::function<void(const contacts::ContactSink&)>;

// Adds an entry for each contact the reader hands on that has a fax number,
// all in one batch of the engine; the contacts' groups are made where the
// book has none of that name and get the new entries as members. Nothing is
// read when the list already holds the maximum.
ContactCounters ImportContacts(CPhonebook& document, const ContactReader& read, int maximum);
// The same for contacts in memory.
ContactCounters ImportContacts(CPhonebook& document, std::vector<contacts::Contact> contacts,
                               int maximum);
// The summary notice's text; empty when every contact became an entry and
// every group was made.
CQuorvelString ContactSummaryText(const ContactCounters& counters, int maximum);

// Whether the name ends with ".vcf", in any case.
bool IsVCardFileName(const CQuorvelString& name);
// Writes a vCard for each entry of the document's active list, in its order,
// with the groups of the book it belongs to. False when the file could not
// be created or written; then no file is left behind.
bool WriteVCardFile(const CQuorvelString& path, CPhonebook& document);

// The start of the file, at most that many bytes; empty when it does not open.
std::string FileStart(const CQuorvelString& path, size_t size);
// What fills which field, one line a field that gets a value, as the dialog
// shows it before an import: the columns of a file with titles, or the
// properties of vCard files (no mapping).
std::vector<CQuorvelString> MappingLines(const contacts::TitleMapping* mapping);
