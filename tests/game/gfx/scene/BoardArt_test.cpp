// The board's art as the build makes it (data_gfx beside the program, drawn by gfxart): every
// texture and model our card layout names loads through the board's loader with nothing
// missing, every card of our set has its illustration, the board models are scenes with their
// model under a child lump, and two runs of the tool give the same bytes.
#include "game/gfx/board/BoardResources.h"

#include "engine/data/ConfigFile.h"
#include "engine/dynamics/CollisionOctree.h"
#include "engine/maths/Bounds.h"
#include "engine/render/FakeGfxDevice.h"
#include "engine/render/GfxDevice.h"
#include "engine/render/Image.h"
#include "engine/render/ModelGroup.h"
#include "engine/render/RenderLock.h"
#include "engine/render/StateCache.h"
#include "engine/scene/Lump.h"
#include "engine/scene/LumpObject.h"
#include "engine/scene/Model.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class BoardArt : public ::testing::Test {
protected:
    void SetUp() override
    {
        qv_RenderLock_Create();
        qv_Gfx_SetDevice(&device);
        root = std::string(BRANNOC_BINARY_DIR) + "/data_gfx";
        std::string why;
        ASSERT_TRUE(GFX::MountBoardArt(root, why)) << why;
    }
    void TearDown() override
    {
        resources.ReleaseAll();
        GFX::UnmountBoardArt(root);
        qv_Model_FreeAll();
        qv_Gfx_SetDevice(nullptr);
    }
    QV::FakeGfxDevice device;
    GFX::BoardResources resources;
    std::string root;
};

} // namespace

TEST_F(BoardArt, EveryTextureAndModelOfOurCardLayoutLoads)
{
    const std::string text = ReadText(fs::path(BRANNOC_SOURCE_DIR) / "data/Data_Core/CONFIGS/CARD_LAYOUT.XML");
    QV::CConfigFile file(text.c_str(), text.size(), "CARD_LAYOUT.XML");
    GFX::GfxSettings settings(&resources);
    settings.Load(&file);
    EXPECT_TRUE(resources.Missing().empty()) << resources.Missing().size() << " missing, the first "
                                             << resources.Missing().front();
    // A few of them by their own lookups: images, models and the counter that falls back.
    for (char symbol : {'W', 'U', 'B', 'R', 'G', 'X', 'T', '0', '9', 'k', 'p', 'a', 'j', 'O', 'L'}) {
        const uint32_t handle = settings.GetManaSymbolTexture(symbol, false);
        ASSERT_NE(resources.Image(handle), nullptr) << symbol;
        EXPECT_EQ(resources.Image(handle)->width, 64) << symbol;
    }
    for (const auto& counter : settings.counterTypes)
        EXPECT_NE(resources.Lump(counter.lump), nullptr) << counter.loadedModel;
    for (uint32_t badge : settings.numberBadges)
        EXPECT_NE(resources.Lump(badge), nullptr);
}

TEST_F(BoardArt, EveryCardOfOurSetHasItsIllustration)
{
    int cards = 0;
    for (const auto& entry : fs::directory_iterator(fs::path(BRANNOC_SOURCE_DIR) / "data/Data_Core/CARDS")) {
        const std::string text = ReadText(entry.path());
        const size_t at = text.find("<ARTID value=\"");
        if (at == std::string::npos)
            continue;
        const size_t from = at + std::strlen("<ARTID value=\"");
        const std::string id = text.substr(from, text.find('"', from) - from);
        ++cards;
        const uint32_t handle = resources.LoadImage("\\Art_Assets\\illustrations\\" + id);
        ASSERT_NE(resources.Image(handle), nullptr) << entry.path();
        EXPECT_EQ(resources.Image(handle)->width, 256);
        EXPECT_EQ(resources.Image(handle)->height, 192);
    }
    EXPECT_GT(cards, 50);
    // A name nobody drew is missing, logged and counted, and gives no handle.
    EXPECT_EQ(resources.LoadImage("\\Art_Assets\\illustrations\\0000"), 0u);
    EXPECT_EQ(resources.Missing().size(), 1u);
}

TEST_F(BoardArt, BoardModelsAreScenesWithTheirModelUnderAChildLump)
{
    const struct {
        const char* path;
        const char* root;
        int groups;
    } models[] = {{"\\Art_Assets\\Models\\coin\\coin1", "coin1", 2},
                  {"\\Art_Assets\\Models\\TARGET\\TARGET", "TARGET", 1},
                  {"\\Art_Assets\\Models\\TARGET\\COMBAT_TARGET", "COMBAT_TARGET", 1},
                  {"\\Art_Assets\\Models\\die\\die", "die", 1},
                  {"\\Art_Assets\\Models\\activator\\activator", "activator", 1},
                  {"\\Art_Assets\\Models\\reticule\\reticule", "reticule", 1},
                  {"\\Art_Assets\\Models\\table\\table", "table", 1},
                  {"\\Art_Assets\\Models\\pile\\pile", "pile", 1},
                  {"\\Art_Assets\\Models\\badges\\badge_41", "badge_41", 1},
                  {"\\Art_Assets\\Models\\counters\\default", "default", 1}};
    for (const auto& m : models) {
        int32_t error = -1;
        QV::Lump* lump = resources.Lump(resources.LoadModel(m.path, error));
        ASSERT_NE(lump, nullptr) << m.path << " error " << error;
        EXPECT_EQ(error, 0);
        EXPECT_STREQ(lump->name, m.root);
        ASSERT_NE(lump->child, nullptr) << m.path;
        ASSERT_NE(lump->child->object, nullptr) << m.path;
        QV::Model* model = lump->child->object->GetModel();
        ASSERT_NE(model, nullptr) << m.path;
        ASSERT_NE(model->prep, nullptr) << m.path;
        EXPECT_EQ(model->prep->groupCount(), m.groups) << m.path;
    }
    // The targeting arrow's tail is its origin and its head one unit along its Z (the arrow pools
    // stretch that unit to the distance they aim over).
    {
        int32_t error = 0;
        QV::Lump* arrow = resources.Lump(resources.LoadModel("\\Art_Assets\\Models\\TARGET\\TARGET", error));
        ASSERT_NE(arrow, nullptr);
        qvBox box{};
        ASSERT_EQ(qv_Lump_GetBounds(arrow, box), 0);
        // (Bounds are padded by a hair.)
        EXPECT_NEAR(box.min.z, 0.0f, 2e-3f);
        EXPECT_NEAR(box.max.z, 1.0f, 2e-3f);
        EXPECT_NEAR(box.max.x - box.min.x, 0.3f, 2e-3f);
    }
    // Each ask is a lump of its own.
    int32_t error = 0;
    const uint32_t a = resources.LoadModel("\\Art_Assets\\Models\\coin\\coin1", error);
    const uint32_t b = resources.LoadModel("\\Art_Assets\\Models\\coin\\coin1", error);
    EXPECT_NE(resources.Lump(a), resources.Lump(b));
    EXPECT_EQ(resources.LoadModel("\\Art_Assets\\Models\\coin\\coin9", error), 0u);
    EXPECT_EQ(error, GFX::IGfxResources::ERROR_FILE_NOT_FOUND);
}

// The table's scene carries a collision tree over its model's lump, read through the dynamics'
// reader as the program reads it: one entry, the lump's own model with both its faces, and a ray
// down onto the felt meets it through the tree at the table's height; the other board models
// carry none. Every load of the table reads its tree.
TEST_F(BoardArt, TheTablesModelCarriesItsCollisionTree)
{
    for (int load = 0; load < 2; ++load) {
        SCOPED_TRACE(load);
        int32_t error = -1;
        QV::Lump* table = resources.Lump(resources.LoadModel("\\Art_Assets\\Models\\table\\table", error));
        ASSERT_NE(table, nullptr) << "error " << error;
        QV::Lump* carrier = table->child;
        ASSERT_NE(carrier, nullptr);
        EXPECT_STREQ(carrier->name, "table_model");
        EXPECT_EQ(table->flags & LUMP_HAS_COLLISION, 0u);
        ASSERT_NE(carrier->flags & LUMP_HAS_COLLISION, 0u);
        const auto* tree = static_cast<const qvCollisionOctree*>(carrier->collisionTree);
        ASSERT_NE(tree, nullptr);
        EXPECT_EQ(tree->tag, QV_OCTREE_TAG);
        EXPECT_EQ(tree->lump, carrier);
        ASSERT_EQ(tree->entries.size(), 1u);
        QV::Model* model = carrier->object->GetModel();
        ASSERT_NE(model, nullptr);
        EXPECT_EQ(tree->entries[0].lump, carrier);
        EXPECT_EQ(tree->entries[0].model, model);
        EXPECT_EQ(tree->entries[0].faceCount, 2); // the felt's plate, both its triangles
        EXPECT_EQ(tree->entries[0].corners.size(), 6u);
        // Down onto the felt from 5 above, in the middle and near a corner; beside it, nothing.
        const struct {
            float x, z;
            bool hit;
        } rays[] = {{0, 0, true}, {9.5f, -6.5f, true}, {-9.9f, 6.9f, true}, {10.5f, 0, false}, {0, 7.5f, false}};
        for (const auto& r : rays) {
            qvLumpRayHit hit;
            const qvLumpRay ray{{r.x, 5, r.z}, {0, -1, 0}, true};
            EXPECT_EQ(qv_Lump_IntersectRay(table, ray, nullptr, hit), r.hit) << r.x << " " << r.z;
            if (!r.hit) continue;
            EXPECT_NEAR(hit.distance, 5.0f, 1e-4f) << r.x << " " << r.z;
            EXPECT_EQ(hit.lump, carrier);
        }
    }
    for (const char* path : {"\\Art_Assets\\Models\\coin\\coin1", "\\Art_Assets\\Models\\die\\die",
                             "\\Art_Assets\\Models\\pile\\pile"}) {
        int32_t error = -1;
        QV::Lump* lump = resources.Lump(resources.LoadModel(path, error));
        ASSERT_NE(lump, nullptr) << path;
        for (QV::Lump* l = lump; l != nullptr; l = qv_Lump_NextInTree(l, lump))
            EXPECT_EQ(l->flags & LUMP_HAS_COLLISION, 0u) << path << " " << l->name;
    }
}

TEST(BoardArtTool, TwoRunsGiveTheSameBytes)
{
    const fs::path dir = fs::temp_directory_path() / ("gfxart_twice_" + std::to_string(getpid()));
    const std::string cards = std::string(BRANNOC_SOURCE_DIR) + "/data/Data_Core/CARDS";
    // The two runs side by side, each into its own folders; the command ends with 0 when both did.
    auto run = [&](const char* name) {
        return std::string(GFXART_PATH) + " " + cards + " " + (dir / name).string() + " --work " + (dir / name).string() +
               ".work > /dev/null";
    };
    const std::string command = "(" + run("one") + ") & one=$!; (" + run("two") + ") & two=$!; wait $one; a=$?; wait $two; b=$?; [ $a -eq 0 ] && [ $b -eq 0 ]";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::map<std::string, std::string> one, two;
    for (const auto& [out, name] : {std::pair{&one, "one"}, std::pair{&two, "two"}})
        for (const auto& entry : fs::recursive_directory_iterator(dir / name))
            if (entry.is_regular_file())
                (*out)[fs::relative(entry.path(), dir / name).string()] = ReadText(entry.path());
    EXPECT_GT(one.size(), 390u);
    ASSERT_EQ(one.size(), two.size());
    for (const auto& [name, bytes] : one)
        EXPECT_TRUE(two[name] == bytes) << name << " differs";
    fs::remove_all(dir);
}

TEST(BoardArtRoot, TheFolderBesideTheProgramWhateverTheCurrentFolder)
{
    // The tests are built beside the program, so the art root is the build's data_gfx.
    const std::string root = GFX::BoardArtRoot();
    EXPECT_EQ(fs::weakly_canonical(root), fs::weakly_canonical(fs::path(BRANNOC_BINARY_DIR) / "data_gfx"));
    const fs::path before = fs::current_path();
    fs::current_path(fs::temp_directory_path());
    qv_RenderLock_Create();
    QV::FakeGfxDevice device;
    qv_Gfx_SetDevice(&device);
    std::string why;
    ASSERT_TRUE(GFX::MountBoardArt(GFX::BoardArtRoot(), why)) << why;
    {
        GFX::BoardResources resources;
        EXPECT_NE(resources.Image(resources.LoadImage("\\Art_Assets\\textures\\card_back")), nullptr);
    }
    GFX::UnmountBoardArt(GFX::BoardArtRoot());
    EXPECT_FALSE(GFX::MountBoardArt(std::string(BRANNOC_BINARY_DIR) + "/no_such_art", why));
    EXPECT_NE(why.find("no art folder"), std::string::npos);
    qv_Gfx_SetDevice(nullptr);
    fs::current_path(before);
}

// The duel's scene and a deck editor's card view can hold the same art folder at once: one of
// them letting it go leaves it mounted for the other, and it goes with the last.
TEST(BoardArtMount, TheFolderStaysMountedUntilItsLastUserLetsItGo)
{
    qv_RenderLock_Create();
    QV::FakeGfxDevice device;
    qv_Gfx_SetDevice(&device);
    const std::string root = std::string(BRANNOC_BINARY_DIR) + "/data_gfx";
    const char* const cardBack = "\\Art_Assets\\textures\\card_back";
    auto loads = [&] {
        GFX::BoardResources resources;
        return resources.Image(resources.LoadImage(cardBack)) != nullptr;
    };
    std::string why;
    ASSERT_TRUE(GFX::MountBoardArt(root, why)) << why;
    ASSERT_TRUE(GFX::MountBoardArt(root + "/", why)) << why; // the same folder, written otherwise
    EXPECT_TRUE(loads());
    GFX::UnmountBoardArt(root);
    EXPECT_TRUE(loads()) << "the second user's art went with the first";
    GFX::UnmountBoardArt(root);
    EXPECT_FALSE(loads());
    GFX::UnmountBoardArt(root); // one unmount too many changes nothing
    ASSERT_TRUE(GFX::MountBoardArt(root, why)) << why;
    EXPECT_TRUE(loads());
    GFX::UnmountBoardArt(root);
    qv_Gfx_SetDevice(nullptr);
}
