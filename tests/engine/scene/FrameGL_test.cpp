// Frames drawn on the OpenGL device under Xvfb and llvmpipe through the frame's own tasks (a
// render-to-texture viewport: begin image, clear, the scene render, end image, run by the
// world's finish) and compared with reference pictures as the render core's scene test is
// (PictureCheck.h): an opaque lump, three crossing blended quads, a flagged child, a sky and
// fog. BRANNOC_UPDATE_REFERENCES=1 rewrites the references.
#include "engine/render/Display.h"
#include "engine/render/Draw2D.h"
#include "engine/render/GLTestWindow.h"
#include "engine/render/Image.h"
#include "engine/render/Material.h"
#include "engine/render/PictureCheck.h"
#include "engine/render/RenderLock.h"
#include "engine/render/RenderTargets.h"
#include "engine/render/ShaderCache.h"
#include "engine/render/StateCache.h"
#include "engine/render/VertexFormat.h"
#include "engine/render/VertexShaderTable.h"
#include "engine/scene/Camera.h"
#include "engine/scene/FormMesh.h"
#include "engine/scene/Frame.h"
#include "engine/scene/LightConstants.h"
#include "engine/scene/Lump.h"
#include "engine/scene/Model.h"
#include "engine/scene/ModelCompile.h"
#include "engine/scene/ModelData.h"
#include "engine/scene/SceneMaterials.h"
#include "engine/scene/ShadowTasks.h"
#include "engine/scene/World.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace QV;

namespace {

struct Sun : SceneLight {
    int LightKind() const override { return 1; }
};

qvM34 Placed(float x, float y, float z)
{
    qvM34 m = qv_M34_Identity();
    m.P = {x, y, z};
    return m;
}

// A w x h quad in its lump's z = 0 plane, both faces drawn, in one material.
Lump* Quad(const char* name, float w, float h, Material* material)
{
    Model* model = qv_Model_Create(4, 2);
    const qvV3 corners[4] = {{-w / 2, -h / 2, 0}, {w / 2, -h / 2, 0}, {w / 2, h / 2, 0}, {-w / 2, h / 2, 0}};
    for (int i = 0; i < 4; ++i) model->geometry->vertices[i].position = corners[i];
    const int faces[2][3] = {{0, 2, 1}, {0, 3, 2}};
    for (int f = 0; f < 2; ++f)
        for (int k = 0; k < 3; ++k) {
            model->geometry->faces[f].corner[k] = faces[f][k];
            model->geometry->faces[f].colour[k] = 0xFFFFFFFF;
            model->geometry->faces[f].material = material;
        }
    qv_Model_SetBoundsFromGeometry(model);
    qv_Model_SetName(model, name);
    EXPECT_EQ(qv_Model_UpdateVertexBuffers(model, QV_MODEL_COMPILE_ALL), 0);
    Lump* lump = qv_Lump_CreateWithObject(name, model);
    model->Release();
    return lump;
}

class FrameGL : public ::testing::Test {
protected:
    void SetUp() override
    {
        ctx = &qvtest::GLContext::Get();
        ASSERT_TRUE(ctx->device != nullptr) << "OpenGL device: " << ctx->error;
        qv_RenderLock_Create();
        qv_Shader_SetRequiredPixelLevel(1);
        qvPresentParams params;
        params.width = params.height = 256;
        ASSERT_EQ(qv_Display_UseDevice(ctx->device.get(), params), 0);
        qv_VertexShaderTable_Reset();
        qvShaderFeatures = 0;
        qvRenderPassFlags = 0;
        qv_Scene_UseRenderMaterials();
        Material* lit = qv_Material_CreateDefault();
        lit->drawFlags |= 0x8;
        qv_Material_Rebuild(lit, QV_MATERIAL_REBUILD_ALL);
        world = qv_World_Create("frame pictures");
        viewport = qv_Viewport_Create(0, 256, 256);
        viewport->world = world;
        ASSERT_TRUE(qv_Viewport_CreateRenderTarget(viewport, 256, 256, QV_IMAGE_ARGB8888));
        viewport->flags |= QV_VIEWPORT_TO_IMAGE | QV_VIEWPORT_CLEAR_COLOUR | QV_VIEWPORT_CLEAR_DEPTH;
        viewport->clearColour = 0xFF283040;
        viewport->ambientColour = 0xFF404850;
        qv_Viewport_SetClipPlanes(viewport, 0.5f, 60.0f);
        viewport->camera = Keep(qv_Lump_CreateCamera(45));
        viewport->camera->matrix = Placed(0, 1.0f, -4.0f);
        qv_World_AddCameras(world, viewport->camera);
        viewport->scene = Keep(qv_Lump_New("scene"));
        auto* sun = new Sun();
        sun->m_params.colour[0] = 1.0f, sun->m_params.colour[1] = 0.95f, sun->m_params.colour[2] = 0.85f;
        Lump* sunLump = qv_Lump_CreateWithObject("sun", sun);
        sun->Release();
        qvM34 m = qv_M34_Identity();
        const float s = 1 / std::sqrt(3.0f);
        m.Z = {s, -s, s};
        m.X = {1 / std::sqrt(2.0f), 0, -1 / std::sqrt(2.0f)};
        qv_V3_Cross(m.Z, m.X, m.Y);
        sunLump->matrix = m;
        qv_Lump_Attach(sunLump, viewport->scene);
        qv_World_AddLights(world, sunLump);
    }
    void TearDown() override
    {
        qv_Viewport_Destroy(viewport);
        for (Lump* l : kept) qv_Lump_Destroy(l);
        for (Material* m : materials) qv_Material_Release(m);
        qv_Material_ReleaseDefault();
        qv_DynamicVB_ReleasePool();
        qv_VertexShaderTable_Release();
        qv_Render_ReleaseTargets();
        qv_Render_TakeBackBufferReferences();
        qv_Model_SetMaterialHooks({});
        qvVertexLights = {};
    }
    std::vector<Lump*> BlendedScene();
    Lump* Keep(Lump* l)
    {
        kept.push_back(l);
        return l;
    }
    Lump* Add(Lump* lump, const qvM34& matrix, Lump* parent = nullptr)
    {
        lump->matrix = matrix;
        qv_Lump_Attach(lump, parent ? parent : viewport->scene);
        return lump;
    }
    Material* Blended(const char* name, uint32_t argb)
    {
        auto* m = new Material(name, argb);
        m->drawFlags |= QV_MDF_ALWAYS_TRANSLUCENT | QV_MDF_DOUBLE_SIDED;
        qv_Material_Rebuild(m, QV_MATERIAL_REBUILD_ALL);
        materials.push_back(m);
        return m;
    }
    // The frame's work for one world: preparation, the image viewport's tasks, the finish.
    void Frame()
    {
        qv_Shader_SetFrameConstants(QV_PACKED_NORMAL_SCALE);
        qv_World_Prepare(world);
        ASSERT_TRUE(qv_Viewport_QueueImageJob(viewport));
        qv_Render_FinishWorld(world);
        qv_StateCache_ApplyOutputRecord(qv_Intern_OutputState({}), 0);
        qv_Display_EndScene();
    }
    // The viewport's picture, row by row.
    std::vector<uint32_t> Pixels()
    {
        qvImage* image = viewport->target;
        std::vector<uint32_t> got(size_t(image->width) * size_t(image->height));
        EXPECT_EQ(qv_LockImgMap(image, -1, true), 0);
        for (int y = 0; y < image->height; ++y) std::memcpy(&got[size_t(y * image->width)], image->pixels + y * image->pitch, size_t(image->width) * 4);
        qv_Image_Unlock(image, -1);
        return got;
    }
    void Compare(const char* name)
    {
        std::vector<uint32_t> got = Pixels();
        const std::string reference = std::string(BRANNOC_SOURCE_DIR) + "/tests/engine/scene/references/" + name + ".png";
        const char* update = std::getenv("BRANNOC_UPDATE_REFERENCES");
        if (update && std::string(update) == "1") {
            ASSERT_TRUE(qvtest::WritePng(reference, got, 256, 256, false));
            GTEST_SKIP() << "reference written: " << reference;
        }
        std::vector<uint32_t> want;
        int w = 0, h = 0;
        ASSERT_TRUE(qvtest::ReadPng(reference, want, w, h)) << "no reference picture " << reference;
        ASSERT_EQ(w, 256);
        ASSERT_EQ(h, 256);
        // The picture has no alpha of its own worth comparing: the blends write it as they go.
        for (uint32_t& p : got) p |= 0xFF000000;
        const qvtest::PictureResult result = qvtest::ComparePicture(got, want, 256, 256, {}, name);
        EXPECT_TRUE(result.passed) << result.message;
    }

    qvtest::GLContext* ctx = nullptr;
    qvWorld* world = nullptr;
    qvViewport* viewport = nullptr;
    std::vector<Lump*> kept;
    std::vector<Material*> materials;
};

TEST_F(FrameGL, AnOpaqueLump)
{
    const float box[6] = {-1, -1, -1, 1, 1, 1};
    Lump* crate = Add(qv_FormLump_Box("crate", box), Placed(0, 1, 0));
    crate->matrix.X = {0.6f, 0, 0.8f};
    crate->matrix.Z = {-0.8f, 0, 0.6f};
    Frame();
    Compare("frame_opaque");
}

TEST_F(FrameGL, ShadowMapsDrawnOnTheDeviceLeaveTheSceneAlone)
{
    // A second sun that gives no light but has two split maps: its crops and shadow renders run
    // on the device (dummy target, depth textures, colour writes off and back on) before the
    // viewport draws the same crate as the opaque picture.
    qv_Shadow_InstallLightWork();
    const float none[4] = {0, 0, 0, 0};
    Light* shadowing = qv_Light_Create(nullptr, none, nullptr, 1, 100, 0, 0, 1, QV_LIGHT_SHADOWS | QV_LIGHT_SPLIT_MAPS, 256, 256, 0.0005f, 30, 30);
    qv_Light_SetShadowMapCount(shadowing, 2);
    ASSERT_EQ(shadowing->shadowMaps.size(), 2u);
    for (const qvImage* map : shadowing->shadowMaps) ASSERT_NE(map, nullptr);
    shadowing->splitCamera = dynamic_cast<Camera*>(viewport->camera->object);
    Lump* lamp = Keep(qv_Lump_CreateWithObject("shadowing sun", shadowing));
    shadowing->Release();
    qvM34 m = qv_M34_Identity();
    m.Y = {0, 0, 1};
    m.Z = {0, -1, 0};
    m.P = {0, 20, 0};
    lamp->matrix = m;
    qv_Lump_Attach(lamp, viewport->scene);
    qv_World_AddLights(world, lamp);
    const float box[6] = {-1, -1, -1, 1, 1, 1};
    Lump* crate = Add(qv_FormLump_Box("crate", box), Placed(0, 1, 0));
    crate->matrix.X = {0.6f, 0, 0.8f};
    crate->matrix.Z = {-0.8f, 0, 0.6f};
    crate->flags |= LUMP_SHADOW_LIST_1 | LUMP_SHADOW_LIST_2;
    std::vector<std::string> trace;
    Frame(); // the first frame places the scene in the world, where the next preparation finds the crate
    qv_Frame_SetTrace([](const char* e, const qvViewport*, void* user) { static_cast<std::vector<std::string>*>(user)->push_back(e); }, &trace);
    Frame();
    qv_Frame_SetTrace(nullptr, nullptr);
    qv_Shadow_RemoveLightWork();
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "shadow"), 2);
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "crop"), 2);
    Compare("frame_opaque");
    qv_Lump_Detach(lamp);
    qv_Render_ReleaseDummyTargets();
}

// The scene of the blended picture: a box behind three crossing blended quads (returned, red
// first) and a flagged child sorted with its parent.
std::vector<Lump*> FrameGL::BlendedScene()
{
    std::vector<Lump*> quads;
    const float box[6] = {-0.4f, -0.4f, -0.4f, 0.4f, 0.4f, 0.4f};
    Add(qv_FormLump_Box("behind", box), Placed(0, 1, 3));
    const uint32_t colours[3] = {0x70FF4040, 0x7040FF40, 0x704040FF};
    const char* names[3] = {"red", "green", "blue"};
    for (int i = 0; i < 3; ++i) {
        Lump* q = Add(Quad(names[i], 2.4f, 1.2f + 0.6f * float(i), Blended(names[i], colours[i])), Placed(0, 1, 0));
        const float a = float(i - 1) * 0.6f; // turned about y, all facing the camera
        q->matrix.X = {std::cos(a), 0, -std::sin(a)};
        q->matrix.Z = {std::sin(a), 0, std::cos(a)};
        quads.push_back(q);
    }
    // A flagged child sorted with its parent: drawn after it although it is farther away.
    Lump* parent = Add(Quad("parent", 1.0f, 1.0f, Blended("parent", 0xA0FFFF40)), Placed(-2.2f, 0.2f, 0));
    Lump* child = Add(Quad("child", 1.4f, 0.6f, Blended("child", 0xA040FFFF)), Placed(0.3f, 0, 1.0f), parent);
    child->flags |= 0x1000;
    return quads;
}

TEST_F(FrameGL, ThreeCrossingBlendedQuadsAndAFlaggedChild)
{
    BlendedScene();
    Frame();
    Compare("frame_blended");
}

// Frames where nothing moved draw the capture the view kept, to the same picture as the walk
// that made it; a move walks again (another picture), moving back walks too (the first picture),
// and once the view has settled it is drawn from a kept capture again within eight frames (a view
// refused twice in a row is kept only every few walks). Each step: what changes, whether the
// frame draws from the kept capture, and whether its picture is the first frame's.
TEST_F(FrameGL, FramesWhereNothingMovedDrawTheirKeptCaptureToTheSamePicture)
{
    Lump* red = BlendedScene()[0];
    const float x = red->matrix.P.x;
    struct Step {
        const char* what;
        float redX; // the red quad's x
        bool fromKept, samePicture;
    };
    const Step steps[] = {
        {"the first frame", x, false, true},
        {"nothing moved", x, true, true},
        {"nothing moved again", x, true, true},
        {"the red quad moved aside", x + 1.5f, false, false},
        {"moved back", x, false, true},
    };
    std::vector<uint32_t> first;
    auto frame = [&](const char* what, bool samePicture) {
        const uint64_t before = qv_Render_KeptCapturesDrawn();
        Frame();
        const std::vector<uint32_t> got = Pixels();
        if (first.empty()) first = got;
        EXPECT_EQ(got == first, samePicture) << what;
        return qv_Render_KeptCapturesDrawn() - before == 1;
    };
    for (const Step& step : steps) {
        red->matrix.P.x = step.redX;
        EXPECT_EQ(frame(step.what, step.samePicture), step.fromKept) << step.what;
    }
    int settled = 0;
    while (settled < 8 && !frame("settled", true)) ++settled;
    EXPECT_LT(settled, 8) << "the settled view is kept again";
    EXPECT_TRUE(frame("settled and kept", true));
    Compare("frame_blended");
}

TEST_F(FrameGL, ASkyAroundTheCameraAndFog)
{
    // The sky: a large box around the camera, drawn after the opaque list wherever the camera is.
    Material* skyMaterial = new Material("sky", 0xFF6080C0);
    skyMaterial->drawFlags |= QV_MDF_DOUBLE_SIDED;
    qv_Material_Rebuild(skyMaterial, QV_MATERIAL_REBUILD_ALL);
    materials.push_back(skyMaterial);
    const float skyBox[6] = {-40, -40, 25, 40, 40, 26};
    Lump* sky = Keep(qv_FormLump_Box("sky", skyBox));
    viewport->anchored = sky;
    const float box[6] = {-0.6f, -0.6f, -0.6f, 0.6f, 0.6f, 0.6f};
    for (int i = 0; i < 4; ++i) Add(qv_FormLump_Box("row", box), Placed(-2.0f + float(i) * 1.4f, 0.4f, float(i) * 4.0f));
    viewport->flags |= QV_VIEWPORT_FOG;
    viewport->fogColour = 0xFFB0B0B8;
    viewport->fogStart = 2, viewport->fogEnd = 80;
    viewport->fogStart2 = 2, viewport->fogEnd2 = 80;
    Frame();
    viewport->anchored = nullptr;
    Compare("frame_sky_fog");
}

TEST_F(FrameGL, ALumpDrawnInTheTwoDQueue)
{
    // The world's lights entered as a frame's finish enters them; nothing of the world is drawn.
    qv_World_Prepare(world);
    qv_Render_FinishWorld(world);
    qvRenderPassToken* pass = qv_Render_BeginImageTarget(viewport->target);
    const float background[4] = {0.16f, 0.19f, 0.25f, 1};
    qv_Render_Clear(true, true, background, 1.0f);
    const qvViewport* previous = qv_Draw2D_SetViewport(viewport);
    qv_Draw2D_Rect(0xFF806020, 16, 16, 96, 224, nullptr); // a panel the lump is drawn over
    const float box[6] = {-1, -1, -1, 1, 1, 1};
    Lump* crate = Keep(qv_FormLump_Box("queued crate", box));
    crate->matrix.X = {0.8f, 0, 0.6f};
    crate->matrix.Z = {-0.6f, 0, 0.8f};
    const qvV3 at{-1.5f, 1.5f, -6.0f}, look{0.25f, -0.25f, 1.0f};
    ASSERT_TRUE(qv_Draw2D_Lump(&at, crate, &look, 30.0f));
    EXPECT_NE(crate->flags & 0x40, 0u);
    qv_Draw2D_Rect(0x8020A040, 140, 180, 100, 40, nullptr); // queued after: drawn over the lump
    qv_Draw2D_Draw();
    EXPECT_EQ(crate->parent, nullptr) << "the queue's lump leaves the world again";
    qv_Draw2D_SetViewport(previous);
    qv_Render_EndPass(pass);
    qv_StateCache_ApplyOutputRecord(qv_Intern_OutputState({}), 0);
    qv_Display_EndScene();
    Compare("frame_lump_2d");
}

} // namespace

namespace {

// The set-up's sun is put out and a QV::Light takes its place, with the same direction and
// colour: no shadows, one shadow map or two split maps, over a crate standing above a floor, in a
// material lit per pixel.
class FrameGLShadows : public FrameGL {
protected:
    static Lump* InMaterial(Lump* lump, Material* material)
    {
        auto* model = dynamic_cast<Model*>(lump->object);
        EXPECT_NE(model, nullptr);
        if (!model) return lump;
        for (int f = 0; f < model->geometry->faceCount; ++f) model->geometry->faces[f].material = material;
        EXPECT_EQ(qv_Model_UpdateVertexBuffers(model, QV_MODEL_COMPILE_ALL), 0);
        return lump;
    }
    void Scene(int maps)
    {
        world->lightEntries[0].lump->flags &= ~LUMP_ACTIVE;
        // Lit per pixel: vertex lighting takes no shadow coordinates.
        lit = new Material("lit per pixel", 0xFFA0A0A0);
        lit->buildFlags |= 0x2;
        qv_Material_Rebuild(lit, QV_MATERIAL_REBUILD_ALL);
        materials.push_back(lit);
        qv_Shadow_InstallLightWork();
        const float colour[4] = {1.0f, 0.95f, 0.85f, 1};
        const uint32_t flags = maps == 0 ? 0u : maps == 1 ? QV_LIGHT_SHADOWS
                                                          : QV_LIGHT_SHADOWS | QV_LIGHT_SPLIT_MAPS;
        Light* sun = qv_Light_Create(nullptr, colour, nullptr, 1, 100, 0, 0, 1, flags, 256, 256, 0.0005f, 12, 12);
        if (maps == 2) {
            qv_Light_SetShadowMapCount(sun, 2);
            sun->splitCamera = dynamic_cast<Camera*>(viewport->camera->object);
        }
        Lump* lamp = qv_Lump_CreateWithObject("shadowing sun", sun);
        sun->Release();
        qvM34 m = qv_M34_Identity();
        m.Z = {0.3f, -0.9f, 0.3f};
        qv_V3_Normalise(m.Z);
        m.X = {1 / std::sqrt(2.0f), 0, -1 / std::sqrt(2.0f)};
        qv_V3_Cross(m.Z, m.X, m.Y);
        m.P = {-6, 20, -6};
        lamp->matrix = m;
        qv_Lump_Attach(lamp, viewport->scene);
        qv_World_AddLights(world, lamp);
        const float floorBox[6] = {-4, -0.1f, -3, 4, 0, 5};
        Lump* floor = Add(InMaterial(qv_FormLump_Box("floor", floorBox), lit), Placed(0, 0, 0));
        floor->flags |= LUMP_SHADOW_LIST_1;
        const float box[6] = {-0.6f, -0.6f, -0.6f, 0.6f, 0.6f, 0.6f};
        Lump* crate = Add(InMaterial(qv_FormLump_Box("crate", box), lit), Placed(0, 1.4f, 0.5f));
        crate->matrix.X = {0.6f, 0, 0.8f};
        crate->matrix.Z = {-0.8f, 0, 0.6f};
        crate->flags |= LUMP_SHADOW_LIST_1 | LUMP_SHADOW_LIST_2;
        // A post near the camera: under split maps its shadow falls in the first slice, the
        // crate's in the second.
        const float postBox[6] = {-0.15f, 0, -0.15f, 0.15f, 1.2f, 0.15f};
        Lump* post = Add(InMaterial(qv_FormLump_Box("post", postBox), lit), Placed(-1.2f, 0, -2.0f));
        post->flags |= LUMP_SHADOW_LIST_1 | LUMP_SHADOW_LIST_2;
        Frame(); // the first frame places the scene in the world, where the next preparation finds the lumps
        Frame();
        program = lit->currentProgram[0];
        qv_Shadow_RemoveLightWork();
        qv_Render_ReleaseDummyTargets();
    }
    Material* lit = nullptr;
    const QV::qvProgramRecord* program = nullptr;
};

TEST_F(FrameGLShadows, ADirectionalLightLitPerPixelGivesAProgram)
{
    // Its pixel shader reads the light vector of every light and, under a split light on the
    // device, the fragment position: both once failed to compile, and nothing was drawn.
    for (int maps : {0, 1, 2}) {
        SCOPED_TRACE(maps);
        Scene(maps);
        ASSERT_NE(program, nullptr);
        EXPECT_NE(program->pixelShader, nullptr);
        EXPECT_NE(program->vertexShader, nullptr);
        EXPECT_NE(uint32_t(program->registers[35]) & 0x8000u, 0u) << "lit per pixel";
        // The next scene's light enters a fresh world entry: the old one is put out.
        for (qvWorldLightEntry& e : world->lightEntries) e.lump->flags &= ~LUMP_ACTIVE;
    }
}

TEST_F(FrameGLShadows, APerPixelSunLightsTheFloorAndEachFaceByItsNormal)
{
    // Packed normals are unpacked with the frame constants' scale: with a scale of 0 every normal
    // was (-1, -1, -1), the floor faced away from the sun and drew with ambient light only.
    Scene(0);
    const std::vector<uint32_t> got = Pixels();
    auto red = [&](int x, int y) { return int((got[size_t(y * 256 + x)] >> 16) & 0xFF); };
    EXPECT_GT(red(128, 220), 120) << "the floor's diffuse light (ambient alone gives about 40)";
    EXPECT_GT(std::abs(red(112, 115) - red(146, 115)), 20) << "the crate's two sides face the sun differently: " << red(112, 115) << ", " << red(146, 115);
}

TEST_F(FrameGL, ASecondLightLightsAsTheFirstDoes)
{
    // The set-up's sun goes dark and a QV::Light behind it in the world's list gives its light:
    // the vertex-lit program reads every light's registers, so every light's direction is loaded.
    auto* first = dynamic_cast<SceneLight*>(world->lightEntries[0].lump->object);
    ASSERT_NE(first, nullptr);
    first->m_params.colour[0] = first->m_params.colour[1] = first->m_params.colour[2] = 0;
    const float colour[4] = {1.0f, 0.95f, 0.85f, 1};
    Light* second = qv_Light_Create(nullptr, colour, nullptr, 1, 100, 0, 0, 1, 0, 256, 256, 0.0005f, 30, 30);
    Lump* lamp = qv_Lump_CreateWithObject("second sun", second);
    second->Release();
    qvM34 m = qv_M34_Identity();
    const float s = 1 / std::sqrt(3.0f);
    m.Z = {s, -s, s};
    m.X = {1 / std::sqrt(2.0f), 0, -1 / std::sqrt(2.0f)};
    qv_V3_Cross(m.Z, m.X, m.Y);
    lamp->matrix = m;
    qv_Lump_Attach(lamp, viewport->scene);
    qv_World_AddLights(world, lamp);
    ASSERT_EQ(world->lightEntries.size(), 2u);
    const float box[6] = {-1, -1, -1, 1, 1, 1};
    Lump* crate = Add(qv_FormLump_Box("crate", box), Placed(0, 1, 0));
    crate->matrix.X = {0.6f, 0, 0.8f};
    crate->matrix.Z = {-0.8f, 0, 0.6f};
    Frame(); // the first frame places the scene in the world
    Frame();
    Compare("frame_opaque");
}

} // namespace

namespace {

// The crate's and the post's shadows on the floor under one map and under two split maps. The
// pixel shader compares each tap's depth with the map's (it once took the stored depth for the
// answer and shadowed everything), the vertex registers hold the maps' texture matrices, and a
// split map is picked by its coordinates holding the pixel.
class FrameGLShadowPictures : public FrameGLShadows, public ::testing::WithParamInterface<int> {};

TEST_P(FrameGLShadowPictures, TheCrateAndThePostShadowTheFloor)
{
    const int maps = GetParam();
    qv_Viewport_SetClipPlanes(viewport, 0.5f, 12.0f); // two slices split a few units from the camera
    Scene(maps);
    const std::vector<uint32_t> got = Pixels();
    auto red = [&](int x, int y) { return int((got[size_t(y * 256 + x)] >> 16) & 0xFF); };
    EXPECT_GT(red(200, 200), 150) << "the floor in the sun";
    EXPECT_LT(red(140, 155), 60) << "the crate's shadow: ambient light only";
    EXPECT_LT(red(80, 185), 60) << "the post's shadow";
    Compare(maps == 1 ? "frame_shadow_one_map" : "frame_shadow_split_maps");
}

INSTANTIATE_TEST_SUITE_P(Maps, FrameGLShadowPictures, ::testing::Values(1, 2));

} // namespace
