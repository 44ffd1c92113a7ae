// The shipped core data (data/Data_Core) mounted for a test: type tables, data sets and decks
// read, an English text table, and a type registry, loader and data-set manager of the test's own.
#pragma once

#include "engine/data/FileSystem.h"
#include "engine/data/TextTable.h"
#include "engine/system/Language.h"
#include "rules/cards/DataLoader.h"
#include "rules/cards/DataSet.h"
#include "rules/cards/Deck.h"
#include "rules/cards/TypeRegistry.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace cards_test {

inline const std::filesystem::path CORE = std::filesystem::path(BRANNOC_SOURCE_DIR) / "data" / "Data_Core";

class CoreDataFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        qv_SetLanguage(QV_LANGUAGE_ENGLISH);
        qv_FileSystem_SetDataRoot(CORE.string());
        qv_FileSystem_Reset();
        table = qv_TextTable_Create(QV_LANGUAGE_ENGLISH);
        registry.LoadAll();
        sets.LoadDataSets();
        VOR::CDeckTable::Instance().Clear();
        VOR::CDeckTable::Instance().ReadAll();
    }
    void TearDown() override
    {
        VOR::CDeckTable::Instance().Clear();
        loader.ClearLandPools();
        sets.Clear();
        qv_TextTable_Destroy();
        qv_FileSystem_Reset();
        qv_FileSystem_SetDataRoot("data");
    }

    qvTextTable* table = nullptr;
    VOR::CTypeRegistry registry;
    VOR::CDataLoader loader;
    VOR::CDataSetManager sets;
};

} // namespace cards_test
