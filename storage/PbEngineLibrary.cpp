/*
 * Loads the phonebook engine and turns its exported names into typed function tables, one set for
 * wide text and one for narrow. Load finds the file, loads the module and resolves each set on its
 * own; the batch functions are looked up only for a set whose main table is complete. One complete
 * main table is enough to count as loaded, otherwise the module is released again. The tables hold
 * addresses inside the module, so they must not be used after it is unloaded.
 */
#include "storage/PbEngineLibrary.h"

#include <cstddef>

namespace {

constexpr const wchar_t* kEngineFileName = L"qvfpd02.dll";

// The module's exports of the given names, in order; false when any is missing.
template <size_t Count>
bool FindExports(HMODULE module, const char* const (&names)[Count], FARPROC (&procedures)[Count]) {
    for (size_t i = 0; i < Count; ++i) {
        // On a false return the elements after the missing name were not filled, so the array is
        // not to be read.
        procedures[i] = GetProcAddress(module, names[i]);
        if (procedures[i] == nullptr) {
            return false;
        }
    }
    return true;
}

// Hands out the procedures one by one into the members of a table.
template <size_t Count> class Taker {
public:
    explicit Taker(const FARPROC (&procedures)[Count]) : m_procedures(procedures) {}
    template <class Member> void operator()(Member& member) {
        // The cast checks nothing: the position in the name list alone decides which function a
        // member gets.
        member = reinterpret_cast<Member>(reinterpret_cast<void*>(m_procedures[m_next++]));
    }

private:
    // Only a reference is kept, so the array must outlive the Taker.
    const FARPROC (&m_procedures)[Count];
    size_t m_next = 0;
};

// Fills a table from the module's exports, member by member in table order;
// null when any name is missing.
template <class Table>
std::unique_ptr<Table> Resolve(HMODULE module, const char* const (&names)[pb::kEntryPointCount]) {
    FARPROC procedures[pb::kEntryPointCount];
    if (!FindExports(module, names, procedures)) {
        return nullptr;
    }
    auto table = std::make_unique<Table>();
    Taker take(procedures);
    // These calls must stay in the order of the export names: the first name goes to
    // CreatePhonebook, the eleventh to RemoveFromGroup. A swapped pair would still compile and
    // call the wrong function.
    take(table->CreatePhonebook);
    take(table->OpenPhonebook);
    take(table->FreePBE);
    take(table->FindFirstOrNext);
    take(table->FindFirstOrNext2);
    take(table->AddEntry);
    take(table->GetEntry);
    take(table->AddToGroup);
    take(table->ModifyEntry);
    take(table->RemoveEntry);
    take(table->RemoveFromGroup);
    return table;
}

// A null result does no harm to the main table; PhonebookDB::BeginBatch then reports that no batch
// was started.
template <class Table>
std::unique_ptr<Table> ResolveBatch(HMODULE module,
                                    const char* const (&names)[pb::kBatchEntryPointCount]) {
    FARPROC procedures[pb::kBatchEntryPointCount];
    if (!FindExports(module, names, procedures)) {
        return nullptr;
    }
    auto table = std::make_unique<Table>();
    Taker take(procedures);
    take(table->BeginBatch);
    take(table->EndBatch);
    take(table->AddManyToGroup);
    return table;
}

} // namespace

PbEngineLibrary::PbEngineLibrary() : PbEngineLibrary(GetModuleDirectory(nullptr)) {}

PbEngineLibrary::PbEngineLibrary(const CQuorvelString& folder) : m_path(folder + kEngineFileName) {}

PbEngineLibrary::~PbEngineLibrary() {
    // The tables go before the module whose addresses they hold.
    m_wideTable.reset();
    m_narrowTable.reset();
    m_wideBatch.reset();
    m_narrowBatch.reset();
    m_operatingSystem.UnloadModule();
}

bool PbEngineLibrary::CheckFile() {
    if (!m_fileFound) {
        m_fileFound = OperatingSystem::FileExists(m_path);
    }
    return m_fileFound;
}

// A failure is not remembered, so the next call goes through all the steps again.
bool PbEngineLibrary::Load() {
    if (m_loaded) {
        return true;
    }
    if (!CheckFile()) {
        return false;
    }
    HMODULE module = m_operatingSystem.LoadModule(m_path, false);
    if (module == nullptr) {
        return false;
    }
    m_wideTable = Resolve<pb::wide::PbFunctionTable>(module, pb::wide::kExportNames);
    m_narrowTable = Resolve<pb::narrow::PbFunctionTable>(module, pb::narrow::kExportNames);
    if (m_wideTable != nullptr) {
        m_wideBatch = ResolveBatch<pb::wide::PbBatchTable>(module, pb::wide::kBatchExportNames);
    }
    if (m_narrowTable != nullptr) {
        m_narrowBatch =
            ResolveBatch<pb::narrow::PbBatchTable>(module, pb::narrow::kBatchExportNames);
    }
    m_loaded = m_wideTable != nullptr || m_narrowTable != nullptr;
    if (!m_loaded) {
        // No table points into the module here: without a main table no batch table was resolved
        // either.
        m_operatingSystem.UnloadModule();
    }
    return m_loaded;
}
