// The menus' shipped assets under data/Menus: the pictures and fonts are made again with our
// tools by the committed commands (tools/menuart/make_menu_assets.sh) and must come out byte for
// byte as committed; the English text table parses with thirty distinct, non-empty keys; the
// network game's portrait mask and default persona picture are found by the names it asks for.
#include "engine/data/FileSystem.h"
#include "engine/data/TextTable.h"

#include "BrannocSourceDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path g_menus = fs::path(BRANNOC_SOURCE_DIR) / "data" / "Menus";

std::vector<char> Bytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(MenuAssets, TheToolsMakeTheCommittedFilesAgain)
{
    ASSERT_TRUE(fs::exists("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")) << "fonts-dejavu-core is missing";
    const fs::path out = fs::temp_directory_path() / ("menuassets" + std::to_string(getpid()));
    fs::remove_all(out);
    const std::string command = "bash " + (fs::path(BRANNOC_SOURCE_DIR) / "tools" / "menuart" / "make_menu_assets.sh").string() +
                                " " + BRANNOC_BINARY_DIR + " " + out.string();
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const char* const files[] = {"Images/button.tdx", "Images/button_lit.tdx", "Images/plate.tdx", "Images/plate_lit.tdx", "Images/panel.tdx", "Images/dim.tdx", "Images/background.tdx", "Images/logo.tdx",
                                 "Images/cursor.tdx", "Images/mask.tdx", "Images/frame.tdx", "Images/frame_shine.tdx", "Images/sheet.tdx",
                                 "Images/bar.tdx", "Images/card_face.tdx", "Images/title.tdx", "personas/mask.tdx", "personas/persona001.tdx",
                                 "Fonts/UI_Body_18.img", "Fonts/UI_Title_32.img"};
    for (const char* file : files) {
        SCOPED_TRACE(file);
        const std::vector<char> made = Bytes(out / file), committed = Bytes(g_menus / file);
        EXPECT_FALSE(made.empty());
        EXPECT_TRUE(made == committed) << "made " << made.size() << " bytes, committed " << committed.size();
    }
    // Nothing else is shipped beside them that the commands do not make.
    size_t shipped = 0;
    for (const char* folder : {"Images", "Fonts", "personas"})
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator(g_menus / folder)) ++shipped;
    EXPECT_EQ(shipped, std::size(files));
    fs::remove_all(out);
}

// The network game asks for "personas\mask" and "personas\persona001" under the textures; the
// front end mounts the menus' folder there.
TEST(MenuAssets, ThePortraitMaskAndTheDefaultPersonaAreFoundByTheNetworksNames)
{
    qv_FileSystem_Reset();
    ASSERT_EQ(qv_FileSystem_MountFolder(g_menus.string(), "#TEXTURE", 0), 0);
    const qvExtensionList extensions{"IMG", "TDX"};
    for (const char* name : {"personas\\mask", "personas\\persona001"}) {
        SCOPED_TRACE(name);
        std::string resolved;
        EXPECT_TRUE(qv_FileSystem_ResolvePath(name, "#TEXTURE", extensions, resolved));
        EXPECT_TRUE(fs::exists(resolved)) << resolved;
    }
    qv_FileSystem_UnmountFolder(g_menus.string());
    qv_FileSystem_Reset();
}

TEST(MenuAssets, TheTextTableHasThirtyDistinctKeys)
{
    const std::vector<char> xml = Bytes(g_menus / "Text" / "MENU_TEXT.xml");
    ASSERT_FALSE(xml.empty());
    std::vector<qvTextEntry> entries;
    std::string error;
    ASSERT_TRUE(qv_TextTable_ParseXml(xml.data(), xml.size(), "MENU_TEXT.xml", entries, &error)) << error;
    std::set<std::wstring> keys;
    for (const qvTextEntry& entry : entries) {
        EXPECT_FALSE(entry.text.empty());
        keys.insert(entry.key);
    }
    EXPECT_EQ(entries.size(), 30u);
    EXPECT_EQ(keys.size(), entries.size()) << "a key appears twice";
}

} // namespace
