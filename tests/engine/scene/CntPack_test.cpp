// cntpack on a duel table described here: a table, ten cards, a camera, a camera-aligned model
// and a mirrored lump, written in both name layouts, then loaded by name through qv_Lump_Create
// with the models read from their files; skinned models, lights and splines the same way.
// Descriptions it cannot write are refused with a reason.
#include "SceneTestModels.h"
#include "engine/data/FileSystem.h"
#include "engine/scene/Camera.h"
#include "engine/scene/CntFile.h"
#include "engine/scene/FormMesh.h"
#include "engine/scene/Light.h"
#include "engine/scene/Lump.h"
#include "engine/scene/MdlFile.h"
#include "engine/scene/Model.h"
#include "engine/scene/ModelData.h"
#include "engine/scene/SkinData.h"
#include "engine/scene/SkinnedModel.h"
#include "engine/scene/SplineLump.h"
#include "engine/system/ErrorCodes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Describes a root with 14 children: the table, ten cards, the camera, the aligned model and the
// mirrored lump. A matrix is nine axis numbers and then the position, so the cards stand at x = -5
// to 4. The mirrored lump pairs code 7 with a matrix whose first number is -1.
std::string TableScene()
{
    std::string s = "<Scene>\n<Lump name=\"DuelTable\" user=\"7\">\n"
                    "  <Lump name=\"Table\" matrix=\"1 0 0 0 1 0 0 0 1 0 -1 0\" value=\"0.5\"><Model name=\"Crate\"/></Lump>\n";
    for (int i = 0; i < 10; ++i)
        s += "  <Lump name=\"Card" + std::to_string(i) + "\" codes=\"2\" matrix=\"1 0 0 0 1 0 0 0 1 " +
             std::to_string(i - 5) + " 0 0\"><Model name=\"Card\"/></Lump>\n";
    s += "  <Lump name=\"Eye\" codes=\"12\"><Camera fov=\"50\" near=\"0.5\" far=\"200\"/></Lump>\n"
         "  <Lump name=\"Glow\"><AlignedModel name=\"Card\"/></Lump>\n"
         "  <Lump name=\"Mirror\" codes=\"7 8\" matrix=\"-1 0 0 0 1 0 0 0 1 0 0 0\"><Model name=\"Card\"/></Lump>\n"
         "</Lump>\n</Scene>\n";
    return s;
}

// Runs the real cntpack program and loads its output through the engine. The tool writes straight
// into the mounted scene folder, so a packed file can at once be opened by name, and the two cube
// models it refers to are saved beforehand.
class CntPack : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("cntpack_" + std::to_string(getpid()));
        fs::create_directories(dir / "Lumps");
        fs::create_directories(dir / "Models");
        ASSERT_EQ(qv_FileSystem_MountFolder((dir / "Lumps").string(), "#LUMP"), 0);
        ASSERT_EQ(qv_FileSystem_MountFolder((dir / "Models").string(), "#MODEL"), 0);
        for (const char* name : {"Crate", "Card"}) {
            QV::Model* m = qv_FormMesh_Cube(name, 1.0f);
            ASSERT_EQ(qv_Model_SaveMDL((dir / "Models" / name).c_str(), m, false, true), 0);
            m->Release();
        }
    }
    void TearDown() override
    {
        qv_FileSystem_UnmountFolder((dir / "Lumps").string());
        qv_FileSystem_UnmountFolder((dir / "Models").string());
        fs::remove_all(dir);
        qv_Model_FreeAll();
    }
    // Returns the status from std::system, of which the tests use only zero or not zero. The
    // tool's error output goes to err.txt, which each run overwrites, so Error() reports on the
    // latest run alone.
    int Pack(const std::string& xml, const char* out, const char* options = "")
    {
        // The temporary stream closes here, so the description is fully written before the tool
        // opens it.
        std::ofstream(dir / "scene.xml") << xml;
        const std::string command = std::string(CNTPACK_PATH) + " " + (dir / "scene.xml").string() + " " +
                                    (dir / "Lumps" / out).string() + " " + options + " 2>" + (dir / "err.txt").string();
        return std::system(command.c_str());
    }
    std::string Error()
    {
        std::ifstream in(dir / "err.txt");
        // The extra parentheses around the first iterator keep the line from being parsed as a
        // function declaration.
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    fs::path dir;
};

TEST_F(CntPack, DuelTableLoadsThroughLumpCreateInBothLayouts)
{
    for (const char* options : {"", "--short-names"}) {
        SCOPED_TRACE(options);
        ASSERT_EQ(Pack(TableScene(), "Duel.CNT", options), 0) << Error();
        std::ifstream in(dir / "Lumps" / "Duel.CNT", std::ios::binary);
        uint8_t header[4] = {};
        in.read(reinterpret_cast<char*>(header), 4);
        // The version is the second little-endian word. The shift binds tighter than the or, so FF
        // 03 reads as 0xFF | 0x300 = 0x3FF. An empty option string starts with a zero character
        // and selects 0x400.
        EXPECT_EQ(header[2] | header[3] << 8, *options ? 0x3FF : 0x400);

        QV::Lump* scene = qv_Lump_Create("Duel");
        ASSERT_TRUE(scene) << qv_GetLastError();
        EXPECT_STREQ(scene->name, "DuelTable");
        EXPECT_EQ(scene->userWord, 7u);
        EXPECT_EQ(qv_Lump_ChildCount(scene), 14);
        QV::Lump* table = qv_Lump_FindByName("Table", scene);
        ASSERT_TRUE(table && table->object && table->object->GetModel());
        EXPECT_STREQ(table->object->GetModel()->name, "Crate");
        EXPECT_EQ(table->sceneValue, 0.5f);
        EXPECT_EQ(table->matrix.P.y, -1.0f);
        // The first card's model is the reference for the rest: the other cards and the
        // camera-aligned lump must point to the same object, not to an equal copy.
        QV::Model* card = qv_Lump_FindByName("Card0", scene)->object->GetModel();
        for (int i = 0; i < 10; ++i) {
            QV::Lump* c = qv_Lump_FindByName(("Card" + std::to_string(i)).c_str(), scene);
            ASSERT_TRUE(c && c->object);
            EXPECT_EQ(c->object->GetModel(), card); // one model, shared
            EXPECT_EQ(c->matrix.P.x, float(i - 5));
            EXPECT_EQ(c->flags & LUMP_SCENE_FLAG_2, LUMP_SCENE_FLAG_2);
        }
        QV::Lump* eye = qv_Lump_FindByName("Eye", scene);
        auto* camera = dynamic_cast<QV::Camera*>(eye->object);
        ASSERT_TRUE(camera);
        EXPECT_EQ(camera->fov, 50.0f);
        EXPECT_EQ(camera->farPlane, 200.0f);
        EXPECT_EQ(eye->flags & LUMP_ABSOLUTE, LUMP_ABSOLUTE);
        QV::Lump* glow = qv_Lump_FindByName("Glow", scene);
        ASSERT_TRUE(dynamic_cast<QV::ModelCameraAligned*>(glow->object));
        EXPECT_EQ(glow->object->GetModel(), card);
        EXPECT_EQ(qv_Lump_FindByName("Mirror", scene)->flags & LUMP_MIRRORED, LUMP_MIRRORED);
        // The next pass writes and loads a scene of the same name, so this one is released first.
        qv_Lump_Destroy(scene);
    }
}

TEST_F(CntPack, DescriptionsItCannotWriteAreRefused)
{
    struct Case {
        const char* xml;
        // A fragment of the expected message. Checking it as well as the exit status shows that
        // the tool refused for the intended reason, and not because of some other mistake in the
        // description.
        const char* reason;
    } cases[] = {
        {"<Scene><Lump name=\"A\" codes=\"13\"/></Scene>", "flag code"},
        {"<Scene><Lump name=\"A\" matrix=\"1 2\"/></Scene>", "12 numbers"},
        {"<Scene><Lump name=\"A\"><Grass/></Lump></Scene>", "no record writer"},
        {"<Scene><Lump name=\"A\"><Spline points=\"1 2\"/></Lump></Scene>", "three numbers"},
        {"<Scene><Lump name=\"A\"><Light kind=\"torch\"/></Lump></Scene>", "is not point"},
        {"<Scene><Lump name=\"A\"><Light kind=\"spot\" colour=\"1\"/></Lump></Scene>", "colour needs"},
        {"<Scene><Lump name=\"A\"><SkinnedModel/></Lump></Scene>", "without a name"},
        {"<Scene><Lump name=\"A\"><Model/></Lump></Scene>", "without a name"},
        {"<Scene/>", "no <Lump>"},
        {"<Scene><Lump", "not a <Scene>"},
    };
    for (const Case& c : cases) {
        // This must run before Error() is read, since the file still holds the previous case's
        // message until then.
        EXPECT_NE(Pack(c.xml, "Bad.CNT"), 0) << c.xml;
        EXPECT_NE(Error().find(c.reason), std::string::npos) << Error();
    }
}

TEST_F(CntPack, SkinnedModelsLightsAndSplinesLoadWithTheirValues)
{
    QV::Model* bar = MakeSkinnedBar();
    qv_Model_SetName(bar, "Bar");
    // The skinned model has to exist as a file, because the scene stores only its name and the
    // loader reads the geometry and bones from the model folder.
    ASSERT_EQ(qv_Model_SaveMDL((dir / "Models" / "Bar").c_str(), bar, false, true), 0);
    bar->Release();
    const std::string xml = "<Scene><Lump name=\"Room\">"
                            "<Lump name=\"Arm\"><SkinnedModel name=\"Bar\"/></Lump>"
                            "<Lump name=\"Sun\"><Light kind=\"directional\" colour=\"1 0.5 0.25\" range=\"300\"/></Lump>"
                            "<Lump name=\"Lamp\"><Light kind=\"spot\" colour=\"0 1 0 0.5\" range=\"20\" inner=\"10\" outer=\"30\"/></Lump>"
                            "<Lump name=\"Path\"><Spline closed=\"1\" points=\"0 0 0  1 2 3  4 5 6\"/></Lump>"
                            "</Lump></Scene>";
    for (const char* options : {"", "--short-names"}) {
        SCOPED_TRACE(options);
        ASSERT_EQ(Pack(xml, "Room.CNT", options), 0) << Error();
        QV::Lump* scene = qv_Lump_Create("Room");
        ASSERT_TRUE(scene) << qv_GetLastError();
        auto* skinned = dynamic_cast<QV::SkinnedModel*>(qv_Lump_FindByName("Arm", scene)->object);
        ASSERT_TRUE(skinned);
        // Each link is tested before the next is followed, so a model that lost its skin data
        // fails the test here and does not crash it on the bone count.
        ASSERT_TRUE(skinned->model && skinned->model->prep && skinned->model->prep->skin);
        EXPECT_STREQ(skinned->model->name, "Bar");
        EXPECT_EQ(skinned->model->prep->skin->boneCount, 2);
        EXPECT_EQ(skinned->pose.size(), 16u);
        struct Want {
            const char* lump;
            int kind;
            float colour[4], range, inner, outer;
        } wants[] = {{"Sun", 1, {1, 0.5f, 0.25f, 1}, 300, 22.5f, 45}, {"Lamp", 2, {0, 1, 0, 0.5f}, 20, 10, 30}};
        for (const Want& w : wants) {
            auto* light = dynamic_cast<QV::Light*>(qv_Lump_FindByName(w.lump, scene)->object);
            ASSERT_TRUE(light) << w.lump;
            EXPECT_EQ(light->kind, w.kind);
            for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(light->colour[i], w.colour[i]) << w.lump << i;
            EXPECT_FLOAT_EQ(light->range, w.range);
            EXPECT_FLOAT_EQ(light->innerCone, w.inner);
            EXPECT_FLOAT_EQ(light->outerCone, w.outer);
        }
        auto* spline = dynamic_cast<QV::Spline*>(qv_Lump_FindByName("Path", scene)->object);
        ASSERT_TRUE(spline);
        ASSERT_EQ(spline->points.size(), 3u);
        // Nine numbers make three points, and the eighth is the y of the last one. The closed
        // attribute arrives as flag value 1.
        EXPECT_EQ(spline->points[2].y, 5.0f);
        EXPECT_EQ(spline->flags, 1u);
        qv_Lump_Destroy(scene);
    }
}

} // namespace
