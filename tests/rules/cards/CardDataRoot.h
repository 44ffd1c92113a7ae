// A temporary data root for the card tests: type files, the file system pointed at the root, an
// English text table, and a type registry, loader and data-set manager of the test's own. A test
// fixture derives from it, overrides WriteTypeFiles when it needs other types, and writes its
// card and data-set files under root.
#pragma once

#include "engine/data/FileSystem.h"
#include "engine/data/TextTable.h"
#include "engine/system/Language.h"
#include "rules/cards/DataLoader.h"
#include "rules/cards/DataSet.h"
#include "rules/cards/TypeRegistry.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace VOR::test {

inline void WriteFile(const std::filesystem::path& path, const std::string& text)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

class CardDataRoot : public ::testing::Test {
protected:
    // The type files the registry loads at set-up.
    virtual void WriteTypeFiles()
    {
        WriteFile(root / "Specs/SuperTypes.txt", "Basic\nLegendary\n");
        WriteFile(root / "Specs/Card_Types.txt",
                  "Artifact\nCreature\nEnchantment\nInstant\nLand\nStarwarden\nSorcery\nTribal\nPlane\nPhenomenon\n");
        WriteFile(root / "Specs/Land_Types.txt", "Barrow\nForest\nIsland\n");
    }

    void SetUp() override
    {
        char pattern[] = "/tmp/brannoc_cards_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root = std::filesystem::canonical(pattern);
        WriteTypeFiles();
        qv_SetLanguage(QV_LANGUAGE_ENGLISH);
        qv_FileSystem_SetDataRoot(root.string());
        qv_FileSystem_Reset();
        qv_TextTable_Create(QV_LANGUAGE_ENGLISH);
        registry.LoadAll();
    }
    void TearDown() override
    {
        sets.Clear();
        qv_TextTable_Destroy();
        qv_FileSystem_Reset();
        qv_FileSystem_SetDataRoot("data");
        qv_SetLanguage(QV_LANGUAGE_ENGLISH);
        std::filesystem::remove_all(root);
    }

    std::filesystem::path root;
    CTypeRegistry registry;
    CDataLoader loader;
    CDataSetManager sets;
};

} // namespace VOR::test
