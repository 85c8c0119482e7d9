// pbtool: makes phonebooks of every kind from delimited text and lists a
// book as that text, for test fixtures and for users' bug reports.
//   pbtool make <current|older|narrow> <input text> <book> [-d <delimiter>]
//   pbtool list <book> [-d <delimiter>]
// Text is read and written as UTF-8.

#include "tools/pbtool/PhonebookText.h"

#include <windows.h>
#include <shellapi.h>

#include <string>
#include <vector>

namespace {

// The bytes go straight to the handle, so redirected output is UTF-8 whatever code page the
// console uses.
void Write(HANDLE stream, std::wstring_view text) {
    const std::string bytes = pbtool::ToUtf8(text);
    DWORD written = 0;
    WriteFile(stream, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

// Returns the exit code for failure, so a caller can report and leave in one statement.
int Fail(std::wstring_view message) {
    Write(GetStdHandle(STD_ERROR_HANDLE),
          std::wstring(L"pbtool: ") + std::wstring(message) + L"\r\n");
    return 1;
}

int Usage() {
    return Fail(
        L"usage: pbtool make <current|older|narrow> <input text> <book> [-d <delimiter>]\r\n"
        L"       pbtool list <book> [-d <delimiter>]");
}

bool ReadWholeFile(const std::wstring& path, std::string* bytes) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    LARGE_INTEGER size{};
    // The size must stay below 64 MiB, that is 67,108,864 bytes, which also lets it fit the DWORD
    // that ReadFile takes.
    bool ok = GetFileSizeEx(file, &size) != 0 && size.QuadPart < (64 << 20);
    if (ok) {
        bytes->resize(static_cast<size_t>(size.QuadPart));
        DWORD read = 0;
        // An empty file succeeds without a read. A read that delivers fewer bytes than the
        // measured size counts as a failure.
        ok = bytes->empty() ||
             (ReadFile(file, bytes->data(), static_cast<DWORD>(bytes->size()), &read, nullptr) &&
              read == bytes->size());
    }
    CloseHandle(file);
    return ok;
}

// Expects the kind, the input text and the book path; the command word and the delimiter option
// have been taken out by then.
int Make(const std::vector<std::wstring>& args, wchar_t delimiter) {
    pbengine::BookKind kind;
    if (args.size() != 3 || !pbtool::KindFromName(args[0], &kind)) {
        return Usage();
    }
    std::string bytes;
    if (!ReadWholeFile(args[1], &bytes)) {
        return Fail(L"cannot read " + args[1]);
    }
    pbtool::BookText book;
    std::wstring error;
    // The whole text is parsed before the book is created, so a malformed line ends the run with
    // no book made.
    if (!pbtool::ParseBookText(pbtool::FromUtf8(bytes), delimiter, &book, &error)) {
        return Fail(args[1] + L": " + error);
    }
    const int32_t result = pbtool::MakeBook(args[2].c_str(), kind, book, &error);
    if (result != 0) {
        return Fail(args[2] + L": " + error + L" (engine error " + std::to_wstring(result) + L")");
    }
    return 0;
}

int List(const std::vector<std::wstring>& args, wchar_t delimiter) {
    if (args.size() != 1) {
        return Usage();
    }
    pbtool::BookText book;
    pbengine::BookLayout layout;
    const int32_t result = pbtool::ReadBook(args[0].c_str(), &book, &layout);
    if (result != 0) {
        return Fail(args[0] + L": cannot read the book (engine error " + std::to_wstring(result) +
                    L")");
    }
    // The heading starts with "#", which ParseBookText skips, so a listing can be given back to
    // make as its input.
    std::wstring text = L"# " + std::wstring(pbtool::KindName(layout.kind)) + L" book, version " +
                        std::to_wstring(layout.versionMajor) + L"." +
                        std::to_wstring(layout.versionMinor) + L", " +
                        std::to_wstring(book.records.size()) + L" records\r\n";
    text += pbtool::FormatBookText(book, delimiter);
    Write(GetStdHandle(STD_OUTPUT_HANDLE), text);
    return 0;
}

} // namespace

int main() {
    int count = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
    // Leaves out the program's name. With a count of zero both ends are the same and the list is
    // empty.
    std::vector<std::wstring> args(argv + (count > 0 ? 1 : 0), argv + count);
    // The strings have been copied into args, and the array and its strings are one block, so this
    // single call frees them all.
    LocalFree(argv);
    wchar_t delimiter = L'\t';
    // The option may stand anywhere, but needs a value of exactly one character. Otherwise it
    // stays among the arguments: "list book -d ;;" leaves three after the command, and List
    // answers with the usage text.
    for (size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == L"-d" && args[i + 1].size() == 1) {
            delimiter = args[i + 1][0];
            // Both the option and its value go, because Make and List check the exact number of
            // arguments.
            args.erase(args.begin() + static_cast<std::ptrdiff_t>(i),
                       args.begin() + static_cast<std::ptrdiff_t>(i) + 2);
            break;
        }
    }
    if (args.empty()) {
        return Usage();
    }
    const std::wstring command = args.front();
    args.erase(args.begin());
    if (command == L"make") {
        return Make(args, delimiter);
    }
    if (command == L"list") {
        return List(args, delimiter);
    }
    return Usage();
}
