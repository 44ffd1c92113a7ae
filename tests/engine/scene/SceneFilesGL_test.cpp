// Scenes and skinned models from our tools' files, drawn on the OpenGL device under Xvfb and
// llvmpipe and compared with reference pictures as the render core's scene test is
// (PictureCheck.h), 320 x 180:
// - the duel table: a scene description written here, packed by cntpack and loaded by name
//   through qv_Lump_Create, with a table, ten cards (one of them textured), a camera, a
//   directional light, a camera-aligned model and a mirrored lump (the face card's texture file
//   made by tdxpack);
// - the two-bone bar of the model tests, made by mdlpack from its glTF and bent by the track
//   anmpack samples from the same file, skinned on the GPU at frame 15; the picture must also
//   cover, within one pixel, every vertex the CPU skinning gives, and miss where the unbent
//   tip would be.
// The test walks the tree itself where the frame's capture would, as the scene test does.
// BRANNOC_UPDATE_REFERENCES=1 rewrites the references.
#include "MdlSources.h"
#include "engine/data/FileSystem.h"
#include "engine/render/Display.h"
#include "engine/render/GLTestWindow.h"
#include "engine/render/Image.h"
#include "engine/render/Material.h"
#include "engine/render/MaterialPass.h"
#include "engine/render/PictureCheck.h"
#include "engine/render/RenderLock.h"
#include "engine/render/RenderTargets.h"
#include "engine/render/ShaderCache.h"
#include "engine/render/StateCache.h"
#include "engine/render/TextureFile.h"
#include "engine/render/VertexShaderTable.h"
#include "engine/scene/AnimFile.h"
#include "engine/scene/AnimPose.h"
#include "engine/scene/Camera.h"
#include "engine/scene/CntFile.h"
#include "engine/scene/FormMesh.h"
#include "engine/scene/Light.h"
#include "engine/scene/LightConstants.h"
#include "engine/scene/Lump.h"
#include "engine/scene/MdlFile.h"
#include "engine/scene/Model.h"
#include "engine/scene/ModelData.h"
#include "engine/scene/ModelDraw.h"
#include "engine/scene/SceneMaterials.h"
#include "engine/scene/SkinData.h"
#include "engine/scene/SkinnedModel.h"
#include "engine/scene/World.h"
#include "engine/system/ErrorCodes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace QV;

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 320, kHeight = 180;
constexpr uint32_t kBackground = 0xFF283040;

// The duel table: a table, ten cards in a row (the fourth shows a face), the camera above the
// near edge looking down on it, the sun, a camera-aligned gem standing at the right and a
// mirrored wedge (a box longer on one side of its centre) lying across the far edge.
std::string DuelTable()
{
    std::string s = "<Scene>\n<Lump name=\"Duel\">\n"
                    "  <Lump name=\"Table\" matrix=\"1 0 0 0 1 0 0 0 1 0 -0.1 0\"><Model name=\"Table\"/></Lump>\n";
    for (int i = 0; i < 10; ++i) {
        char m[160];
        std::snprintf(m, sizeof m, "1 0 0 0 1 0 0 0 1 %.2f 0.01 -0.6", -3.6 + 0.8 * i);
        s += "  <Lump name=\"Card" + std::to_string(i) + "\" matrix=\"" + m + "\"><Model name=\"" +
             (i == 3 ? "Face" : "Card") + "\"/></Lump>\n";
    }
    s += "  <Lump name=\"Eye\" matrix=\"1 0 0  0 0.8192 0.5736  0 -0.5736 0.8192  0 4.2 -6.2\">"
         "<Camera fov=\"45\" near=\"0.5\" far=\"100\"/></Lump>\n"
         "  <Lump name=\"Sun\" matrix=\"0.7071 0 -0.7071  -0.4082 0.8165 -0.4082  0.5774 -0.5774 0.5774  0 5 0\">"
         "<Light kind=\"directional\" colour=\"1 0.95 0.85 1\" range=\"500\"/></Lump>\n"
         "  <Lump name=\"Glow\" matrix=\"1 0 0 0 1 0 0 0 1 3.2 1.2 0.8\"><AlignedModel name=\"Gem\"/></Lump>\n"
         "  <Lump name=\"Mirror\" codes=\"7\" matrix=\"0 0 1  0 1 0  1 0 0  0 0.01 1.2\"><Model name=\"Wedge\"/></Lump>\n"
         "</Lump>\n</Scene>\n";
    return s;
}

int RunTool(const std::string& command) { return std::system(command.c_str()); }

class SceneFilesGL : public ::testing::Test {
protected:
    void SetUp() override
    {
        ctx = &qvtest::GLContext::Get();
        ASSERT_TRUE(ctx->device != nullptr) << "OpenGL device: " << ctx->error;
        device = ctx->device.get();
        qv_RenderLock_Create();
        qv_Shader_SetRequiredPixelLevel(1);
        qvPresentParams params;
        params.width = kWidth;
        params.height = kHeight;
        ASSERT_EQ(qv_Display_UseDevice(device, params), 0);
        qv_VertexShaderTable_Reset();
        qvShaderFeatures = 0;
        qvRenderPassFlags = 0;
        qv_Scene_UseRenderMaterials();
        Material* lit = qv_Material_CreateDefault();
        lit->drawFlags |= 0x8; // lit per vertex
        qv_Material_Rebuild(lit, QV_MATERIAL_REBUILD_ALL);
        world = qv_World_Find("DefaultWorld");
        ASSERT_NE(world, nullptr);
        dir = fs::temp_directory_path() / ("scenefiles_gl_" + std::to_string(getpid()));
        fs::create_directories(dir / "Lumps");
        fs::create_directories(dir / "Models");
        ASSERT_EQ(qv_FileSystem_MountFolder((dir / "Lumps").string(), "#LUMP"), 0);
        ASSERT_EQ(qv_FileSystem_MountFolder((dir / "Models").string(), "#MODEL"), 0);
    }
    void TearDown() override
    {
        for (Lump* l : made) qv_Lump_Destroy(l);
        for (Material* m : materials) qv_Material_Release(m);
        qv_Material_ReleaseDefault();
        for (qvImage* i : images) qv_Image_Release(i);
        qv_DynamicVB_ReleasePool();
        qv_VertexShaderTable_Release();
        qv_Render_ReleaseTargets();
        qv_Render_TakeBackBufferReferences();
        qv_Model_FreeAll();
        qv_Model_SetMaterialHooks({});
        qv_FileSystem_UnmountFolder((dir / "Lumps").string());
        qv_FileSystem_UnmountFolder((dir / "Models").string());
        fs::remove_all(dir);
    }

    Lump* Keep(Lump* lump)
    {
        qv_Lump_Attach(lump, world->root);
        made.push_back(lump);
        return lump;
    }

    // The frame's part for one picture: world matrices, set-up and capture of every lump under
    // the world's root, the light table and vertex lights, then each captured item drawn.
    int DrawFrame(qvImage* target, Camera* camera, qvM44& viewProjection)
    {
        qv_World_Prepare(world);
        const qvLumpPass pass{qv_World_PassStamp(), world->root, false};
        qvModelSetupContext setup;
        setup.world = world;
        qvCaptureLists lists;
        for (Lump* l = world->root; l; l = qv_Lump_NextInTree(l, world->root)) {
            qv_Lump_UpdateWorldMatrix(pass, l, pass.stamp);
            if (!l->object || !(l->flags & LUMP_ACTIVE)) continue;
            if (l->flags & LUMP_NEEDS_SETUP) {
                l->object->SetupForWorld(&setup, l);
                l->flags &= ~LUMP_NEEDS_SETUP;
            }
            // What the frame's classification does for a skinned lump it sees.
            if (auto* skinned = dynamic_cast<SkinnedModel*>(l->object)) qv_SkinnedPose_Update(skinned, skinned->anim, l);
            l->object->Capture(l, 1, &lists);
        }
        qv_World_PackLights(world);
        const qvLightTable& table = qv_Lights_Table();
        qvVertexLights.count = uint32_t(table.count);
        for (int i = 0; i < table.count; ++i) {
            qvVertexLights.kinds[i] = uint8_t(table.lights[i].kind);
            const qvSceneLightParams& p = table.lights[i].light->Params();
            const float colour[4] = {p.colour[0] * p.intensity, p.colour[1] * p.intensity, p.colour[2] * p.intensity, 1};
            qv_SetVertexShaderConstants(31 + 3 * i, colour, 1);
        }
        if (!depth) depth = device->CreateDepthStencilSurface(kWidth, kHeight, FMT_D24S8, 0, 0);
        EXPECT_NE(depth, nullptr);
        qv_Render_SetTargets(&target, 1, depth.get());
        device->Clear(CLEAR_TARGET | CLEAR_ZBUFFER, kBackground, 1.0f, 0);
        // The frame's utility constants (c2.x scales the blend bytes back to register numbers).
        qv_Shader_SetFrameConstants(2.0f);
        const float ambient[4] = {0.25f, 0.25f, 0.3f, 1};
        qv_SetVertexShaderConstants(19, ambient, 1);
        std::memcpy(qv_Material_DrawState().ambient, ambient, sizeof ambient);

        const float aspect = float(kWidth) / float(kHeight);
        qv_Camera_SetAspect(camera, aspect);
        qvModelDrawView view;
        view.view = qv_Camera_GetViewMatrix(camera);
        qv_Camera_GetViewProjectionForAspect(camera, viewProjection, aspect);
        std::memcpy(view.viewProjection, &viewProjection.m[0][0], sizeof view.viewProjection);
        view.camera = camera->owner ? camera->owner->worldMatrix : qv_M34_Identity();
        int drawn = 0;
        for (const auto& list : lists.lists)
            for (const qvCaptureItem& item : list) {
                item.lump->object->Draw(reinterpret_cast<uintptr_t>(&view), reinterpret_cast<uintptr_t>(&item), 0);
                ++drawn;
            }
        qv_StateCache_ApplyOutputRecord(qv_Intern_OutputState({}), 0);
        qv_Display_EndScene();
        qvVertexLights = {};
        return drawn;
    }

    std::vector<uint32_t> Pixels(qvImage* image)
    {
        std::vector<uint32_t> out(size_t(image->width) * size_t(image->height));
        EXPECT_EQ(qv_LockImgMap(image, -1, true), 0);
        for (int y = 0; y < image->height; ++y) std::memcpy(&out[size_t(y * image->width)], image->pixels + y * image->pitch, size_t(image->width) * 4);
        qv_Image_Unlock(image, -1);
        return out;
    }
    void Compare(const std::vector<uint32_t>& got, const char* name)
    {
        const std::string reference = std::string(BRANNOC_SOURCE_DIR) + "/tests/engine/scene/references/" + name + ".png";
        const char* update = std::getenv("BRANNOC_UPDATE_REFERENCES");
        if (update && std::string(update) == "1") {
            ASSERT_TRUE(qvtest::WritePng(reference, got, kWidth, kHeight, true));
            GTEST_SKIP() << "reference written: " << reference;
        }
        std::vector<uint32_t> want;
        int w = 0, h = 0;
        ASSERT_TRUE(qvtest::ReadPng(reference, want, w, h)) << "no reference picture " << reference;
        ASSERT_EQ(w, kWidth);
        ASSERT_EQ(h, kHeight);
        const qvtest::PictureResult result = qvtest::ComparePicture(got, want, kWidth, kHeight, {}, name);
        EXPECT_TRUE(result.passed) << result.message;
    }
    qvImage* Target(const char* name)
    {
        qvImage* image = qv_Image_Create(name, kWidth, kHeight, QV_IMAGE_ARGB8888, 0, QV_IMAGE_USE_TARGET);
        images.push_back(image);
        return image;
    }
    // Every group of the model drawn with material (one reference a group).
    static void Paint(Model* model, Material* material)
    {
        ASSERT_TRUE(model && model->prep && model->prep->groupCount() > 0);
        for (qvModelGroup& g : model->prep->material_groups) {
            material->AddRef();
            if (g.material) qv_Material_Release(g.material);
            g.material = material;
        }
    }
    void SaveModel(QV::Model* model, const char* name)
    {
        qv_Model_SetName(model, name);
        ASSERT_EQ(qv_Model_SaveMDL((dir / "Models" / name).c_str(), model, false, true), 0);
        model->Release();
    }

    qvtest::GLContext* ctx = nullptr;
    GLGfxDevice* device = nullptr;
    qvWorld* world = nullptr;
    fs::path dir;
    std::vector<Lump*> made;
    std::vector<Material*> materials;
    std::vector<qvImage*> images;
    GfxSurfacePtr depth;
};

} // namespace

TEST_F(SceneFilesGL, TheDuelTableFromItsSceneFile)
{
    const float table[6] = {-4.4f, -0.1f, -2.4f, 4.4f, 0.1f, 2.4f};
    const float card[6] = {-0.3f, 0, -0.45f, 0.3f, 0.04f, 0.45f};
    const float wedge[6] = {-0.2f, 0, -0.5f, 0.2f, 0.3f, 1.5f};
    SaveModel(qv_FormMesh_Box("Table", table), "Table");
    SaveModel(qv_FormMesh_Box("Card", card), "Card");
    SaveModel(qv_FormMesh_Box("Face", card), "Face");
    SaveModel(qv_FormMesh_Cube("Gem", 0.6f), "Gem");
    SaveModel(qv_FormMesh_Box("Wedge", wedge), "Wedge");
    std::ofstream(dir / "duel.xml") << DuelTable();
    ASSERT_EQ(RunTool(std::string(CNTPACK_PATH) + " " + (dir / "duel.xml").string() + " " + (dir / "Lumps" / "Duel.CNT").string()), 0);

    Lump* scene = qv_Lump_Create("Duel");
    ASSERT_TRUE(scene) << qv_GetLastError();
    Keep(scene);
    EXPECT_EQ(qv_Lump_ChildCount(scene), 15);
    Lump* eye = qv_Lump_FindByName("Eye", scene);
    Lump* sun = qv_Lump_FindByName("Sun", scene);
    ASSERT_TRUE(eye && sun);
    auto* camera = dynamic_cast<Camera*>(eye->object);
    ASSERT_TRUE(camera);
    qv_World_AddCameras(world, eye);
    qv_World_AddLights(world, sun);
    EXPECT_NE(qv_Lump_FindByName("Mirror", scene)->flags & LUMP_MIRRORED, 0u);

    // The face card's picture, a frame round a red field with a pale diamond, drawn here and
    // made a texture file by tdxpack.
    std::vector<uint32_t> face(64 * 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const bool frame = x < 6 || y < 6 || x >= 58 || y >= 58;
            const bool diamond = std::abs(x - 32) + std::abs(y - 32) < 18;
            face[size_t(y * 64 + x)] = frame ? 0xFFE0C060 : diamond ? 0xFFF0F0E0
                                                                    : 0xFFB02020;
        }
    ASSERT_TRUE(qvtest::WritePng((dir / "face.png").string(), face, 64, 64, true));
    ASSERT_EQ(RunTool(std::string(TDXPACK_PATH) + " " + (dir / "face.png").string() + " " + (dir / "CardFace.tdx").string() + " --format A8R8G8B8"), 0);
    qvImage* picture = qv_Image_LoadTdx((dir / "CardFace").c_str());
    ASSERT_TRUE(picture && picture->texture) << qv_Image_LastFileError();
    images.push_back(picture);
    auto* faceMaterial = new Material("CardFaceMat", picture);
    faceMaterial->drawFlags |= 0x8;
    qv_Material_Rebuild(faceMaterial, QV_MATERIAL_REBUILD_ALL);
    materials.push_back(faceMaterial);
    Paint(qv_Lump_FindByName("Card3", scene)->object->GetModel(), faceMaterial);

    // The models' files name no materials of ours: the table is given its felt, the cards their
    // backs and the wedge its wood, lit per vertex.
    const struct {
        const char* lump;
        const char* material;
        uint32_t argb;
    } paints[] = {{"Table", "Felt", 0xFF2E7040}, {"Card0", "CardBack", 0xFF3050B0}, {"Mirror", "Wood", 0xFFA07040}};
    for (const auto& paint : paints) {
        auto* material = new Material(paint.material, paint.argb);
        material->drawFlags |= 0x8;
        qv_Material_Rebuild(material, QV_MATERIAL_REBUILD_ALL);
        materials.push_back(material);
        Paint(qv_Lump_FindByName(paint.lump, scene)->object->GetModel(), material);
    }

    qvImage* target = Target("duel_table");
    qvM44 viewProjection;
    EXPECT_EQ(DrawFrame(target, camera, viewProjection), 13); // the table, ten cards, the glow, the mirror
    Compare(Pixels(target), "duel_table");
}

TEST_F(SceneFilesGL, TheBarBentOnTheGpuWhereTheCpuPutsIt)
{
    std::ofstream(dir / "bar.gltf") << BarGltf(true);
    ASSERT_EQ(RunTool(std::string(MDLPACK_PATH) + " " + (dir / "bar.gltf").string() + " " + (dir / "Models" / "Bar.MDL").string()), 0);
    ASSERT_EQ(RunTool(std::string(ANMPACK_PATH) + " " + (dir / "bar.gltf").string() + " " + (dir / "bar.ANM").string()), 0);
    std::ifstream in(dir / "bar.ANM", std::ios::binary);
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::unique_ptr<qvSkeletalAnim> track = qv_SkeletalAnim_Read(file.data(), file.size(), "bar");
    ASSERT_TRUE(track);
    Model* bar = qv_Model_Load("Bar");
    ASSERT_TRUE(bar && bar->prep && bar->prep->skin);
    EXPECT_EQ(bar->prep->skin->boneCount, 2);

    Lump* lump = Keep(qv_Lump_New("Bar"));
    SkinnedModel* skinned = qv_Lump_WrapSkinned(lump, bar);
    bar->Release(); // the skinned model holds its own
    ASSERT_TRUE(skinned);
    skinned->anim.track = track.get();
    skinned->anim.frame = 15; // the tip turned 45 degrees
    Lump* eye = Keep(qv_Lump_CreateCamera(45));
    eye->matrix.P = {1.0f, 0.5f, -4.0f};
    auto* camera = dynamic_cast<Camera*>(eye->object);
    qv_World_AddCameras(world, eye);
    const float white[4] = {1, 1, 1, 1};
    Lump* sun = Keep(qv_Lump_New("Sun"));
    Light* light = qv_Light_Create(nullptr, white, sun, 1, 500, 22.5f, 45, 1, 0, 0, 0, 0.003f, 20, 20);
    ASSERT_TRUE(light);
    qv_Lump_SetObject(sun, light);
    light->Release(); // the lump holds its own
    sun->matrix.Z = {0.3f, -0.3f, 0.905f};
    qv_World_AddLights(world, sun);

    qvImage* target = Target("skinned_bar");
    qvM44 vp;
    EXPECT_EQ(DrawFrame(target, camera, vp), 1);
    const std::vector<uint32_t> got = Pixels(target);
    Compare(got, "skinned_bar");

    // Every CPU-skinned vertex, projected, lies on a drawn pixel or next to one.
    std::vector<float> cpu;
    qv_SkinnedPose_SkinVertices(bar, skinned, cpu);
    ASSERT_EQ(cpu.size(), size_t(bar->prep->vertexCount) * 3);
    const auto pixelOf = [&](const qvV3& p, int& px, int& py) {
        const float* m = &vp.m[0][0];
        const float x = p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12];
        const float y = p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13];
        const float w = p.x * m[3] + p.y * m[7] + p.z * m[11] + m[15];
        px = int(std::floor((x / w + 1) * 0.5f * kWidth));
        py = int(std::floor((1 - y / w) * 0.5f * kHeight));
    };
    const auto drawnNear = [&](int px, int py) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int x = px + dx, y = py + dy;
                if (x >= 0 && y >= 0 && x < kWidth && y < kHeight && (got[size_t(y * kWidth + x)] & 0xFFFFFF) != (kBackground & 0xFFFFFF))
                    return true;
            }
        return false;
    };
    int tipVertices = 0;
    for (int v = 0; v < bar->prep->vertexCount; ++v) {
        const qvV3 p{cpu[size_t(3 * v)], cpu[size_t(3 * v + 1)], cpu[size_t(3 * v + 2)]};
        int px = 0, py = 0;
        pixelOf(p, px, py);
        EXPECT_TRUE(drawnNear(px, py)) << "vertex " << v << " at (" << p.x << ", " << p.y << ", " << p.z << ") pixel " << px << ", " << py;
        if (p.x > 1.6f) ++tipVertices;
    }
    EXPECT_GT(tipVertices, 0);
    // Where the unbent tip's end would be, nothing is drawn.
    int px = 0, py = 0;
    pixelOf({1.95f, 0, -0.1f}, px, py);
    EXPECT_FALSE(drawnNear(px, py)) << px << ", " << py;
}
