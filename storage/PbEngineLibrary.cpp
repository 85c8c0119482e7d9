#include "storage/PbEngineLibrary.h"

#include <type_traits>

namespace {

constexpr const wchar_t* kEngineFileName = L"qvfpd02.dll";

// Fills a table from the module's exports, member by member in table order;
// null when any name is missing.
template <class Table>
std::unique_ptr<Table> Resolve(HMODULE module, const char* const (&names)[pb::kEntryPointCount]) {
    FARPROC procedures[pb::kEntryPointCount];
    for (int i = 0; i < pb::kEntryPointCount; ++i) {
        procedures[i] = GetProcAddress(module, names[i]);
        if (procedures[i] == nullptr) {
            return nullptr;
        }
    }
    auto table = std::make_unique<Table>();
    int next = 0;
    auto take = [&procedures, &next](auto& member) {
        member = reinterpret_cast<std::remove_reference_t<decltype(member)>>(
            reinterpret_cast<void*>(procedures[next++]));
    };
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

} // namespace

PbEngineLibrary::PbEngineLibrary() : PbEngineLibrary(GetModuleDirectory(nullptr)) {}

PbEngineLibrary::PbEngineLibrary(const CQuorvelString& folder) : m_path(folder + kEngineFileName) {}

PbEngineLibrary::~PbEngineLibrary() {
    m_wideTable.reset();
    m_narrowTable.reset();
    m_operatingSystem.UnloadModule();
}

bool PbEngineLibrary::CheckFile() {
    if (!m_fileFound) {
        m_fileFound = OperatingSystem::FileExists(m_path);
    }
    return m_fileFound;
}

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
    m_loaded = m_wideTable != nullptr || m_narrowTable != nullptr;
    if (!m_loaded) {
        m_operatingSystem.UnloadModule();
    }
    return m_loaded;
}
