// Collision trees in scene files: cntpack builds the tree of a lump that asks for one over the
// scene as the engine loads it, and writes it after the lump's children; the scene loaded through
// qv_Lump_Create carries the tree on that lump, and ray and box queries meet the written faces
// where the lumps put them. Descriptions whose trees cannot be built are refused with a reason,
// and a tree is refused at load against models other than those it was built from.
#include "engine/data/FileSystem.h"
#include "engine/dynamics/CollisionOctree.h"
#include "engine/dynamics/Startup.h"
#include "engine/scene/CntFile.h"
#include "engine/scene/FormMesh.h"
#include "engine/scene/Lump.h"
#include "engine/scene/MdlFile.h"
#include "engine/scene/Model.h"
#include "engine/system/ErrorCodes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The duel board raised 2 above the scene: a table (x -6 to 6, top at y = 0), five cards on it at
// x = -4, -2, 0, 2, 4 (tops at y = 0.05), a hidden card at x = 5 and a camera; a loose card
// outside the board at x = 20 carries no tree.
std::string BoardScene()
{
    std::string s = "<Scene>\n<Lump name=\"Duel\">\n"
                    "  <Lump name=\"Board\" collision=\"1\" matrix=\"1 0 0 0 1 0 0 0 1 0 2 0\">\n"
                    "    <Lump name=\"Table\"><Model name=\"Crate\"/></Lump>\n";
    for (int i = 0; i < 5; ++i)
        s += "    <Lump name=\"Card" + std::to_string(i) + "\" matrix=\"1 0 0 0 1 0 0 0 1 " + std::to_string(2 * i - 4) +
             " 0 0\"><Model name=\"Card\"/></Lump>\n";
    s += "    <Lump name=\"Hidden\" codes=\"1\" matrix=\"1 0 0 0 1 0 0 0 1 5 0 0\"><Model name=\"Card\"/></Lump>\n"
         "    <Lump name=\"Eye\"><Camera fov=\"50\"/></Lump>\n"
         "  </Lump>\n"
         "  <Lump name=\"Loose\" matrix=\"1 0 0 0 1 0 0 0 1 20 0 0\"><Model name=\"Card\"/></Lump>\n"
         "</Lump>\n</Scene>\n";
    return s;
}

class SceneTrees : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("scenetrees_" + std::to_string(getpid()));
        fs::create_directories(dir / "Lumps");
        fs::create_directories(dir / "Models");
        ASSERT_EQ(qv_FileSystem_MountFolder((dir / "Lumps").string(), "#LUMP"), 0);
        ASSERT_EQ(qv_FileSystem_MountFolder((dir / "Models").string(), "#MODEL"), 0);
        const float crate[6] = {-6, -1, -2, 6, 0, 2};
        const float card[6] = {-0.4f, 0, -0.6f, 0.4f, 0.05f, 0.6f};
        SaveBox("Crate", crate);
        SaveBox("Card", card);
        qv_Scene_SetCollisionTreeReader(qv_Dyn_ReadSceneCollisionTree);
    }
    void TearDown() override
    {
        qv_Scene_SetCollisionTreeReader(nullptr);
        qv_FileSystem_UnmountFolder((dir / "Lumps").string());
        qv_FileSystem_UnmountFolder((dir / "Models").string());
        fs::remove_all(dir);
        qv_Model_FreeAll();
    }
    void SaveBox(const char* name, const float box[6])
    {
        QV::Model* m = qv_FormMesh_Box(name, box);
        ASSERT_NE(m, nullptr);
        ASSERT_EQ(qv_Model_SaveMDL((dir / "Models" / name).c_str(), m, false, true), 0);
        m->Release();
    }
    int Pack(const std::string& xml, const char* out, const std::string& options)
    {
        std::ofstream(dir / "scene.xml") << xml;
        const std::string command = std::string(CNTPACK_PATH) + " " + (dir / "scene.xml").string() + " " +
                                    (dir / "Lumps" / out).string() + " " + options + " 2>" + (dir / "err.txt").string();
        return std::system(command.c_str());
    }
    std::string Models() const { return "--models " + (dir / "Models").string(); }
    std::string Error() const
    {
        std::ifstream in(dir / "err.txt");
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    fs::path dir;
};

int CollectFace(qvCollisionOctreeEntry& entry, int face, void* user)
{
    static_cast<std::vector<std::pair<QV::Lump*, int>>*>(user)->push_back({entry.lump, face});
    return 0;
}

TEST_F(SceneTrees, TheBoardsTreeIsWrittenLoadedAndMeetsRaysAndBoxesOnTheWrittenFaces)
{
    for (const char* layout : {"", "--short-names"}) {
        SCOPED_TRACE(*layout ? layout : "long names");
        ASSERT_EQ(Pack(BoardScene(), "Duel.CNT", Models() + " " + layout), 0) << Error();
        QV::Lump* scene = qv_Lump_Create("Duel");
        ASSERT_NE(scene, nullptr) << qv_GetLastError();
        QV::Lump* board = qv_Lump_FindByName("Board", scene);
        ASSERT_NE(board, nullptr);
        ASSERT_NE(board->flags & LUMP_HAS_COLLISION, 0u);
        auto* tree = static_cast<qvCollisionOctree*>(board->collisionTree);
        ASSERT_NE(tree, nullptr);
        EXPECT_EQ(tree->tag, QV_OCTREE_TAG);
        EXPECT_EQ(tree->lump, board);
        EXPECT_EQ(qv_Lump_FindByName("Duel", scene)->collisionTree, nullptr); // only the lump that asked
        // One entry for each visible model lump under the board: the table and five cards.
        std::set<std::string> names;
        for (const qvCollisionOctreeEntry& e : tree->entries) {
            ASSERT_TRUE(e.lump && e.model);
            names.insert(e.lump->name);
        }
        EXPECT_EQ(names, (std::set<std::string>{"Table", "Card0", "Card1", "Card2", "Card3", "Card4"}));

        // Rays down from y = 10 through the scene: the board answers through its tree (the hit
        // lump is the tree's), the loose card on its own triangles.
        const struct {
            float x;
            bool hit;
            float distance;
            const char* lump;
        } rays[] = {
            {0, true, 10 - 2.05f, "Board"},  // card 2's top
            {1, true, 8, "Board"},           // the table between two cards
            {5, true, 8, "Board"},           // the hidden card is in neither the tree nor the cast
            {8, false, 0, nullptr},          // beside the table
            {20, true, 10 - 0.05f, "Loose"}, // no tree out here
        };
        for (const auto& r : rays) {
            qvLumpRayHit hit;
            const qvLumpRay ray{{r.x, 10, 0.1f}, {0, -1, 0}, true};
            EXPECT_EQ(qv_Lump_IntersectRay(scene, ray, nullptr, hit), r.hit) << r.x;
            if (!r.hit || !hit.lump) continue;
            EXPECT_NEAR(hit.distance, r.distance, 1e-4f) << r.x;
            EXPECT_STREQ(hit.lump->name, r.lump) << r.x;
        }
        // The tree's own ray query names the card under the ray, in the board's frame.
        QV::Lump* hitLump = nullptr;
        int face = -1;
        float distance = 3.4e38f, uv[2] = {};
        const qvCollisionRay down{{2, 8, 0.1f}, {0, -1, 0}, true};
        ASSERT_TRUE(qv_CollisionOctree_QueryRay(tree, down, nullptr, true, false, &distance, &hitLump, &face, uv));
        ASSERT_NE(hitLump, nullptr);
        EXPECT_STREQ(hitLump->name, "Card3");
        EXPECT_NEAR(distance, 8 - 0.05f, 1e-4f);

        // A box through card 3's top meets card 3's faces only; one above the table meets none.
        std::vector<std::pair<QV::Lump*, int>> faces;
        const qvBox top{{1.8f, 0.03f, -0.1f}, {2.2f, 0.08f, 0.1f}};
        EXPECT_EQ(qv_CollisionOctree_QueryBox(tree, top, nullptr, nullptr, nullptr, CollectFace, nullptr, &faces, 0, 0), 0);
        EXPECT_FALSE(faces.empty());
        for (const auto& [lump, f] : faces) EXPECT_STREQ(lump->name, "Card3") << f;
        faces.clear();
        const qvBox air{{0.8f, 0.5f, -0.1f}, {1.2f, 0.9f, 0.1f}};
        qv_CollisionOctree_QueryBox(tree, air, nullptr, nullptr, nullptr, CollectFace, nullptr, &faces, 0, 0);
        EXPECT_TRUE(faces.empty());
        qv_Lump_Destroy(scene); // the tree goes with its lump (ASan)
        qv_Model_FreeAll();
    }
}

TEST_F(SceneTrees, ATreeIsBoundToTheModelsItWasBuiltFrom)
{
    ASSERT_EQ(Pack(BoardScene(), "Duel.CNT", Models()), 0) << Error();
    // The card's file made anew with another shape: the stored checksum no longer matches.
    const float longer[6] = {-0.4f, 0, -0.9f, 0.4f, 0.05f, 0.9f};
    SaveBox("Card", longer);
    EXPECT_EQ(qv_Lump_Create("Duel"), nullptr);
    // Without the dynamics' reader a scene holding a tree fails too, rather than misreading it.
    qv_Model_FreeAll();
    qv_Scene_SetCollisionTreeReader(nullptr);
    EXPECT_EQ(qv_Lump_Create("Duel"), nullptr);
}

TEST_F(SceneTrees, DescriptionsWhoseTreesCannotBeBuiltAreRefused)
{
    const struct {
        const char* what;
        std::string xml;
        bool models;
        const char* reason;
    } cases[] = {
        {"no model below", "<Scene><Lump name=\"Empty\" collision=\"1\"><Lump name=\"Eye\"><Camera/></Lump></Lump></Scene>",
         true, "no collision tree"},
        {"only a hidden model below",
         "<Scene><Lump name=\"Shy\" collision=\"1\"><Lump name=\"H\" codes=\"1\"><Model name=\"Card\"/></Lump></Lump></Scene>",
         true, "no collision tree"},
        {"a model with no file", "<Scene><Lump name=\"M\" collision=\"1\"><Model name=\"Missing\"/></Lump></Scene>", true,
         "could not be loaded"},
        {"no model folder", "<Scene><Lump name=\"M\" collision=\"1\"><Model name=\"Card\"/></Lump></Scene>", false,
         "could not be loaded"},
        {"not a switch", "<Scene><Lump name=\"M\" collision=\"2\"><Model name=\"Card\"/></Lump></Scene>", true,
         "collision is 0 or 1"},
    };
    for (const auto& c : cases) {
        EXPECT_NE(Pack(c.xml, "Bad.CNT", c.models ? Models() : std::string()), 0) << c.what;
        EXPECT_NE(Error().find(c.reason), std::string::npos) << c.what << ": " << Error();
    }
}

} // namespace
