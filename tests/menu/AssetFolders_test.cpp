// Menu asset folders chosen by screen height and density from the mount table's folder lists.
#include "engine/data/FileSystem.h"
#include "engine/system/Log.h"
#include "menu/draw/AssetFolders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using QV::qv_Lube_SelectAssetFolders;

constexpr const char* kSource = "#LUBE_ASSET_SOURCE";
constexpr const char* kVariable = "CURRENT_LUBE_ASSET_FOLDERS";

// A list that is not in the tree gives one marker string, which a test can tell from a list that
// exists but is empty.
std::vector<std::string> Folders(int tree, const char* list)
{
    qvTreeEntryInfo info;
    std::vector<std::string> out;
    if (!qv_FileTree_Find(tree, list, &info)) return {"<missing>"};
    for (const qvFolderEntry& entry : info.folders) out.push_back(entry.path);
    return out;
}

class AssetFolders : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The mount table outlives a single test, so it is emptied before the fixture's folders go
        // in and again in TearDown.
        qv_FileSystem_Reset();
        // Listed out of order, with a folder whose "H" is upper case (never a resolution
        // folder) and two folders of one height.
        Add("#LUBE:ASSETS\\h1080", "resolution", 3);
        Add("#LUBE:ASSETS\\h720", "resolution", 2);
        Add("#LUBE:ASSETS\\H900", "resolution", 9);
        Add("#LUBE:ASSETS\\ppi_low", "PPI", 5);
        // Kinds are written here in mixed case, as Resolution and PPI are, and are still expected
        // to match.
        Add("#LUBE:ASSETS\\h1440", "Resolution", 4);
        Add("#LUBE:ASSETS\\default", "default", 7);
        Add("#LUBE:ASSETS\\ppi_high", "ppi", 6);
        Add("#LUBE:EXTRA\\h720", "resolution", 8);
    }
    void TearDown() override { qv_FileSystem_Reset(); }
    static void Add(const char* path, const char* kind, int order)
    {
        ASSERT_TRUE(qv_FileTree_AddEntry(path, 1, kSource, kind, order));
    }
};

TEST_F(AssetFolders, ChosenByHeightAndDensity)
{
    struct Case {
        float height;
        int density;
        std::vector<std::string> folders;
    };
    // The chosen height is the greatest one not above the screen's, so 1050 takes h720 although
    // h1080 is nearer, and 1080.9 takes h1080. A screen lower than every folder, such as 600, gets
    // the lowest one. Density 279 is still low and 280, the limit passed in, is high. At 900 the
    // H900 folder is passed over.
    const Case cases[] = {
        {1050.0f, 72, {"#LUBE:ASSETS\\ppi_low", "#LUBE:ASSETS\\h720", "#LUBE:EXTRA\\h720", "#LUBE:ASSETS\\default"}},
        {1080.9f, 72, {"#LUBE:ASSETS\\ppi_low", "#LUBE:ASSETS\\h1080", "#LUBE:ASSETS\\default"}},
        {600.0f, 279, {"#LUBE:ASSETS\\ppi_low", "#LUBE:ASSETS\\h720", "#LUBE:EXTRA\\h720", "#LUBE:ASSETS\\default"}},
        {2160.0f, 280, {"#LUBE:ASSETS\\ppi_high", "#LUBE:ASSETS\\h1440", "#LUBE:ASSETS\\default"}},
        {900.0f, 400, {"#LUBE:ASSETS\\ppi_high", "#LUBE:ASSETS\\h720", "#LUBE:EXTRA\\h720", "#LUBE:ASSETS\\default"}},
    };
    for (const Case& c : cases) {
        // Twice: the variable is emptied first, so a second run gives the same list.
        for (int run = 0; run < 2; ++run) {
            ASSERT_TRUE(qv_Lube_SelectAssetFolders(kVariable, kSource, c.height, c.density, 280));
            EXPECT_EQ(Folders(1, kVariable), c.folders) << c.height << " " << c.density;
            // The selection writes the variable to tree 0 as well as tree 1, and both must agree.
            EXPECT_EQ(Folders(0, kVariable), c.folders) << c.height << " " << c.density;
        }
    }
}

TEST_F(AssetFolders, WithoutResolutionFoldersOnlyDensityAndDefaults)
{
    qv_FileSystem_ClearFolderList(kSource);
    Add("#LUBE:ASSETS\\default", "default", 1);
    Add("#LUBE:ASSETS\\ppi_low", "ppi", 2);
    ASSERT_TRUE(qv_Lube_SelectAssetFolders(kVariable, kSource, 720.0f, 72, 280));
    // The density folder comes before the default one although its order number is higher: the
    // kind decides first.
    EXPECT_EQ(Folders(1, kVariable), (std::vector<std::string>{"#LUBE:ASSETS\\ppi_low", "#LUBE:ASSETS\\default"}));
}

TEST_F(AssetFolders, UnknownSourceLeavesTheVariableWithOneLogLine)
{
    // A good selection comes first, so that the variable holds folders and the comparison after
    // the failed call means something.
    ASSERT_TRUE(qv_Lube_SelectAssetFolders(kVariable, kSource, 1080.0f, 72, 280));
    const std::vector<std::string> before = Folders(1, kVariable);
    const std::filesystem::path log =
        std::filesystem::temp_directory_path() / ("brannoc-assetlog-" + std::to_string(::getpid()) + ".txt");
    ASSERT_TRUE(qv_ScriptLog_SetPath(log.string().c_str()));
    EXPECT_FALSE(qv_Lube_SelectAssetFolders(kVariable, "#NO_SUCH_SOURCE", 1080.0f, 72, 280));
    // Closing the log makes sure that its text is in the file before it is read back.
    qv_ScriptLog_Close();
    EXPECT_EQ(Folders(1, kVariable), before);
    std::ifstream in(log);
    std::string line;
    int lines = 0;
    while (std::getline(in, line)) {
        ++lines;
        EXPECT_NE(line.find("#NO_SUCH_SOURCE"), std::string::npos) << line;
    }
    EXPECT_EQ(lines, 1);
    qv_ScriptLog_SetPath(nullptr);
    std::filesystem::remove(log);
}

} // namespace
