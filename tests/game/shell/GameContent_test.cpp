// The game's content load at start: our core content below the data root comes in through the
// loader's sequence (personas, data sets, card types, decks, resident texts) and goes again at
// unload; a root without the core content is refused and leaves nothing loaded.
#include "game/shell/GameContent.h"

#include "ai/AIPersonalityManager.h"
#include "rules/cards/DataLoader.h"
#include "rules/cards/DataSet.h"
#include "rules/cards/Deck.h"
#include "rules/cards/TypeRegistry.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

void ExpectNothingLoaded(const CGameContent& content)
{
    EXPECT_FALSE(content.IsLoaded());
    EXPECT_EQ(AIPersonalityManager::Get(), nullptr);
    EXPECT_EQ(VOR::CDeckTable::Instance().GetDeckCount(), 0u);
    EXPECT_EQ(VOR::CDataLoader::Instance(), nullptr);
    EXPECT_EQ(VOR::CTypeRegistry::Instance(), nullptr);
    EXPECT_EQ(VOR::CDataSetManager::Instance(), nullptr);
    EXPECT_EQ(content.Describe(), "No game content is loaded");
}

TEST(GameContent, LoadsTheCoreContentAndUnloadsIt)
{
    CGameContent content;
    std::string error;
    ASSERT_TRUE(content.Load(std::string(BRANNOC_SOURCE_DIR) + "/data", error)) << error;
    const CGameContent::Summary summary = content.GetSummary();
    EXPECT_EQ(summary.personas, 7u) << "our three duel set-up personas, the campaign's three and the default one";
    EXPECT_GT(summary.dataSets, 0u);
    EXPECT_GT(summary.cardTypes, 0u);
    EXPECT_EQ(summary.residentTextFiles, 5u) << "the decks', the key names', the personas', the lessons' and the campaign's texts";
    EXPECT_GE(summary.decks, 5u);
    ASSERT_NE(AIPersonalityManager::Get(), nullptr);
    EXPECT_NE(AIPersonalityManager::Get()->Find(L"vessa_brightforge"), nullptr);
    EXPECT_NE(VOR::CDeckTable::Instance().FindDeck(L"BRANNOC_EMBERGROVE"), nullptr);
    // Cards are not read at start; a duel's first request reads them.
    ASSERT_NE(VOR::CDataLoader::Instance(), nullptr);
    EXPECT_EQ(VOR::CDataLoader::Instance()->GetCardCount(), 0u);
    EXPECT_NE(content.Describe().find("7 personas"), std::string::npos) << content.Describe();

    // A second load starts from nothing rather than adding to what is there.
    ASSERT_TRUE(content.Load(std::string(BRANNOC_SOURCE_DIR) + "/data", error)) << error;
    EXPECT_EQ(content.GetSummary().decks, summary.decks);
    EXPECT_EQ(content.GetSummary().personas, summary.personas);

    content.Unload();
    ExpectNothingLoaded(content);
}

TEST(GameContent, RefusesARootWithoutTheCoreContent)
{
    const fs::path scratch = fs::temp_directory_path() / ("brannoc_content_" + std::to_string(::getpid()));
    fs::create_directories(scratch / "empty" / "Data_Core");
    fs::create_directories(scratch / "bare");
    struct Case {
        const char* name;
        fs::path root;
        const char* reason;
    } cases[] = {
        {"a root that does not exist", scratch / "missing", "no Data_Core folder"},
        {"a root without the core folder", scratch / "bare", "no Data_Core folder"},
        {"a core folder without decks", scratch / "empty", "no decks"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CGameContent content;
        std::string error;
        EXPECT_FALSE(content.Load(c.root.string(), error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        ExpectNothingLoaded(content);
    }
    fs::remove_all(scratch);
}

} // namespace
