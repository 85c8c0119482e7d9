#pragma once

// What the benchmarks share: a full current-format book in the temporary
// folder, a visible window holding the book list, and the best time of
// several rounds.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <array>
#include <functional>
#include <memory>
#include <string>

#include "bench/BenchBooks.h"
#include "bench/ListHost.h"
#include "bench/Stopwatch.h"
#include "document/Phonebook.h"
#include "mainwindow/ListViewUIControl.h"
#include "platform/util/OperatingSystem.h"
#include "platform/util/TextResourceLoader.h"
#include "tools/pbtool/PhonebookText.h"

namespace bench {

constexpr int kListId = 1045;
constexpr int kRounds = 5;

// The book file in the temporary folder, removed at the end.
class BookFile {
public:
    explicit BookFile(const wchar_t* name) {
        std::array<wchar_t, MAX_PATH> folder{};
        GetTempPathW(static_cast<DWORD>(folder.size()), folder.data());
        m_path = std::wstring(folder.data()) + name;
    }
    ~BookFile() { DeleteFileW(m_path.c_str()); }
    BookFile(const BookFile&) = delete;
    BookFile& operator=(const BookFile&) = delete;
    const std::wstring& Path() const { return m_path; }

private:
    std::wstring m_path;
};

inline double Best(const std::function<void()>& step) {
    return BestOf(kRounds, step);
}

// The English texts, the common controls, and a full book opened read-write
// into a document whose primary list is the host's; tells why when it cannot.
class FullBookSession {
public:
    explicit FullBookSession(const wchar_t* fileName)
        : m_file(fileName), m_text(FullBook(pb::kRecordLimitCurrent)) {}
    bool Open() {
        INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES};
        InitCommonControlsEx(&controls);
        TextResourceLoader::Initialize(TextLibraryPathFor(GetModuleDirectory(nullptr), L"ENU"),
                                       false);
        std::wstring error;
        if (pbtool::MakeBook(m_file.Path().c_str(), pbengine::BookKind::Current, m_text, &error) !=
            0) {
            std::fprintf(stderr, "cannot make the book: %ls\n", error.c_str());
            return false;
        }
        // The windows and the document need the controls and the texts first.
        m_host = std::make_unique<ListHost>(L"benchmark", kListId);
        m_list = std::make_unique<ListViewUIControl>(kListId);
        if (!m_list->AttachToDialog(m_host->Window())) {
            std::fprintf(stderr, "no list view\n");
            return false;
        }
        m_book = std::make_unique<CPhonebook>(m_host->Window());
        m_book->AttachPrimaryList(m_list.get());
        m_book->Database().useWide = true;
        m_book->Database().isCurrentFormat = true;
        if (!m_book->Database().Open(m_file.Path().c_str(), 0, 0)) {
            std::fprintf(stderr, "cannot open the book\n");
            return false;
        }
        return true;
    }
    ~FullBookSession() {
        if (m_book != nullptr) {
            m_book->CloseBook();
        }
    }
    FullBookSession(const FullBookSession&) = delete;
    FullBookSession& operator=(const FullBookSession&) = delete;

    HWND Window() const { return m_host->Window(); }
    CPhonebook& Book() { return *m_book; }
    const pbtool::BookText& Text() const { return m_text; }

private:
    BookFile m_file;
    pbtool::BookText m_text;
    // Destroyed in reverse: the document before the list it borrows.
    std::unique_ptr<ListHost> m_host;
    std::unique_ptr<ListViewUIControl> m_list;
    std::unique_ptr<CPhonebook> m_book;
};

} // namespace bench
