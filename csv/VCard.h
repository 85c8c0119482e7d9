#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "csv/ByteSource.h"
#include "csv/Contact.h"
#include "csv/CsvFormat.h"

// vCard files (.vcf) of versions 2.1, 3.0 and 4.0 in, version 3.0 out.
namespace contacts {

// Whether the file's first line that is not blank opens a vCard.
bool StartsWithVCard(std::string_view bytes);
// Hands the sink the contact of every card, in the file's order. A card's
// name is its FN, else its N (given and family name); its fax number the
// first TEL of type FAX, a work fax before another fax before a home fax; its
// phone number the first voice TEL. A card cut off at the end of the file
// still counts. The file is read a window of that many bytes at a time.
void ReadVCards(csv::ByteSource& source, const ContactSink& sink, size_t window = csv::kReadWindow);
// The same for bytes in memory, collected.
std::vector<Contact> ReadVCards(std::string_view bytes);
// One vCard 3.0 in UTF-8, lines ended with CR LF and folded after 75 bytes.
std::string VCardOf(const Contact& contact);

} // namespace contacts
