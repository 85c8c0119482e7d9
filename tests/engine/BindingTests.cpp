// The program's binding to the engine library: where it looks, when it keeps
// a table, and that it lets the library go when it is destroyed.

#include "engine/EngineTestSupport.h"
#include "storage/PbEngineLibrary.h"

#include <gtest/gtest.h>

namespace {

TEST(EngineBinding, AMissingLibraryIsLookedForAgainUntilItIsThere) {
    TempFolder folder;
    PbEngineLibrary library(folder.Path() + L"\\");
    EXPECT_FALSE(library.Load());
    EXPECT_FALSE(library.IsFileFound());
    EXPECT_EQ(library.WideTable(), nullptr);
    EXPECT_EQ(library.NarrowTable(), nullptr);

    ASSERT_TRUE(CopyFileW((ProgramFolder() + L"qvfpd02.dll").c_str(),
                          folder.File(L"qvfpd02.dll").c_str(), FALSE));
    EXPECT_TRUE(library.Load());
    EXPECT_TRUE(library.IsFileFound());
    EXPECT_NE(library.WideTable(), nullptr);
    EXPECT_NE(library.NarrowTable(), nullptr);
}

TEST(EngineBinding, ASetWithAMissingExportIsDropped) {
    PbEngineLibrary library(ProgramFolder() + L"partial_engine\\");
    ASSERT_TRUE(library.Load());
    EXPECT_EQ(library.WideTable(), nullptr);
    ASSERT_NE(library.NarrowTable(), nullptr);
    // The batch pair is optional: a library without it keeps its tables.
    EXPECT_EQ(library.WideBatch(), nullptr);
    EXPECT_EQ(library.NarrowBatch(), nullptr);
    // The kept table leads into the library that was loaded from that folder.
    int32_t error = 0;
    library.NarrowTable()->RemoveFromGroup(nullptr, 1, 2, &error);
    EXPECT_EQ(error, 77);
}

TEST(EngineBinding, BothSetsAreKeptAndTheLibraryIsLoadedOnceUntilDestroyed) {
    const std::wstring path = ProgramFolder() + L"qvfpd02.dll";
    {
        PbEngineLibrary library;
        EXPECT_EQ(std::wstring(library.Path().c_str()), path);
        ASSERT_TRUE(library.Load());
        const pb::wide::PbFunctionTable* wide = library.WideTable();
        ASSERT_NE(wide, nullptr);
        ASSERT_NE(library.NarrowTable(), nullptr);
        ASSERT_NE(library.WideBatch(), nullptr);
        ASSERT_NE(library.NarrowBatch(), nullptr);
        EXPECT_EQ(
            reinterpret_cast<void*>(library.NarrowBatch()->EndBatch),
            reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(path.c_str()), "PbEndBatch")));
        const HMODULE module = GetModuleHandleW(path.c_str());
        EXPECT_NE(module, nullptr);
        EXPECT_TRUE(library.Load());
        EXPECT_EQ(library.WideTable(), wide);
        EXPECT_EQ(GetModuleHandleW(path.c_str()), module);
        EXPECT_EQ(reinterpret_cast<void*>(wide->OpenPhonebook),
                  reinterpret_cast<void*>(GetProcAddress(module, "WPbOpenPhonebook")));
    }
    EXPECT_EQ(GetModuleHandleW(path.c_str()), nullptr);
}

} // namespace
