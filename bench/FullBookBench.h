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
#include <random>
#include <string>

#include "bench/Stopwatch.h"
#include "document/Phonebook.h"
#include "mainwindow/ListViewUIControl.h"
#include "platform/util/OperatingSystem.h"
#include "platform/util/TextResourceLoader.h"
#include "tools/pbtool/PhonebookText.h"

namespace bench {

constexpr int kListId = 1045;
constexpr int kRounds = 5;

// A visible window with the book list as its child, destroyed at the end.
class Host {
public:
    Host() {
        m_window = CreateWindowExW(0, L"STATIC", L"document bench", WS_POPUP | WS_VISIBLE, 0, 0,
                                   600, 400, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        CreateWindowExW(WS_EX_CLIENTEDGE, WC_LISTVIEWW, L"",
                        WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SHOWSELALWAYS, 0, 0, 580, 380,
                        m_window, reinterpret_cast<HMENU>(kListId), GetModuleHandleW(nullptr),
                        nullptr);
    }
    ~Host() { DestroyWindow(m_window); }
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;
    HWND Window() const { return m_window; }

private:
    HWND m_window = nullptr;
};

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

// A full book: names in no particular order, a few of them groups.
inline pbtool::BookText FullBook(size_t count) {
    static const std::array<const wchar_t*, 12> kFirst = {L"Anna", L"ben",   L"Carla", L"dieter",
                                                          L"Emil", L"frank", L"Greta", L"hans",
                                                          L"Ida",  L"jonas", L"Karl",  L"lena"};
    static const std::array<const wchar_t*, 8> kLast = {
        L"Meyer", L"schulz", L"Wagner", L"becker", L"Hoffmann", L"koch", L"Richter", L"klein"};
    std::mt19937 random(2500);
    pbtool::BookText book;
    for (size_t i = 0; i < count; ++i) {
        pbtool::TextRecord record;
        record.name = std::wstring(kLast[random() % kLast.size()]) + L" " +
                      kFirst[random() % kFirst.size()] + L" " + std::to_wstring(i);
        if (i % 50 == 0) {
            record.isGroup = true;
        } else {
            record.fax = L"+49 " + std::to_wstring(random() % 900 + 100) + L" " +
                         std::to_wstring(random() % 9000000 + 1000000);
            record.organization = L"Organization " + std::to_wstring(i % 97);
            record.email = L"user" + std::to_wstring(i) + L"@example.com";
        }
        book.records.push_back(record);
    }
    return book;
}

inline double Best(const std::function<void()>& step) {
    double best = 1e12;
    for (int round = 0; round < kRounds; ++round) {
        Stopwatch watch;
        step();
        best = std::min(best, watch.Milliseconds());
    }
    return best;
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
        m_host = std::make_unique<Host>();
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
    std::unique_ptr<Host> m_host;
    std::unique_ptr<ListViewUIControl> m_list;
    std::unique_ptr<CPhonebook> m_book;
};

} // namespace bench
