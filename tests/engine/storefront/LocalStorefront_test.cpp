// The local store's own file handling: a damaged database is reported, refused and left byte
// for byte as it was; the application id of a first run, of the host file and of the variable.
#include "StorefrontDouble.h"

#include "engine/storefront/LocalStorefront.h"
#include "engine/storefront/SteamAchievements.h"
#include "engine/system/Console.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

using namespace storetest;

namespace {

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Everything the console prints while it lives.
class ConsoleLines {
public:
    ConsoleLines() { qv_Console_SetRedirect(&ConsoleLines::Take, this); }
    ~ConsoleLines() { qv_Console_SetRedirect(nullptr, nullptr); }
    std::string text;

private:
    static void Take(const char* line, void* user) { static_cast<ConsoleLines*>(user)->text += line; }
};

// A store with a statistic, an achievement and a board entry in it, closed (the journal folded
// into the file) so that the file alone holds it.
void FillStore(LocalStoreFolder& folder)
{
    ASSERT_TRUE(folder.started);
    ASSERT_TRUE(folder.store->RequestCurrentStats());
    ASSERT_TRUE(folder.store->SetStat("WINS", 7));
    ASSERT_TRUE(folder.store->SetAchievement("FIRST_DUEL"));
    ASSERT_TRUE(folder.store->StoreStats());
    for (int i = 0; i < 40; ++i) ASSERT_TRUE(folder.store->AddUser(5000 + i, std::string(1000, 'p')));
    qv_Steam_Shutdown();
}

TEST(LocalStoreDamage, ADamagedStoreIsReportedRefusedAndKept)
{
    struct Case {
        const char* name;
        std::string (*damage)(std::string bytes); // the file as the player finds it
        const char* message;                      // part of the console's report
    };
    const Case cases[] = {
        {"pages overwritten behind a good header",
         [](std::string bytes) {
             for (size_t i = 4096; i < bytes.size(); ++i) bytes[i] = static_cast<char>(0xA5 ^ (i * 7));
             return bytes;
         },
         "damaged"},
        {"a page of the user table zeroed",
         [](std::string bytes) {
             for (size_t i = bytes.size() - 2 * 4096; i < bytes.size() - 4096; ++i) bytes[i] = 0;
             return bytes;
         },
         "storefront.db"},
        {"no database at all", [](std::string) { return std::string(8192, 'x'); }, "not a database"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LocalStoreFolder folder;
        FillStore(folder);
        const std::string file = folder.path + "/storefront.db";
        const std::string damaged = c.damage(ReadAll(file));
        WriteAll(file, damaged);

        ConsoleLines console;
        folder.Restart();
        EXPECT_FALSE(folder.started) << "a store that cannot be read does not start";
        EXPECT_NE(console.text.find(file), std::string::npos) << console.text;
        EXPECT_NE(console.text.find(c.message), std::string::npos) << console.text;
        // Callers are answered with failures, not with zeros.
        EXPECT_FALSE(folder.store->LoggedOn());
        EXPECT_FALSE(folder.store->RequestCurrentStats());
        int32_t wins = -1;
        EXPECT_FALSE(folder.store->GetStat("WINS", wins));
        EXPECT_FALSE(folder.store->SetStat("WINS", 1));
        EXPECT_FALSE(folder.store->StoreStats());
        auto achievements = QV::CSteamAchievements::Create();
        achievements->AddStat("WINS", 1);
        EXPECT_NE(achievements->Initialise(), 0);
        achievements.reset();
        qv_Steam_Shutdown();
        // Left as the player had it, for recovery: not a byte changed, nothing beside it.
        EXPECT_EQ(ReadAll(file), damaged);
        EXPECT_FALSE(std::filesystem::exists(file + "-wal"));
    }
}

TEST(LocalStoreDamage, AGoodStoreStartsAgainWithItsStatistics)
{
    LocalStoreFolder folder;
    FillStore(folder);
    folder.Restart();
    ASSERT_TRUE(folder.started);
    ASSERT_TRUE(folder.store->RequestCurrentStats());
    int32_t wins = 0;
    ASSERT_TRUE(folder.store->GetStat("WINS", wins));
    EXPECT_EQ(wins, 7);
    bool achieved = false;
    ASSERT_TRUE(folder.store->GetAchievement("FIRST_DUEL", achieved));
    EXPECT_TRUE(achieved);
}

TEST(LocalStoreIdentity, TheApplicationIdIsOursAndSettable)
{
    struct Case {
        const char* name;
        const char* fileLine; // the host file's app_id line, null for a first run
        const char* variable; // BRANNOC_STOREFRONT_APP_ID, null when unset
        uint32_t expected;
    };
    const Case cases[] = {
        {"a first run", nullptr, nullptr, QV::STOREFRONT_LOCAL_APP_ID},
        {"the host file's id", "app_id=4321", nullptr, 4321},
        {"the variable over the host file", "app_id=4321", "77", 77},
        {"the variable on a first run", nullptr, "78", 78},
        {"no id in the host file", "", nullptr, QV::STOREFRONT_LOCAL_APP_ID},
        {"a bad id in the host file", "app_id=twelve", nullptr, QV::STOREFRONT_LOCAL_APP_ID},
        {"an id wider than a game id keeps", "app_id=16777216", nullptr, QV::STOREFRONT_LOCAL_APP_ID},
        {"a bad variable", "app_id=4321", "0", 4321},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LocalStoreFolder folder;
        qv_Steam_Shutdown();
        const std::string conf = folder.path + "/storefront.conf";
        if (c.fileLine) WriteAll(conf, std::string("user_id=72340177133109249\npersona=Tester\n") + c.fileLine + "\n");
        else std::filesystem::remove(conf);
        if (c.variable) setenv("BRANNOC_STOREFRONT_APP_ID", c.variable, 1);
        folder.Restart();
        unsetenv("BRANNOC_STOREFRONT_APP_ID");
        ASSERT_TRUE(folder.started);
        EXPECT_EQ(folder.store->AppId(), c.expected);
        if (!c.fileLine) {
            EXPECT_NE(ReadAll(conf).find("app_id=" + std::to_string(QV::STOREFRONT_LOCAL_APP_ID) + "\n"), std::string::npos)
                << "a first run writes our own id";
        }
    }
}

} // namespace
