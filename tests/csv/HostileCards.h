/*
 * Makes one malformed vCard text per call, drawing every choice from the generator the caller
 * passes in. Within one build the same generator state gives the same bytes, so a failing run can
 * be repeated from its seed. Half of the calls string together card fragments; the others give raw
 * bytes, very long folding or one huge line.
 */
#pragma once

// Hostile vCard files, for the runs that try to break the reader and the import.

#include <random>
#include <string>

// Files made to break the reader: random bytes, cards without end, endless
// folding, huge lines, broken encodings and escapes.
inline std::string HostileCard(std::mt19937& random) {
    // Gives 0 to count - 1. The count must not be 0, as that would divide by zero.
    const auto pick = [&](size_t count) { return static_cast<size_t>(random() % count); };
    // Static, so the table is built once and not for each of many calls. The NUL piece is written
    // as std::string(1, '\0') because a plain "\0" literal would become an empty string.
    static const std::string pieces[] = {"BEGIN:VCARD\r\n",
                                         "END:VCARD\r\n",
                                         "VERSION:2.1\r\n",
                                         "VERSION:4.0\n",
                                         "FN:",
                                         "N:",
                                         ";",
                                         ":",
                                         ",",
                                         "\\",
                                         "\\n",
                                         "\"",
                                         "TEL;FAX:",
                                         "TEL;TYPE=\"",
                                         "work,fax\":",
                                         "tel:",
                                         "=",
                                         "=\r\n",
                                         "=C3",
                                         "=ZZ",
                                         "\r\n ",
                                         "\r\n\t",
                                         "\r",
                                         "\n",
                                         "ENCODING=QUOTED-PRINTABLE",
                                         "CHARSET=",
                                         "ISO-8859-8",
                                         "UTF-7",
                                         "CATEGORIES:",
                                         "item1.",
                                         "AGENT:",
                                         std::string(1, '\0'),
                                         "\xFF\xFE",
                                         "\xEF\xBB\xBF",
                                         "\xC3",
                                         "\xED\xA0\x80",
                                         "\xD7\xA9",
                                         "123",
                                         "Ann",
                                         " "};
    std::string bytes;
    // Cases 0, 1 and 2 each take one draw in six; the default takes 3, 4 and 5.
    switch (pick(6)) {
    case 0: // random bytes
        // 0 to 399 bytes, so an empty file can come up too.
        for (size_t length = pick(400); length > 0; --length) {
            bytes += static_cast<char>(random());
        }
        break;
    case 1: { // folding without end
        bytes = "BEGIN:VCARD\r\nFN;ENCODING=QUOTED-PRINTABLE:a=";
        // 5000 to 24999 folds, each one either a line break before a blank or a soft line break of
        // quoted-printable. The card is never ended.
        for (size_t count = 5000 + pick(20000); count > 0; --count) {
            bytes += pick(2) == 0 ? "\r\n x" : "=\r\n";
        }
        break;
    }
    case 2: { // a huge line
        bytes = "BEGIN:VCARD\r\nTEL;FAX:";
        // The literal has five characters, so pick(5) stops short of its terminating NUL. One of
        // them is repeated 50000 to 149999 times without a line break.
        bytes.append(50000 + pick(100000), "0\\;=,"[pick(5)]);
        break;
    }
    default: // hostile pieces in random order
        // 0 to 119 pieces. Pieces are drawn with repetition, so a card may begin twice, or end
        // without having begun.
        for (size_t count = pick(120); count > 0; --count) {
            bytes += pieces[pick(std::size(pieces))];
        }
    }
    return bytes;
}
