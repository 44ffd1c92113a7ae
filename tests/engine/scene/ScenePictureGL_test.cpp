// A scene drawn on the OpenGL device under Xvfb and llvmpipe and compared with reference pictures
// as the render core's scene test is (PictureCheck.h): "DefaultWorld" with a camera lump and a
// directional light, the debug box, sphere and capsule of the collision forms under the default
// material lit, one box mirrored and one carrying an override material; then the same frame with
// the model debug aids of "qv_ModelDebug all". The test walks the tree itself where the frame's
// capture would (world matrices, per-world set-up, capture into the five lists) and loads the
// frame constants and the vertex lights' colours that the frame's light upload writes.
// BRANNOC_UPDATE_REFERENCES=1 rewrites the references.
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
#include "engine/render/VertexFormat.h"
#include "engine/render/VertexShaderTable.h"
#include "engine/scene/Camera.h"
#include "engine/scene/FormMesh.h"
#include "engine/scene/LightConstants.h"
#include "engine/scene/Lump.h"
#include "engine/scene/Model.h"
#include "engine/scene/ModelCompile.h"
#include "engine/scene/ModelData.h"
#include "engine/scene/ModelDraw.h"
#include "engine/scene/SceneMaterials.h"
#include "engine/scene/World.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace QV;

namespace {

// The directional light of the picture, with the kind and parameters the light constants read.
struct Sun : SceneLight {
    int LightKind() const override { return 1; }
};

qvM34 Placed(float x, float y, float z)
{
    qvM34 m = qv_M34_Identity();
    m.P = {x, y, z};
    return m;
}

class ScenePictureGL : public ::testing::Test {
protected:
    void SetUp() override
    {
        ctx = &qvtest::GLContext::Get();
        ASSERT_TRUE(ctx->device != nullptr) << "OpenGL device: " << ctx->error;
        device = ctx->device.get();
        qv_RenderLock_Create();
        qv_Shader_SetRequiredPixelLevel(1);
        qvPresentParams params;
        params.width = params.height = 256;
        ASSERT_EQ(qv_Display_UseDevice(device, params), 0);
        qv_VertexShaderTable_Reset();
        qvShaderFeatures = 0;
        qvRenderPassFlags = 0;
        qv_Scene_UseRenderMaterials();
        Material* lit = qv_Material_CreateDefault();
        lit->drawFlags |= 0x8; // lit per vertex
        qv_Material_Rebuild(lit, QV_MATERIAL_REBUILD_ALL);
        override = new Material("Override", 0xFFC04030);
        override->drawFlags |= 0x8;
        qv_Material_Rebuild(override, QV_MATERIAL_REBUILD_ALL);
        BuildScene();
    }
    void TearDown() override
    {
        for (Lump* l : made) qv_Lump_Destroy(l);
        if (override) qv_Material_Release(override);
        qv_Material_ReleaseDefault();
        for (qvImage* i : images) qv_Image_Release(i);
        qv_DynamicVB_ReleasePool();
        qv_VertexShaderTable_Release();
        qv_Render_ReleaseTargets();
        qv_Render_TakeBackBufferReferences();
        qv_Model_SetMaterialHooks({});
    }

    Lump* Add(Lump* lump, const qvM34& matrix)
    {
        lump->matrix = matrix;
        qv_Lump_Attach(lump, world->root);
        qv_Lump_UpdateMirrored(lump);
        made.push_back(lump);
        return lump;
    }

    void BuildScene()
    {
        world = qv_World_Find("DefaultWorld");
        ASSERT_NE(world, nullptr);
        // The camera 8 units in front of the scene, a little above, looking along +z.
        Lump* camera = Add(qv_Lump_CreateCamera(45), Placed(0, 1.2f, -4.6f));
        cameraObject = dynamic_cast<Camera*>(camera->object);
        qv_Camera_SetAspect(cameraObject, 1.0f);
        qv_World_AddCameras(world, camera);
        // The sun shines down, to the right and away from the camera.
        auto* sun = new Sun();
        sun->m_params.colour[0] = 1.0f, sun->m_params.colour[1] = 0.95f, sun->m_params.colour[2] = 0.85f;
        Lump* sunLump = qv_Lump_CreateWithObject("sun", sun);
        sun->Release();
        qvM34 m = qv_M34_Identity();
        const float s = 1 / std::sqrt(3.0f);
        m.Z = {s, -s, s};
        m.X = {1 / std::sqrt(2.0f), 0, -1 / std::sqrt(2.0f)};
        qv_V3_Cross(m.Z, m.X, m.Y);
        Add(sunLump, m);
        qv_World_AddLights(world, sunLump);

        const float box[6] = {-0.75f, -0.75f, -0.75f, 0.75f, 0.75f, 0.75f};
        Lump* cube = Add(qv_FormLump_Box("crate", box), Placed(-2.4f, 1.6f, 0));
        // Turned about y so that one side faces the sun and one side faces away.
        cube->matrix.X = {0.6f, 0, 0.8f};
        cube->matrix.Z = {-0.8f, 0, 0.6f};
        // The sphere maker marks every triangle with flag word 1, which compilation leaves
        // out (the dynamics draw the form meshes from their geometry): the picture shows the
        // sphere compiled whole.
        Lump* sphere = Add(qv_FormLump_Sphere(0.9f), Placed(0, 1.4f, 0));
        Model* ball = sphere->object->GetModel();
        EXPECT_EQ(ball->prep->groupCount(), 0);
        for (int f = 0; f < ball->geometry->faceCount; ++f) ball->geometry->faces[f].faceFlags = 0;
        ASSERT_EQ(qv_Model_UpdateVertexBuffers(ball, QV_MODEL_COMPILE_ALL), 0);
        Add(qv_FormLump_Capsule(0.5f, -0.8f, 0.8f), Placed(2.4f, 1.4f, 0));
        // The mirrored box: its x axis turned round, so its faces wind the other way.
        const float wedge[6] = {0, -0.5f, -0.5f, 1.2f, 0.5f, 0.5f};
        Lump* mirrored = Add(qv_FormLump_Box("mirrored", wedge), Placed(-0.6f, -0.6f, 0));
        mirrored->matrix.X = {-1, 0, 0};
        qv_Lump_UpdateMirrored(mirrored);
        EXPECT_NE(mirrored->flags & LUMP_MIRRORED, 0u);
        // The override box draws with the lump's material instead of its own.
        Lump* overridden = Add(qv_FormLump_Box("overridden", wedge), Placed(0.6f, -0.6f, 0));
        override->AddRef();
        overridden->colour = override;
        overridden->flags |= LUMP_MATERIAL_OVERRIDE | LUMP_HAS_COLOUR;
    }

    // The frame's part for this picture: world preparation, the walk with world matrices,
    // set-up and capture, the frame light table and the vertex lights, then each list drawn.
    void DrawFrame(qvImage* target, bool debugAids)
    {
        qv_World_Prepare(world);
        const qvLumpPass pass{qv_World_PassStamp(), world->root, false};
        qvModelSetupContext setup;
        setup.world = world;
        qvCaptureLists lists;
        for (Lump* l = world->root; l; l = qv_Lump_NextInTree(l, world->root)) {
            qv_Lump_UpdateWorldMatrix(pass, l, pass.stamp);
            if (!l->object) continue;
            if (l->flags & LUMP_NEEDS_SETUP) {
                l->object->SetupForWorld(&setup, l);
                l->flags &= ~LUMP_NEEDS_SETUP;
            }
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

        if (!depth) depth = device->CreateDepthStencilSurface(256, 256, FMT_D24S8, 0, 0);
        ASSERT_NE(depth, nullptr);
        qv_Render_SetTargets(&target, 1, depth.get());
        device->Clear(CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF283040, 1.0f, 0);
        const float util0[4] = {0, 0.5f, 2, 1}, util1[4] = {0, 0, 0, 1}, util2[4] = {1, 1.0f / 256, 1.0f / 256, 0};
        const float ambient[4] = {0.25f, 0.25f, 0.3f, 1};
        qv_SetVertexShaderConstants(0, util0, 1);
        qv_SetVertexShaderConstants(1, util1, 1);
        qv_SetVertexShaderConstants(2, util2, 1);
        qv_SetVertexShaderConstants(19, ambient, 1);
        std::memcpy(qv_Material_DrawState().ambient, ambient, sizeof ambient);

        qvModelDrawView view;
        view.view = qv_Camera_GetViewMatrix(cameraObject);
        qvM44 viewProjection;
        qv_Camera_GetViewProjectionForAspect(cameraObject, viewProjection, 1.0f);
        std::memcpy(view.viewProjection, &viewProjection.m[0][0], sizeof view.viewProjection);
        view.camera = cameraObject->owner ? cameraObject->owner->worldMatrix : qv_M34_Identity();
        int drawn = 0;
        for (const auto& list : lists.lists)
            for (const qvCaptureItem& item : list) {
                item.lump->object->Draw(reinterpret_cast<uintptr_t>(&view), reinterpret_cast<uintptr_t>(&item), 0);
                ++drawn;
            }
        EXPECT_EQ(drawn, 5);
        if (debugAids) {
            qv_ModelDebug_SetViewProjection(view.viewProjection);
            for (Lump* l = world->root; l; l = qv_Lump_NextInTree(l, world->root))
                if (l->object && l->object->GetModel()) l->object->DebugDraw(l, 0);
        }
        qv_StateCache_ApplyOutputRecord(qv_Intern_OutputState({}), 0);
        qv_Display_EndScene();
        qvVertexLights = {};
    }

    std::vector<uint32_t> Pixels(qvImage* image)
    {
        std::vector<uint32_t> out(size_t(image->width) * size_t(image->height));
        EXPECT_EQ(qv_LockImgMap(image, -1, true), 0);
        for (int y = 0; y < image->height; ++y) std::memcpy(&out[size_t(y * image->width)], image->pixels + y * image->pitch, size_t(image->width) * 4);
        qv_Image_Unlock(image, -1);
        return out;
    }
    void Compare(qvImage* scene, const char* name)
    {
        const std::vector<uint32_t> got = Pixels(scene);
        const std::string reference = std::string(BRANNOC_SOURCE_DIR) + "/tests/engine/scene/references/" + name + ".png";
        const char* update = std::getenv("BRANNOC_UPDATE_REFERENCES");
        if (update && std::string(update) == "1") {
            ASSERT_TRUE(qvtest::WritePng(reference, got, 256, 256, true));
            GTEST_SKIP() << "reference written: " << reference;
        }
        std::vector<uint32_t> want;
        int w = 0, h = 0;
        ASSERT_TRUE(qvtest::ReadPng(reference, want, w, h)) << "no reference picture " << reference;
        ASSERT_EQ(w, 256);
        ASSERT_EQ(h, 256);
        const qvtest::PictureResult result = qvtest::ComparePicture(got, want, 256, 256, {}, name);
        EXPECT_TRUE(result.passed) << result.message;
    }
    qvImage* Target(const char* name)
    {
        qvImage* image = qv_Image_Create(name, 256, 256, QV_IMAGE_ARGB8888, 0, QV_IMAGE_USE_TARGET);
        images.push_back(image);
        return image;
    }

    qvtest::GLContext* ctx = nullptr;
    GLGfxDevice* device = nullptr;
    qvWorld* world = nullptr;
    Camera* cameraObject = nullptr;
    Material* override = nullptr;
    std::vector<Lump*> made;
    std::vector<qvImage*> images;
    GfxSurfacePtr depth;
};

} // namespace

TEST_F(ScenePictureGL, FormModelsLitByTheSun)
{
    qvImage* scene = Target("scene_models");
    DrawFrame(scene, false);
    Compare(scene, "scene_models");
}

TEST_F(ScenePictureGL, TheSameFrameWithEveryDebugAid)
{
    const char* words[] = {"all"};
    const int flags = qv_ModelDebug_Parse(1, words);
    ASSERT_EQ(flags, 0x81F);
    qv_ModelDebug_Apply(world->root, uint16_t(flags));
    qvImage* scene = Target("scene_models_debug");
    DrawFrame(scene, true);
    Compare(scene, "scene_models_debug");
}
