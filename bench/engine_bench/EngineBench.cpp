// Times the engine library's calls on a full current-format book, through the
// wide table as the program calls them, next to one plain read of the file.

#include "bench/BatchFloor.h"
#include "bench/EnginePeople.h"
#include "bench/Stopwatch.h"
#include "storage/PbEngineLibrary.h"
#include "storage/engine/PbEngine.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Each book gets exactly as many adds as the current format allows records, so a filled book is
// full. The same number divides the batch's bytes into frames and bounds the index into the
// prepared people.
constexpr int kBookSize = static_cast<int>(pb::kRecordLimitCurrent);
// Rounds of the batch and of the plain write it is measured against; the
// median of each is reported.
constexpr int kBatchRounds = 7;

// The tick count becomes a double before it is scaled, so multiplying by a million cannot overflow
// the 64-bit integer. At 10,000,000 ticks a second, 25 ticks come out as 2.5. Only differences
// between two calls mean anything.
double NowMicroseconds() {
    LARGE_INTEGER frequency;
    LARGE_INTEGER counter;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&counter);
    return static_cast<double>(counter.QuadPart) * 1e6 / static_cast<double>(frequency.QuadPart);
}

// The samples come in by value, so the sort leaves the caller's vector in its order of
// measurement; main relies on that when it prints batches.front() as the first batch. With 7
// samples the result is the fourth smallest, with 30 the sixteenth smallest, and with none it is
// 0.
double Median(std::vector<double> samples) {
    if (samples.empty()) {
        return 0;
    }
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

// Holds at most one open book and one entry buffer that adds, lookups, walks and changes all
// overwrite. The two tables are kept as references, so the library that owns them must outlive
// this object. Engine calls start with an error of -1, so a call that leaves it untouched counts
// as failed.
class Bench {
public:
    Bench(const pb::wide::PbFunctionTable& table, const pb::wide::PbBatchTable& batch)
        : m_table(table), m_batch(batch) {}

    // The book opened before is closed first, so its handle does not leak. A timed Open therefore
    // includes closing the previous book.
    bool Open(const std::wstring& path) {
        Close();
        int32_t error = -1;
        m_table.OpenPhonebook(&m_book, path.c_str(), 0, &error);
        return error == 0;
    }
    bool Create(const std::wstring& path) {
        Close();
        int32_t error = -1;
        m_table.CreatePhonebook(&m_book, path.c_str(), &error);
        return error == 0;
    }
    // A null handle and INVALID_HANDLE_VALUE both mean that no book is open. The handle is reset
    // afterwards, so closing twice is harmless; Open, Create and the destructor all depend on
    // this.
    void Close() {
        if (m_book.fileHandle != INVALID_HANDLE_VALUE && m_book.fileHandle != nullptr) {
            CloseHandle(m_book.fileHandle);
        }
        m_book.fileHandle = INVALID_HANDLE_VALUE;
        m_book.magic = 0;
    }
    ~Bench() { Close(); }

    // The texts of every record are made before any timing starts, so that
    // the adds measure the engine rather than the bench's formatting.
    int32_t Add(int i) {
        // The index is not checked: it must be at least 0 and below the number of prepared people.
        const Person& person = m_people[static_cast<size_t>(i)];
        m_pbe.Set(person.name, person.fax, person.organization, person.email);
        int32_t error = -1;
        m_table.AddEntry(&m_book, &m_pbe.pbe, &error);
        return error;
    }
    // Belongs after a successful Create or Open and before the adds it is to cover; EndBatch must
    // follow before the book is closed.
    int32_t BeginBatch() {
        int32_t error = -1;
        m_batch.BeginBatch(&m_book, &error);
        return error;
    }
    int32_t EndBatch() {
        int32_t error = -1;
        m_batch.EndBatch(&m_book, &error);
        return error;
    }
    // Counts the records that match, or all of them for a null pattern. The cursor starts before
    // the first record and each call moves it on. The result is added before done is looked at
    // again, so a record delivered together with the end mark still counts. The shared entry
    // buffer is overwritten on the way.
    int Walk(pb::wide::PbPatternList pattern) {
        uint16_t cursor = pb::kCursorBeforeFirst;
        int32_t done = 0;
        int found = 0;
        while (done == 0) {
            found += m_table.FindFirstOrNext2(&m_book, &m_pbe.pbe, pattern, &cursor, &done) != 0;
        }
        return found;
    }
    // Walks like Walk with no pattern but keeps each record's id, in the order the engine delivers
    // them. The id must be taken before the next call, which refills the same buffer.
    std::vector<uint16_t> Ids() {
        std::vector<uint16_t> ids;
        uint16_t cursor = pb::kCursorBeforeFirst;
        int32_t done = 0;
        while (done == 0) {
            if (m_table.FindFirstOrNext2(&m_book, &m_pbe.pbe, nullptr, &cursor, &done) != 0) {
                ids.push_back(static_cast<uint16_t>(m_pbe.pbe.id));
            }
        }
        return ids;
    }
    // The name and fax number stay empty because the id alone selects the record. The entry found
    // lands in the shared buffer and only the error code is returned.
    int32_t GetById(uint16_t id) {
        int32_t error = -1;
        m_table.GetEntry(&m_book, &m_pbe.pbe, L"", L"", id, &error);
        return error;
    }
    // Passing kNoId leaves the name and fax number as the key. Both texts are obtained within the
    // call, so a timing around it includes that work, unlike Add, which uses texts prepared
    // beforehand.
    int32_t GetByKey(int i) {
        int32_t error = -1;
        m_table.GetEntry(&m_book, &m_pbe.pbe, NameOf(i).c_str(), FaxOf(i).c_str(), pb::kNoId,
                         &error);
        return error;
    }
    // Name, fax number and e-mail stay those of person i, while the organization carries the round
    // number. Rounds 0 and 1 store "Changed 0" and "Changed 1", so each change writes a text of
    // its own.
    int32_t Modify(uint16_t id, int i, int round) {
        const Person& person = m_people[static_cast<size_t>(i)];
        m_pbe.Set(person.name, person.fax, L"Changed " + std::to_wstring(round), person.email);
        int32_t error = -1;
        m_table.ModifyEntry(&m_book, id, &m_pbe.pbe, &error);
        return error;
    }
    int32_t Remove(uint16_t id) {
        int32_t error = -1;
        m_table.RemoveEntry(&m_book, id, &error);
        return error;
    }

private:
    const pb::wide::PbFunctionTable& m_table;
    const pb::wide::PbBatchTable& m_batch;
    const std::vector<Person> m_people = People();
    pb::wide::PbBook m_book{};
    PbeBuffers m_pbe;
};

// The target is only printed beside the time; nothing compares the two, and a missed target does
// not change the exit code.
void Report(const char* what, double microseconds, const char* target = "") {
    std::printf("%-52s %10.1f us %s\n", what, microseconds, target);
}

// Returns an empty vector when the file cannot be opened or sized. The vector is cut to the count
// ReadFile reports, so a short read leaves no padding of zeros at the end. One call reads
// everything, which limits the file to what a DWORD can count.
std::vector<uint8_t> ReadWhole(const std::wstring& path) {
    std::vector<uint8_t> bytes;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    LARGE_INTEGER size{};
    if (file != INVALID_HANDLE_VALUE && GetFileSizeEx(file, &size)) {
        bytes.resize(static_cast<size_t>(size.QuadPart));
        DWORD read = 0;
        ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
        bytes.resize(read);
    }
    if (file != INVALID_HANDLE_VALUE) {
        CloseHandle(file);
    }
    return bytes;
}

// One write of the bytes to a new file and one flush: the yardstick.
double PlainWrite(const std::wstring& path, const std::vector<uint8_t>& bytes) {
    // The file is created before the clock starts and is closed and deleted after it stops, so the
    // sample holds the write and the flush alone.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    const double start = NowMicroseconds();
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    FlushFileBuffers(file);
    const double took = NowMicroseconds() - start;
    CloseHandle(file);
    DeleteFileW(path.c_str());
    return took;
}

// GetTempPathW ends its result with a backslash, so the name can follow directly. The process id
// keeps two runs at the same time from using the same files.
std::wstring TempPath(const wchar_t* name) {
    wchar_t folder[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, folder);
    return std::wstring(folder) + name + std::to_wstring(GetCurrentProcessId()) + L".xpb2";
}

} // namespace

// The order of the steps matters. The batches use books of their own; the single adds then build
// the full book that the opens, walks, lookups and searches read. Changes and removals come last
// among the engine calls, because they alter that book. The plain file measurements follow once it
// is closed.
int main() {
    PbEngineLibrary library;
    if (!library.Load() || library.WideTable() == nullptr || library.WideBatch() == nullptr) {
        std::printf("engine library not found beside the benchmark\n");
        return 1;
    }
    const pb::wide::PbFunctionTable& table = *library.WideTable();
    const std::wstring fullPath = TempPath(L"engine_bench_full_");
    const std::wstring workPath = TempPath(L"engine_bench_work_");
    const std::wstring batchPath = TempPath(L"engine_bench_batch_");
    // Bench keeps references into the library's tables, so it is declared after the library and
    // destroyed before it.
    Bench bench(table, *library.WideBatch());

    // The same 2500 adds in one batch, flushed once at its end, on a new book
    // each round; the first round is the process's first use of the engine.
    // Each round also times the batch's floors on the same bytes: one write
    // and one flush, and the batch's file work alone through a mapped view.
    // Taking turns lets the machine's drift touch all three alike; a pause
    // before each lets the disk finish what the one before left it.
    std::vector<double> batches;
    std::vector<double> plainWrites;
    std::vector<double> viewWrites;
    std::vector<uint8_t> batchBytes;
    for (int round = 0; round < kBatchRounds; ++round) {
        if (!bench.Create(batchPath) || bench.BeginBatch() != 0) {
            std::printf("cannot start a batch on %ls\n", batchPath.c_str());
            return 1;
        }
        // The pause stands between creating the book and starting the clock, so neither the
        // creation nor the wait is part of the sample.
        Sleep(kSettle);
        const double batchStart = NowMicroseconds();
        for (int i = 0; i < kBookSize; ++i) {
            if (bench.Add(i) != 0) {
                std::printf("batch add %d failed\n", i);
                return 1;
            }
        }
        // The batch's end is timed with the adds, since the flush happens there. The outcome is
        // checked only after the clock has been read and the file removed.
        const bool batchEnded = bench.EndBatch() == 0;
        batches.push_back(NowMicroseconds() - batchStart);
        // The book has to be closed before it is read back: ReadWhole shares the file for reading
        // only, and its open would fail while a handle with write access remained.
        bench.Close();
        batchBytes = ReadWhole(batchPath);
        DeleteFileW(batchPath.c_str());
        if (!batchEnded) {
            std::printf("the batch did not end\n");
            return 1;
        }
        Sleep(kSettle);
        plainWrites.push_back(PlainWrite(workPath, batchBytes));
        Sleep(kSettle);
        // WriteAsABatch's result is multiplied by 1000 to give microseconds like the other two
        // series. The bytes are passed as a view, so batchBytes must stay unchanged until the call
        // returns.
        viewWrites.push_back(
            1000 * WriteAsABatch(workPath,
                                 std::string_view(reinterpret_cast<const char*>(batchBytes.data()),
                                                  batchBytes.size()),
                                 kBookSize));
    }
    const double batchTotal = Median(batches);
    const double plainTotal = Median(plainWrites);
    const double viewTotal = Median(viewWrites);
    DWORD plainWritten = 0;
    HANDLE plain = CreateFileW(workPath.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                               CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    // What the batch's own writes cost without the engine: a frame and a
    // commit block per change, each a positioned write.
    const double piecesStart = NowMicroseconds();
    // Integer division gives the average bytes per add. A batch file of 1,000,000 bytes would give
    // 400, putting the first frame at 8192, the second at 8592 and the last at 1,007,792.
    const size_t frameBytes = batchBytes.size() / kBookSize;
    for (int i = 0; i < kBookSize; ++i) {
        // Each change writes its frame first and then returns to offset 0 for the 128-byte block.
        // Frames start at 8192 or beyond, so an offset of 0 identifies the block. All writes take
        // their bytes from the start of batchBytes, because only size and position matter here.
        for (const uint64_t at : {uint64_t{8192} + i * frameBytes, uint64_t{0}}) {
            LARGE_INTEGER to;
            to.QuadPart = static_cast<LONGLONG>(at);
            SetFilePointerEx(plain, to, nullptr, FILE_BEGIN);
            WriteFile(plain, batchBytes.data(), at == 0 ? 128 : static_cast<DWORD>(frameBytes),
                      &plainWritten, nullptr);
        }
    }
    // One flush for all 5000 writes, inside the timed span, matches the single flush at the end of
    // a batch.
    FlushFileBuffers(plain);
    const double piecesTotal = NowMicroseconds() - piecesStart;
    CloseHandle(plain);
    DeleteFileW(workPath.c_str());

    // Filling an empty book: every add is flushed to the disk before it returns.
    if (!bench.Create(fullPath)) {
        std::printf("cannot create %ls\n", fullPath.c_str());
        return 1;
    }
    // Each add is timed on its own for the median, and the whole loop once more for the total. The
    // total also contains the clock readings and the growth of the vector.
    std::vector<double> adds;
    const double fillStart = NowMicroseconds();
    for (int i = 0; i < kBookSize; ++i) {
        const double start = NowMicroseconds();
        if (bench.Add(i) != 0) {
            std::printf("add %d failed\n", i);
            return 1;
        }
        adds.push_back(NowMicroseconds() - start);
    }
    const double fillTotal = NowMicroseconds() - fillStart;

    std::vector<double> opens;
    // The book is still open from the fill, and every Open closes the previous handle first, so
    // each sample covers one close and one open.
    for (int i = 0; i < 30; ++i) {
        const double start = NowMicroseconds();
        bench.Open(fullPath);
        opens.push_back(NowMicroseconds() - start);
    }

    // A book this process has no state for: the engine keeps eight, so eight
    // other books push the full one out first.
    std::vector<double> coldOpens;
    // Every round creates the eight other books again, since opening the full one brings it back
    // among the books the engine knows. Their paths differ by a digit after the extension. The
    // timed open also closes the last of the eight.
    for (int i = 0; i < 5; ++i) {
        for (int other = 0; other < 8; ++other) {
            bench.Create(workPath + std::to_wstring(other));
        }
        const double start = NowMicroseconds();
        bench.Open(fullPath);
        coldOpens.push_back(NowMicroseconds() - start);
    }
    // The last round left the full book open, so none of the eight files is still held by the
    // bench and they can be deleted.
    for (int other = 0; other < 8; ++other) {
        DeleteFileW((workPath + std::to_wstring(other)).c_str());
    }

    std::vector<double> walks;
    int walked = 0;
    for (int i = 0; i < 30; ++i) {
        const double start = NowMicroseconds();
        // Each round yields the count anew; the last one is printed later as the number of
        // records.
        walked = bench.Walk(nullptr);
        walks.push_back(NowMicroseconds() - start);
    }

    const std::vector<uint16_t> ids = bench.Ids();
    std::vector<double> byId;
    std::vector<double> byKey;
    // The two lookups take turns on the same index but have separate clocks. The first uses the id
    // at that place in the walk, the second the name and fax number of the person with that
    // number.
    for (size_t i = 0; i < ids.size(); ++i) {
        double start = NowMicroseconds();
        bench.GetById(ids[i]);
        byId.push_back(NowMicroseconds() - start);
        start = NowMicroseconds();
        bench.GetByKey(static_cast<int>(i));
        byKey.push_back(NowMicroseconds() - start);
    }

    // The pattern is handed over without a count, so the third holder, with its null text, closes
    // the list after the two pieces. The arrays must live as long as the searches, because the
    // holders only point at them.
    std::array<wchar_t, pb::kNameUnits> first{L"person*"};
    std::array<wchar_t, pb::kNameUnits> second{L"12*"};
    const pb::wide::PbPatternHolder holders[] = {{first.data()}, {second.data()}, {nullptr}};
    const pb::wide::PbPatternHolder* pattern[] = {&holders[0], &holders[1], &holders[2]};
    std::vector<double> searches;
    int matched = 0;
    for (int i = 0; i < 30; ++i) {
        const double start = NowMicroseconds();
        matched = bench.Walk(pattern);
        searches.push_back(NowMicroseconds() - start);
    }

    std::vector<double> modifies;
    // Changes take places 0, 5, 10 up to 2495 of the id list and the removals below take 1, 6, 11
    // up to 2496. The two sets never meet, so every removal finds a record that was not changed
    // before. The list must hold at least 2497 ids.
    for (int i = 0; i < 500; ++i) {
        const double start = NowMicroseconds();
        bench.Modify(ids[static_cast<size_t>(i * 5)], i * 5, i);
        modifies.push_back(NowMicroseconds() - start);
    }
    std::vector<double> removes;
    for (int i = 0; i < 500; ++i) {
        const double start = NowMicroseconds();
        bench.Remove(ids[static_cast<size_t>(i * 5 + 1)]);
        removes.push_back(NowMicroseconds() - start);
    }
    // The reads below open the file with sharing for reading only, which needs the book's own
    // handle closed first.
    bench.Close();

    // The same file read once with ReadFile, for scale.
    std::vector<double> reads;
    std::vector<uint8_t> buffer;
    LARGE_INTEGER size{};
    // Opening, sizing and growing the buffer stay outside the clock, so only the ReadFile call is
    // measured. The buffer is kept after the loop, as the flushed writes take their 200 bytes from
    // it.
    for (int i = 0; i < 30; ++i) {
        HANDLE file = CreateFileW(fullPath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        GetFileSizeEx(file, &size);
        buffer.resize(static_cast<size_t>(size.QuadPart));
        DWORD read = 0;
        const double start = NowMicroseconds();
        ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr);
        reads.push_back(NowMicroseconds() - start);
        CloseHandle(file);
    }

    // What the first touch of a new page of memory costs: a state read or
    // grown into memory the process has not used before pays it for every
    // page of the book.
    constexpr size_t kPages = 256;
    std::vector<double> newPages;
    for (int i = 0; i < 15; ++i) {
        // Each round asks for fresh memory, since a page touched once would no longer show the
        // cost. Volatile keeps the compiler from dropping writes whose values are never read.
        auto* memory = static_cast<volatile uint8_t*>(
            VirtualAlloc(nullptr, kPages * 4096, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
        if (memory == nullptr) {
            break;
        }
        const double start = NowMicroseconds();
        // One byte per 4096 is enough to bring in a page; the last write lands at offset
        // 1,044,480. The time is then divided by 256 to give the cost of a single page.
        for (size_t page = 0; page < kPages; ++page) {
            memory[page * 4096] = 1;
        }
        newPages.push_back((NowMicroseconds() - start) / kPages);
        VirtualFree(const_cast<uint8_t*>(memory), 0, MEM_RELEASE);
    }

    // What one flushed write costs on this disk, the floor of every change.
    std::vector<double> flushes;
    HANDLE raw = CreateFileW(workPath.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                             CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    // The file pointer moves on with each write, so the file grows by 200 bytes a round, to 40,000
    // in the end, and every flush has new data to bring to the disk.
    for (int i = 0; i < 200; ++i) {
        DWORD written = 0;
        const double start = NowMicroseconds();
        WriteFile(raw, buffer.data(), 200, &written, nullptr);
        FlushFileBuffers(raw);
        flushes.push_back(NowMicroseconds() - start);
    }
    CloseHandle(raw);
    DeleteFileW(workPath.c_str());

    std::printf("Full current-format book: %d records, %lld bytes; search matched %d\n", walked,
                static_cast<long long>(size.QuadPart), matched);
    std::printf("Median time per operation (wide interface):\n");
    Report("OpenPhonebook, book already read by this process", Median(opens), "(target < 100 us)");
    Report("OpenPhonebook, first read of the book", Median(coldOpens), "(target < 100 us)");
    Report("enumerate all records (FindFirstOrNext2)", Median(walks), "(target < 5000 us)");
    Report("GetEntry by id", Median(byId), "(target < 100 us)");
    Report("GetEntry by name and fax number", Median(byKey), "(target < 100 us)");
    Report("AddEntry into a filling book", Median(adds), "(target < 100 us)");
    Report("ModifyEntry", Median(modifies), "(target < 100 us)");
    Report("RemoveEntry", Median(removes), "(target < 100 us)");
    Report("search with two pieces (whole walk)", Median(searches), "(target < 5000 us)");
    // This is the total of a single fill, not a median like most lines here.
    Report("fill an empty book with 2500 entries", fillTotal, "(target < 1000000 us)");
    Report("2500 adds in one batch (median of 7 books, in turns)", batchTotal);
    Report("  the first of them, the process's first batch", batches.front());
    Report("one write of that book's bytes + one flush (median of 7)", plainTotal);
    Report("the same bytes as 2 writes per change + one flush", piecesTotal);
    Report("the same bytes through a mapped view, no engine work", viewTotal);
    Report("ReadFile of the whole book file", Median(reads));
    Report("one 200-byte WriteFile + FlushFileBuffers", Median(flushes));
    Report("first touch of a new page of memory", Median(newPages));
    std::printf("enumerate / ReadFile ratio: %.1f\n", Median(walks) / Median(reads));
    std::printf("first open / ReadFile ratio: %.1f\n", Median(coldOpens) / Median(reads));
    std::printf("batch of 2500 adds: %zu bytes; / one write + flush ratio: %.1f (target < 3)\n",
                batchBytes.size(), batchTotal / plainTotal);
    std::printf("through a mapped view / one write + flush ratio: %.1f (the floor of a batch)\n",
                viewTotal / plainTotal);
    // A result above 1 means the batch was faster: with 500,000 for the single adds and 50,000 for
    // the batch it prints 10.0.
    std::printf("2500 single adds / batch of 2500 adds ratio: %.1f\n", fillTotal / batchTotal);
    std::printf("ModifyEntry / (WriteFile + FlushFileBuffers) ratio: %.2f\n",
                Median(modifies) / Median(flushes));
    DeleteFileW(fullPath.c_str());
    return 0;
}
