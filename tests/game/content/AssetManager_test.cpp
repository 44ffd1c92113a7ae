/*
 * Writes small XML files into a temporary folder, mounts it as a data root and checks what
 * PlayerAssetStore makes of them. The files must be written and mounted before Reload, which fills
 * one list per asset type; lookups, pictures and script calls then work from those lists. In the
 * first three tests the fixture's hooks stand in for image loading, release and pack checks, so
 * the tests can count calls without a graphics device. The last test builds a second store without
 * those hooks and follows real image references on a fake device.
 */
#include "game/content/AssetManager.h"

#include "engine/data/FileSystem.h"
#include "engine/render/FakeGfxDevice.h"
#include "engine/render/Image.h"
#include "engine/render/RenderLock.h"
#include "engine/render/StateCache.h"
#include "engine/script/LuaStack.h"
#include "engine/script/LuaTestUtil.h"
#include "engine/script/LuaWideString.h"
#include "engine/system/Console.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

namespace fs = std::filesystem;

namespace {

// A data root of its own mounted as "#DATA", and a store whose pictures are recorded.
class PlayerAssets : public testing::Test {
protected:
    void SetUp() override
    {
        qv_FileSystem_Reset();
        // mkdtemp overwrites the X characters in place, so the pattern has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/brannoc-assets-XXXXXX";
        root = ::mkdtemp(pattern);
        qv_Console_SetRedirect([](const char*, void*) {}, nullptr);
        // Gives out a new non-null number for each load instead of a picture. The pointers lead to
        // no image, so code under these hooks may store and compare them but must not dereference
        // them.
        store.loadImage = [this](const char* path) {
            loads.push_back(path);
            return reinterpret_cast<qvImage*>(++nextImage);
        };
        // Counts and nothing more: the pointers from loadImage are made-up numbers, and the
        // engine's own release could not work on them.
        store.releaseImage = [this](qvImage*) { ++releases; };
        store.packInstalled = [](int32_t id) { return id == 4; };
    }
    void TearDown() override
    {
        qv_Console_SetRedirect(nullptr, nullptr);
        qv_FileSystem_Reset();
        // With an error_code, remove_all reports trouble through it instead of throwing out of
        // TearDown.
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    // The temporary ofstream closes at the end of its statement, so the text is fully on disk when
    // File returns and Mount or Reload can follow at once.
    void File(const std::string& folder, const std::string& name, const std::string& text)
    {
        fs::create_directories(root + "/" + folder);
        std::ofstream(root + "/" + folder + "/" + name) << text;
    }
    void Mount() { ASSERT_EQ(qv_FileSystem_MountFolder(root, "#DATA", 0), 0); }

    std::string root;
    PlayerAssetStore store;
    std::vector<std::string> loads;
    uintptr_t nextImage = 0x1000;
    int releases = 0;
};

// Indexed by asset type minus one, because types run from 1 to 9: type 1 reads kFolders[0] and
// type 6, the titles, reads kFolders[5]. Changing the order here changes which type a test file
// belongs to.
const char* const kFolders[9] = {
    "Configs/PlayerAssets/Personas",
    "Configs/PlayerAssets/Personas/Backplates",
    "Configs/PlayerAssets/Personas/Small",
    "Configs/PlayerAssets/Personas/Large",
    "Configs/PlayerAssets/Personas/Large/Masks",
    "Configs/PlayerAssets/Titles",
    "Configs/PlayerAssets/Titles/Small",
    "Configs/PlayerAssets/Achievements",
    "Configs/PlayerAssets/Achievements/Small",
};

} // namespace

// All nine folders load; a later file's id replaces an earlier one; names compare without case;
// the pack uid resets with every root and the picture folder carries from file to file.
TEST_F(PlayerAssets, NineFoldersLoad)
{
    // Every type gets one asset with an id of its own, type times ten, so an asset that landed in
    // the wrong list would be noticed. Titles, type 6, get id 60 this way.
    for (int32_t type = 1; type <= 9; ++type)
        File(kFolders[type - 1], "one.xml",
             "<ASSETS><ASSET ID=\"" + std::to_string(type * 10) + "\" UID=\"t" + std::to_string(type) + ".png\"/></ASSETS>");
    // Lower-case tags and attributes are mixed with upper-case ones here, and id 3 sits one level
    // deeper inside a group. Both titles come after the pack line and so belong to pack 4 until
    // b.xml replaces id 3.
    File(kFolders[5], "a.xml",
         "<titles><IMAGE DIRECTORY=\"ART\\TITLES\\\"/><CONTENT_PACK_UID UID=\"4\"/>"
         "<title id=\"7\" uid=\"seven.png\" name=\"N7\" desc=\"D7\" locked=\"TRUE\"/>"
         "<group><TITLE ID=\"3\" UID=\"old.png\"/></group></titles>");
    File(kFolders[5], "b.xml", "<TITLES><TITLE ID=\"3\" UID=\"new.png\"/><TITLE ID=\"12\" UID=\"twelve.png\"/></TITLES>");
    // The root tag is not an accepted one, so id 99 must stay out; the count of four titles below
    // would be five otherwise.
    File(kFolders[5], "c.xml", "<WRONG><TITLE ID=\"99\" UID=\"no.png\"/></WRONG>");
    Mount();
    store.Reload();
    for (int32_t type = 1; type <= 9; ++type) {
        bool found = false;
        for (const auto& a : *store.List(type)) found |= a->id == type * 10;
        EXPECT_TRUE(found) << type;
    }
    const auto& titles = *store.List(6);
    ASSERT_EQ(titles.size(), 4u); // 3, 7, 12, 60
    EXPECT_EQ(titles[0]->id, 3);
    EXPECT_EQ(titles[0]->file, "new.png");
    EXPECT_EQ(titles[0]->imagePath, "ART\\TITLES\\new.png"); // the folder of the file before
    // The replaced entry stood under pack 4 in a.xml. Its successor from b.xml has no pack, since
    // the pack does not outlive the root it was read in, unlike the picture folder.
    EXPECT_EQ(titles[0]->contentPack, ASSET_NO_PACK);
    EXPECT_EQ(titles[1]->id, 7);
    EXPECT_EQ(titles[1]->contentPack, 4);
    // The number in the key is padded to two digits: id 7 gives 07, while id 12 below stays as it
    // is.
    EXPECT_EQ(titles[1]->titleKey, L"PLAYER_TITLE_NAME_07");
    EXPECT_EQ(titles[1]->name, L"N7");
    EXPECT_EQ(titles[1]->desc, L"D7");
    EXPECT_TRUE(titles[1]->locked);
    EXPECT_EQ(titles[2]->titleKey, L"PLAYER_TITLE_NAME_12");
    // IdAt and FileAt take a position in the sorted list, not an id. Position 3 is the last of
    // four; one past it gives -1 as an id, and a position out of range gives a null file.
    EXPECT_EQ(store.IdAt(6, 3), 60);
    EXPECT_EQ(store.IdAt(6, 4), -1);
    EXPECT_EQ(store.FileAt(6, 9), nullptr);
    EXPECT_EQ(store.List(0), nullptr);
    EXPECT_EQ(store.List(10), nullptr);
}

// Pictures load on first use, an unknown id gives the first asset's, and release and preload
// reach every asset of the type.
TEST_F(PlayerAssets, PicturesLoadLazily)
{
    File(kFolders[0], "p.xml", "<AVATARS><IMAGE DIRECTORY=\"ART\\\"/><AVATAR ID=\"2\" UID=\"two.png\"/><AVATAR ID=\"5\" UID=\"five.png\"/></AVATARS>");
    Mount();
    store.Reload();
    EXPECT_EQ(store.GetAssetImage(1, 5)->file, "five.png");
    // The second request for id 5 must find the picture already there: loads holds five.png once
    // in the check below.
    EXPECT_EQ(store.GetAssetImage(1, 5)->file, "five.png");
    EXPECT_EQ(store.GetAssetImage(1, 42)->file, "two.png");
    EXPECT_EQ(loads, (std::vector<std::string>{"ART\\five.png", "ART\\two.png"}));
    // Type 2 has no files and thus no first asset to fall back on, so the answer is null, as it is
    // for type 11, which lies outside 1 to 9.
    EXPECT_EQ(store.GetAssetImage(2, 1), nullptr);
    EXPECT_EQ(store.GetAssetImage(11, 1), nullptr);
    store.ReleaseImages(1);
    EXPECT_EQ(releases, 2);
    store.Preload(1);
    // Releasing dropped both pictures but kept the assets, so Preload has to load both again: two
    // earlier loads plus two make four.
    EXPECT_EQ(loads.size(), 4u);
    store.Clear(1);
    EXPECT_EQ(releases, 4);
    EXPECT_TRUE(store.List(1)->empty());
}

// The scripts' view: the type table, stores by id, the iterator skipping packs not installed,
// next and check ids, and the errors.
TEST_F(PlayerAssets, Scripts)
{
    // The pack line applies to the assets after it: id 1 has no pack, id 2 has pack 0, id 3 pack 4
    // and id 4 pack 5. The fixture's hook accepts 4 alone, so id 2 shows that pack 0 passes
    // without its consent.
    File(kFolders[0], "p.xml",
         "<ASSETS><ASSET ID=\"1\" UID=\"a.png\" name=\"NA\"/><CONTENT_PACK_UID UID=\"0\"/><ASSET ID=\"2\" UID=\"b.png\"/>"
         "<CONTENT_PACK_UID UID=\"4\"/><ASSET ID=\"3\" UID=\"c.png\"/><CONTENT_PACK_UID UID=\"5\"/><ASSET ID=\"4\" UID=\"d.png\"/></ASSETS>");
    File(kFolders[5], "t.xml", "<TITLES><TITLE ID=\"0\"/><TITLE ID=\"1\"/><TITLE ID=\"2\"/><TITLE ID=\"9\"/></TITLES>");
    Mount();
    store.Reload();
    qvtest::ScriptFixture script;
    qv_Lua_RegisterWideString(script.L);
    // Empties the Lua stack, so that whatever registration left there cannot be mistaken for a
    // result later.
    lua_settop(script.L, 0);
    QV::CLuaStack stack(script.L);
    store.RegisterScript(stack);
    EXPECT_EQ(script.Number("player_asset_type.PAT_TITLES"), 6);
    EXPECT_EQ(script.Number("player_asset_type.PAT_ACHIEVEMENTS_SMALL"), 9);
    ASSERT_EQ(script.RunScript("s = asset_manager:asset_store(\"pic/\", 1)"), 0) << script.lastError;
    EXPECT_EQ(script.Text("s[3]"), "pic/c.png");
    // The length counts all four assets, including the two that the iterator passes over.
    EXPECT_EQ(script.Number("getmetatable(s).__len(s)"), 4);
    // Pack 99999 (no uid given) and 5 are not installed: only the assets of packs 0 and 4.
    ASSERT_EQ(script.RunScript("r = '' for id, name in s() do r = r .. id .. '=' .. name .. ';' end"), 0) << script.lastError;
    EXPECT_EQ(script.Text("r"), "2=pic/b.png;3=pic/c.png;");
    // Here __pairs is handed to the loop as the iterator function itself, without being called
    // first, and must walk the same assets as s().
    ASSERT_EQ(script.RunScript("r = '' for id, name in s.__pairs do r = r .. id .. ';' end"), 0) << script.lastError;
    EXPECT_EQ(script.Text("r"), "2;3;");
    // Loading and clearing do not look at packs: four loads and four releases, although iteration
    // shows two assets.
    ASSERT_EQ(script.RunScript("s.load_image_data() s.clear_image_data()"), 0) << script.lastError;
    EXPECT_EQ(loads.size(), 4u);
    EXPECT_EQ(releases, 4);
    struct Next {
        const char* call;
        double value;
    };
    // Titles have ids 0, 1, 2 and 9, so the one after 2 is 9: next follows the list and does not
    // add one. A check of an unlisted id gives the first id, as persona 8 gives 1, and 0 where the
    // list is empty, as for achievements.
    const Next next[] = {
        {"asset_manager:get_next_title_id(0)", 1},
        {"asset_manager:get_next_title_id(2)", 9},
        {"asset_manager:get_next_title_id(3)", 0}, // 3 is listed nowhere: the first id
        {"asset_manager:get_next_title_id(4)", 0}, // not below the count
        {"asset_manager:check_title_id(9)", 9},
        {"asset_manager:check_title_id(5)", 0},
        {"asset_manager:check_persona_id(8)", 1},
        {"asset_manager:check_achievement_id(8)", 0},
        {"asset_manager:get_next_persona_id(1)", 2},
    };
    for (const Next& n : next) EXPECT_EQ(script.Number(n.call), n.value) << n.call;
    // Persona ids start at 1, so id 0 is unknown and the name is that of the first persona.
    ASSERT_EQ(script.RunScript("return asset_manager:get_persona_name_by_id(0)", 1), 0) << script.lastError;
    std::wstring name;
    stack.PopWideString(name);
    EXPECT_EQ(name, L"NA");
    ASSERT_EQ(script.RunScript("lines = {} print = function(...) lines[#lines + 1] = table.concat({...}, ',') end "
                               "asset_manager:dump()"),
              0)
        << script.lastError;
    EXPECT_EQ(script.Text("lines[1]"), "Asset info loaded");
    EXPECT_EQ(script.Text("lines[2]"), "1,99999,a.png");
    // One heading, four personas and four titles; the other seven types are empty and print no
    // line.
    EXPECT_EQ(script.Number("#lines"), 1 + 4 + 4);
    struct Case {
        const char* code;
        const char* message;
    };
    const Case errors[] = {
        {"local x = s[7]", "Bad avatar ID request in AssetManagerAssetStore"},
        {"local x = s.colour", "invalid index passed to AssetManagerAssetStore"},
    };
    for (const Case& c : errors) {
        EXPECT_NE(script.RunScript(c.code), 0) << c.code;
        EXPECT_NE(script.lastError.find(c.message), std::string::npos) << script.lastError;
    }
    // Drops the scripts' store object and collects it while the C++ store still lives. Lua frees a
    // finalized userdata in the cycle after its finalizer ran, hence two collections.
    ASSERT_EQ(script.RunScript("s = nil collectgarbage() collectgarbage()"), 0);
}

// With the engine's own loader on the fake device: a picture already on the image list is the
// one handed out, with a reference of the store's own that releasing gives back.
TEST_F(PlayerAssets, EngineImagesOnTheFakeDevice)
{
    qv_RenderLock_Create();
    QV::FakeGfxDevice device;
    qv_Gfx_SetDevice(&device);
    qvImage* made = qv_Image_Create("ART\\two.png", 4, 4, 2, 0, 0);
    ASSERT_NE(made, nullptr);
    File(kFolders[0], "p.xml", "<AVATARS><IMAGE DIRECTORY=\"ART\\\"/><AVATAR ID=\"2\" UID=\"two.png\"/></AVATARS>");
    Mount();
    {
        // This store has none of the fixture's hooks. The inner block ends its life while the
        // device is still set.
        PlayerAssetStore engine;
        engine.Reload();
        PlayerAsset* asset = engine.GetAssetImage(1, 2);
        ASSERT_NE(asset, nullptr);
        EXPECT_EQ(asset->image, made);
        EXPECT_EQ(qv_Image_AddRef(made), 3); // ours, the store's and this one
        qv_Image_Release(made);
        engine.ReleaseImages(1);
        EXPECT_EQ(asset->image, nullptr);
        // The store's reference is gone: the test's own and the one just added make 2. The asset
        // itself stays in the list, so the pointer may still be read.
        EXPECT_EQ(qv_Image_AddRef(made), 2);
        qv_Image_Release(made);
    }
    // Zero means this was the last reference, so the store's end took none away and left none
    // behind.
    EXPECT_EQ(qv_Image_Release(made), 0);
    qv_Gfx_SetDevice(nullptr);
}
