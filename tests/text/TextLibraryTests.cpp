/*
 * Checks the text libraries of each language, first as plain resource files and then through
 * TextResourceLoader. The fixture opens one library per row of kLanguages and keeps the handles in
 * that order, so one index serves both the table and the handles. Its tests read each wording with
 * Text and compare it with the other languages, with what callers pass, or with a literal. The
 * tests at the end call the loader's static functions instead, so each of them initializes the
 * loader before reading from it.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <cwchar>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/util/OperatingSystem.h"
#include "platform/util/TextResourceLoader.h"
#include "resources/TextIds.h"

namespace {

// The name is kept only so that a failure message can show the identifier beside its number.
struct TextId {
    UINT id;
    const char* name;
};

// PB_TEXT_IDS expands to one row per identifier, the number and its spelling, so an identifier
// added to that list is tested here without a change to this table.
constexpr TextId kTextIds[] = {
#define PB_TEXT_ID_ENTRY(name) {name, #name},
    PB_TEXT_IDS(PB_TEXT_ID_ENTRY)
#undef PB_TEXT_ID_ENTRY
};

struct Language {
    const wchar_t* folder;
    bool rightToLeft;
};

constexpr Language kLanguages[] = {{L"ENU", false}, {L"DEU", false}, {L"HEB", true}};
// These are positions in kLanguages and must follow its order. English has to stay first, since
// the comparison between languages starts at the row after it.
constexpr size_t kEnglish = 0;
constexpr size_t kGerman = 1;
constexpr size_t kHebrew = 2;

// What the callers pass to the texts they format, in order; every other text
// is shown as it is and must hold no conversion at all.
struct Format {
    UINT id;
    const wchar_t* conversions;
};

// The order of the conversions counts, since they are compared as one string. A text that gains or
// loses an argument needs its row changed together with its wordings.
constexpr Format kFormats[] = {
    {IDS_ABOUT_RIGHTS, L"%s"},
    {IDS_OPEN_FAILED, L"%s"},
    {IDS_DUPLICATE_GROUP, L"%s"},
    {IDS_DUPLICATE_ENTRY, L"%s%s"},
    {IDS_PHONEBOOK_FULL, L"%u"},
    {IDS_DELETE_ITEMS_CONFIRM, L"%u"},
    {IDS_DELETE_GROUP_CONFIRM, L"%s"},
    {IDS_DELETE_ENTRY_CONFIRM, L"%s%s"},
    {IDS_INVALID_EMAIL_ADDRESS, L"%s"},
    {IDS_IMPORT_SUMMARY, L"%u%u"},
    {IDS_IMPORT_REJECTED, L"%u%u"},
    {IDS_IMPORT_REJECTED_WITH_DUPLICATES, L"%u%u"},
    {IDS_IMPORT_DUPLICATES, L"%u%u"},
    {IDS_IMPORT_OVER_LIMIT, L"%u%u"},
    {IDS_RENAME_GROUP_READ_ONLY, L"%s"},
    {IDS_RENAME_GROUP_FAILED, L"%s"},
    {IDS_COPY_TARGET_READ_ONLY, L"%s%s"},
    {IDS_COPY_FAILED, L"%s%s"},
    {IDS_GROUP_MEMBERS_NOT_ADDED, L"%s%s"},
    {IDS_GROUP_MEMBERS_NOT_REMOVED, L"%s%s"},
    {IDS_COPY_MORE_RECORDS, L"%u"},
    {IDS_CONVERT_FAILED, L"%s"},
    {IDS_MAPPING_UNUSED_COLUMNS, L"%u"},
    {IDS_CONTACTS_SUMMARY, L"%u%u"},
    {IDS_CONTACTS_NO_FAX_NUMBER, L"%u%u"},
    {IDS_CONTACTS_GROUPS_NOT_MADE, L"%u"},
};

// An identifier without a row gives an empty string, which makes the test demand a text free of
// conversions.
std::wstring ExpectedConversions(UINT id) {
    for (const Format& format : kFormats) {
        if (format.id == id) {
            return format.conversions;
        }
    }
    return {};
}

// The printf conversions of a text, each written out whole ("%s", "%-5u"),
// one after the other; "%%" prints a percent sign and is no conversion.
std::wstring Conversions(const std::wstring& text) {
    // Traced on "%-5u of 20%%": the scan from the first percent sign passes "-" and "5", stops at
    // "u" and takes "%-5u"; the doubled sign at the end is skipped, so the result is "%-5u".
    std::wstring conversions;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != L'%') {
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == L'%') {
            // Steps onto the second percent sign, and the loop's own step then leaves it;
            // otherwise it would be read as the start of a conversion.
            ++i;
            continue;
        }
        size_t end = i + 1;
        while (end < text.size() && std::wcschr(L"-+ #0123456789.*hlLqjzt", text[end]) != nullptr) {
            ++end;
        }
        // Takes in the conversion letter itself. When the text ends first there is no letter, and
        // the unfinished piece is still reported, so it fails the comparison.
        end = end < text.size() ? end + 1 : end;
        conversions += text.substr(i, end - i);
        // The loop's increment then lands on the character just after the conversion.
        i = end - 1;
    }
    return conversions;
}

CQuorvelString LibraryPath(const wchar_t* folder) {
    return TextLibraryPathFor(GetModuleDirectory(nullptr), folder);
}

// Lets the unique pointer free the module. The deleter is not run for a null handle, so a failed
// load needs no special case.
struct LibraryRelease {
    void operator()(HMODULE module) const { FreeLibrary(module); }
};
using Library = std::unique_ptr<std::remove_pointer_t<HMODULE>, LibraryRelease>;

// Opened the way the program opens them: as data, no code run.
class TextLibraries : public testing::Test {
protected:
    void SetUp() override {
        for (const Language& language : kLanguages) {
            const CQuorvelString path = LibraryPath(language.folder);
            m_libraries.emplace_back(LoadLibraryExW(
                path, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
            // A fatal failure in SetUp keeps the test body from running, so Text never sees a
            // missing library.
            ASSERT_NE(m_libraries.back(), nullptr) << "cannot load " << path.str();
        }
    }

    std::wstring Text(size_t language, UINT id) const {
        return LoadTextFromLibrary(m_libraries[language].get(), id).str();
    }

    std::vector<Library> m_libraries;
};

TEST_F(TextLibraries, EveryTextHasAWordingInEveryLanguage) {
    for (size_t language = 0; language < std::size(kLanguages); ++language) {
        for (const TextId& text : kTextIds) {
            EXPECT_FALSE(Text(language, text.id).empty())
                << text.name << " (" << text.id << ") in " << kLanguages[language].folder;
        }
    }
}

// Arguments are matched to conversions by position, so a translation may not swap a "%s" with a
// "%u" even where its grammar would prefer that order.
TEST_F(TextLibraries, EveryLanguageFormatsATextWithTheSameConversions) {
    for (const TextId& text : kTextIds) {
        const std::wstring english = Conversions(Text(kEnglish, text.id));
        for (size_t language = kEnglish + 1; language < std::size(kLanguages); ++language) {
            EXPECT_EQ(Conversions(Text(language, text.id)), english)
                << text.name << " in " << kLanguages[language].folder;
        }
    }
}

// Catches what the comparison between languages cannot: wordings that agree with each other but
// not with the arguments in kFormats.
TEST_F(TextLibraries, FormattedTextsTakeExactlyWhatTheirCallersPass) {
    for (size_t language = 0; language < std::size(kLanguages); ++language) {
        for (const TextId& text : kTextIds) {
            EXPECT_EQ(Conversions(Text(language, text.id)), ExpectedConversions(text.id))
                << text.name << " in " << kLanguages[language].folder;
        }
    }
}

// The import and export find a field's list item by its caption.
TEST_F(TextLibraries, FieldCaptionsDifferIgnoringCase) {
    const UINT captions[] = {IDS_FIELD_NAME,          IDS_FIELD_FIRST_NAME,
                             IDS_FIELD_LAST_NAME,     IDS_FIELD_FAX_NUMBER,
                             IDS_FIELD_ORGANIZATION,  IDS_FIELD_PHONE_NUMBER,
                             IDS_FIELD_EMAIL_ADDRESS, IDS_FIELD_MAILBOX};
    for (size_t language = 0; language < std::size(kLanguages); ++language) {
        for (size_t a = 0; a < std::size(captions); ++a) {
            // Starting after the first index tests each pair once and never a caption against
            // itself: 8 captions make 28 pairs per language.
            for (size_t b = a + 1; b < std::size(captions); ++b) {
                const std::wstring first = Text(language, captions[a]);
                const std::wstring second = Text(language, captions[b]);
                EXPECT_NE(CompareStringOrdinal(first.c_str(), -1, second.c_str(), -1, TRUE),
                          CSTR_EQUAL)
                    << captions[a] << " and " << captions[b] << " in "
                    << kLanguages[language].folder;
            }
        }
    }
}

// A word, such as a column title line in an imported file, must never pass
// as a fax number or a mailbox.
TEST_F(TextLibraries, NumberCharacterListsHoldNoLetters) {
    for (size_t language = 0; language < std::size(kLanguages); ++language) {
        for (const UINT id : {IDS_FAX_NUMBER_CHARACTERS, IDS_MAILBOX_CHARACTERS}) {
            // The list is walked as it is written, so the hyphen of a range and an escaping
            // backslash are tested too; neither is a letter.
            for (const wchar_t ch : Text(language, id)) {
                EXPECT_FALSE(IsCharAlphaW(ch))
                    << id << " holds a letter in " << kLanguages[language].folder;
            }
        }
    }
}

// Non-ASCII letters and escapes must come out of the resource compiler as written.
TEST_F(TextLibraries, WordingsComeThroughTheResourceCompilerIntact) {
    // The texts are compared raw, before any formatting, which is why "%s" and the tab before a
    // shortcut stand in the expected strings.
    const struct {
        size_t language;
        UINT id;
        const wchar_t* text;
    } cases[] = {
        {kHebrew, IDS_CANCEL_BUTTON, L"ביטול"},
        {kHebrew, IDS_NAME_REQUIRED, L"לרשומה אין שם.\nהזן שם עבור הרשומה."},
        {kGerman, IDS_DELETE_BUTTON, L"Löschen"},
        {kEnglish, IDS_ABOUT_RIGHTS, L"Copyright © %s-2014 Quorvel. All rights reserved."},
        {kEnglish, IDS_MENU_NEW, L"&New...\tCtrl+N"},
        // The backslash makes the hyphen a character of its own, not a range.
        {kEnglish, IDS_FAX_NUMBER_CHARACTERS, L"0-9 +()\\-/.*#"},
    };
    for (const auto& example : cases) {
        EXPECT_EQ(Text(example.language, example.id), example.text)
            << example.id << " in " << kLanguages[example.language].folder;
    }
}

TEST(TextResourceLoader, TakesTheWritingDirectionFromTheLibrarysLanguage) {
    // Hebrew comes both first and after English, so the direction has to change both ways; a flag
    // that was only ever set, or only read on the first load, would fail here.
    const Language sequence[] = {{L"HEB", true}, {L"ENU", false}, {L"HEB", true}, {L"DEU", false}};
    for (const Language& language : sequence) {
        const CQuorvelString path = LibraryPath(language.folder);
        ASSERT_TRUE(TextResourceLoader::Initialize(path, false)) << path.str();
        EXPECT_EQ(TextResourceLoader::LoadedLibraryPath().str(), path.str());
        EXPECT_EQ(TextResourceLoader::IsRightToLeftLanguage(), language.rightToLeft)
            << language.folder;
        EXPECT_FALSE(TextResourceLoader::LoadStringW(IDS_MAIN_TITLE).IsEmpty()) << language.folder;
    }
}

TEST(TextResourceLoader, FallsBackToAnInstalledLibraryWhenThePathIsMissing) {
    const CQuorvelString missing = LibraryPath(L"XYZ");
    // The test means something only while this folder does not exist, so that is made sure of
    // first.
    ASSERT_FALSE(OperatingSystem::FileExists(missing));

    ASSERT_TRUE(TextResourceLoader::Initialize(missing, false));

    const CQuorvelString loaded = TextResourceLoader::LoadedLibraryPath();
    // Which library is taken depends on the display language of the machine that runs the test, so
    // both the user's language and English are accepted.
    EXPECT_TRUE(loaded == LibraryPath(TextResourceLoader::GetCurrentUserUILanguage()) ||
                loaded == LibraryPath(L"ENU"))
        << loaded.str();
    // A path alone would not prove that the library is usable, so each text is read through the
    // loader as well.
    for (const TextId& text : kTextIds) {
        EXPECT_FALSE(TextResourceLoader::LoadStringW(text.id).IsEmpty()) << text.name;
    }
}

} // namespace
