// Switching the language while the program runs: the listed text files are read in the new
// language, the lobby's kept texts follow, the console command takes a language code, and a type
// of no language changes nothing.
#include "game/shell/LanguageSwitch.h"

#include "engine/data/FileSystem.h"
#include "engine/data/TextTable.h"
#include "engine/system/Console.h"
#include "engine/system/Language.h"
#include "game/network/NetLobbyScript.h"
#include "game/network/NetSlotScript.h"
#include "game/online/AdvertCache.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

void Write(const fs::path& path, const std::string& hello, const std::string& title)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<TextTable>\n"
                                          << "  <Text key=\"HELLO\">" << hello << "</Text>\n"
                                          << "  <Text key=\"RANKED_MATCH_TITLE\">" << title << "</Text>\n"
                                          << "</TextTable>\n";
}

class LanguageSwitch : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/brannoc-language-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        ASSERT_EQ(qv_FileSystem_MountFolder(root.string(), "#DATA", -100), 0);
        Write(root / "TEXT/en/UI.XML", "Hello", "Ranked");
        Write(root / "TEXT/fr/UI.XML", "Bonjour", "Classée");
        before = qv_CurrentLanguageType();
        qv_SetLanguage(QV_LANGUAGE_ENGLISH);
        qv_TextTable_Destroy();
        table = qv_TextTable_Create(QV_LANGUAGE_ENGLISH);
        ASSERT_EQ(qv_XML_LoadTable(table, "TEXT\\$LANGUAGE$\\UI"), 0);
        NET::NetReloadScriptTexts();
    }
    void TearDown() override
    {
        qv_TextTable_Destroy();
        NET::NetLobbyScriptHooksTable() = {};
        qv_SetLanguage(before);
        qv_FileSystem_UnmountFolder(root.string());
        fs::remove_all(root);
    }
    fs::path root;
    qvTextTable* table = nullptr;
    int before = 0;
};

TEST_F(LanguageSwitch, TheTextsAndTheLobbysKeptTextsFollowTheNewLanguage)
{
    ASSERT_EQ(NET::NetLobbyScriptHooksTable().rankedMatchTitle, L"Ranked");
    ASSERT_TRUE(SwitchLanguage(QV_LANGUAGE_FRENCH));
    EXPECT_EQ(qv_CurrentLanguageType(), QV_LANGUAGE_FRENCH);
    EXPECT_STREQ(qv_CurrentLanguageCode(), "fr");
    EXPECT_EQ(qv_TextTable_GetLanguage(table), QV_LANGUAGE_FRENCH);
    EXPECT_EQ(qv_TextTable_Find(L"HELLO"), L"Bonjour");
    EXPECT_EQ(NET::NetLobbyScriptHooksTable().rankedMatchTitle, L"Classée");
    // Without mounted adverts there are no advert texts to load again.
    EXPECT_FALSE(VOR::Metrics::ReloadAdvertTextsForLanguage());

    // No such language: nothing changes; the language in use again: nothing to do.
    for (int type : {0, 13, -1}) {
        EXPECT_FALSE(SwitchLanguage(type)) << type;
        EXPECT_EQ(qv_CurrentLanguageType(), QV_LANGUAGE_FRENCH);
        EXPECT_EQ(qv_TextTable_Find(L"HELLO"), L"Bonjour");
    }
    EXPECT_TRUE(SwitchLanguage(QV_LANGUAGE_FRENCH));
    ASSERT_TRUE(SwitchLanguage(QV_LANGUAGE_ENGLISH));
    EXPECT_EQ(qv_TextTable_Find(L"HELLO"), L"Hello");
}

TEST_F(LanguageSwitch, TheConsoleCommandTakesALanguageCode)
{
    qv_Console_Startup();
    RegisterLanguageCommand();
    EXPECT_EQ(qv_Console_Execute("Language fr"), 0);
    EXPECT_EQ(qv_TextTable_Find(L"HELLO"), L"Bonjour");
    qv_Console_Execute("Language xx"); // refused, with a line on the console
    EXPECT_EQ(qv_CurrentLanguageType(), QV_LANGUAGE_FRENCH);
    EXPECT_EQ(qv_Console_Execute("Language EN"), 0);
    EXPECT_EQ(qv_TextTable_Find(L"HELLO"), L"Hello");
    qv_Console_Shutdown();
}

} // namespace
