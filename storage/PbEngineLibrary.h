#pragma once

#include "platform/util/CQuorvelString.h"
#include "platform/util/OperatingSystem.h"
#include "storage/engine/PbEngine.h"

#include <memory>

// The phonebook engine library, loaded from the program's folder at the first
// operation that needs it and kept until this object is destroyed. Each set of
// entry points is kept only when all eleven are exported; the batch pair of a
// set is optional and kept when both of its names are exported.
class PbEngineLibrary {
public:
    PbEngineLibrary();
    // Loads the library from another folder (given with its final backslash).
    explicit PbEngineLibrary(const CQuorvelString& folder);
    ~PbEngineLibrary();
    PbEngineLibrary(const PbEngineLibrary&) = delete;
    PbEngineLibrary& operator=(const PbEngineLibrary&) = delete;

    // Whether the library file is there. Once it was, it is not looked for again.
    bool CheckFile();
    // Loads the library and resolves both tables unless that succeeded before.
    // True when at least one table is complete.
    bool Load();

    bool IsLoaded() const { return m_loaded; }
    bool IsFileFound() const { return m_fileFound; }
    const CQuorvelString& Path() const { return m_path; }
    // Null unless the set is complete.
    const pb::wide::PbFunctionTable* WideTable() const { return m_wideTable.get(); }
    const pb::narrow::PbFunctionTable* NarrowTable() const { return m_narrowTable.get(); }
    // Null unless the set is complete and the library exports the pair.
    const pb::wide::PbBatchTable* WideBatch() const { return m_wideBatch.get(); }
    const pb::narrow::PbBatchTable* NarrowBatch() const { return m_narrowBatch.get(); }

private:
    CQuorvelString m_path;
    bool m_fileFound = false;
    bool m_loaded = false;
    OperatingSystem m_operatingSystem;
    std::unique_ptr<pb::wide::PbFunctionTable> m_wideTable;
    std::unique_ptr<pb::narrow::PbFunctionTable> m_narrowTable;
    std::unique_ptr<pb::wide::PbBatchTable> m_wideBatch;
    std::unique_ptr<pb::narrow::PbBatchTable> m_narrowBatch;
};
