// Particles drawn on the OpenGL device under Xvfb and llvmpipe, 256 x 256, on the scripted clock
// at 1/60 s with the shared generator seeded, and compared with reference pictures as the render
// core's scene test is (PictureCheck.h): a spark burst after 45 frames, a lightning bolt after 20
// and a two-layer smoke point emitter after 60. The particle texture is a soft round spot drawn
// here and made a texture file by tdxpack. BRANNOC_UPDATE_REFERENCES=1 rewrites the references.
#include "engine/maths/Random.h"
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
#include "engine/render/VertexFormat.h"
#include "engine/render/VertexShaderTable.h"
#include "engine/scene/Camera.h"
#include "engine/scene/DoItAllParticleEmitter.h"
#include "engine/scene/Lump.h"
#include "engine/scene/ModelDraw.h"
#include "engine/scene/ParticleEmitter.h"
#include "engine/system/Clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <unistd.h>

using namespace QV;

namespace {

// The clock's source stands still, so the bolts' seeds (game time and the precise counter) are
// the same in every run; frame times come from the fixed step.
class StillClock final : public ITimeSource {
public:
    int64_t Milliseconds() override { return 1000; }
    int64_t PreciseTicks() override { return 1000; }
    int64_t PreciseFrequency() override { return 1000; }
};

class ParticlePictureGL : public ::testing::Test {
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
        qv_Time_Reset();
        qv_Time_SetSource(&clock);
        qv_Time_Start();
        qv_Time_SetFixedStep(1.0f / 60.0f);
        qv_Time_FrameUpdate();
        qv_Random_Seed(1);
        camera = qv_Lump_CreateCamera(45);
        camera->matrix = qv_M34_Identity();
        camera->matrix.P = {0, 0, -6};
        camera->worldMatrix = camera->matrix;
        cameraObject = dynamic_cast<Camera*>(camera->object);
        qv_Camera_SetAspect(cameraObject, 1.0f);
    }
    void TearDown() override
    {
        for (Lump* l : made) qv_Lump_Destroy(l);
        qv_Lump_Destroy(camera);
        for (qvImage* i : images) qv_Image_Release(i);
        qv_DynamicVB_ReleasePool();
        qv_VertexShaderTable_Release();
        qv_Render_ReleaseTargets();
        qv_Render_TakeBackBufferReferences();
        qv_Time_SetFixedStep(0);
        qv_Time_SetSource(nullptr);
        qv_Time_Reset();
    }
    DoItAllParticleEmitter* Make(uint32_t capacity, uint32_t flags)
    {
        DoItAllParticleEmitter* e = qv_DoItAllParticleEmitter_Create(capacity);
        e->flags = flags;
        e->CalculateStageTimes();
        Lump* l = qv_Lump_CreateWithObject("emitter", e);
        e->Release();
        made.push_back(l);
        return e;
    }
    void Steps(DoItAllParticleEmitter* e, int n)
    {
        for (int i = 0; i < n; ++i) {
            qv_Time_FrameUpdate();
            e->owner->captureFrame = qv_Time_FrameCounter();
            e->Update(0);
        }
    }
    void Draw(qvImage* target, const std::vector<LumpObject*>& emitters)
    {
        if (!depth) depth = device->CreateDepthStencilSurface(256, 256, FMT_D24S8, 0, 0);
        ASSERT_NE(depth, nullptr);
        qv_Render_SetTargets(&target, 1, depth.get());
        device->Clear(CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF102030, 1.0f, 0);
        const float util0[4] = {0, 0.5f, 2, 1}, util1[4] = {0, 0, 0, 1}, util2[4] = {1, 1.0f / 256, 1.0f / 256, 0};
        qv_SetVertexShaderConstants(0, util0, 1);
        qv_SetVertexShaderConstants(1, util1, 1);
        qv_SetVertexShaderConstants(2, util2, 1);
        qvModelDrawView view;
        view.view = qv_Camera_GetViewMatrix(cameraObject);
        qvM44 viewProjection;
        qv_Camera_GetViewProjectionForAspect(cameraObject, viewProjection, 1.0f);
        std::memcpy(view.viewProjection, &viewProjection.m[0][0], sizeof view.viewProjection);
        view.camera = camera->worldMatrix;
        for (LumpObject* e : emitters) e->Draw(reinterpret_cast<uintptr_t>(&view), 0, 0);
        qv_StateCache_ApplyOutputRecord(qv_Intern_OutputState({}), 0);
        qv_Display_EndScene();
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
    // The particle texture: a white spot whose alpha falls from the middle to the edge, drawn
    // here, packed by tdxpack and loaded as the game loads texture files.
    qvImage* SpotTexture()
    {
        const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("particle_pictures_" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        std::vector<uint32_t> spot(32 * 32);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                const float dx = (float(x) + 0.5f - 16) / 16, dy = (float(y) + 0.5f - 16) / 16;
                const float d = std::sqrt(dx * dx + dy * dy);
                const float a = d >= 1 ? 0 : (1 - d) * (1 - d);
                spot[size_t(y * 32 + x)] = uint32_t(a * 255.0f + 0.5f) << 24 | 0xFFFFFF;
            }
        EXPECT_TRUE(qvtest::WritePng((dir / "spot.png").string(), spot, 32, 32, true));
        const std::string command = std::string(TDXPACK_PATH) + " " + (dir / "spot.png").string() + " " + (dir / "Spot.tdx").string() + " --format A8R8G8B8";
        EXPECT_EQ(std::system(command.c_str()), 0);
        qvImage* image = qv_Image_LoadTdx((dir / "Spot").c_str());
        std::filesystem::remove_all(dir);
        EXPECT_TRUE(image && image->texture) << qv_Image_LastFileError();
        if (image) images.push_back(image);
        return image;
    }
    static void Texture(Material* m, qvImage* image)
    {
        qv_MaterialSlot_SetImage(m->textureSlots[0], image);
        qv_Material_Rebuild(m, QV_MATERIAL_REBUILD_ALL);
    }
    qvImage* Target(const char* name)
    {
        qvImage* image = qv_Image_Create(name, 256, 256, QV_IMAGE_ARGB8888, 0, QV_IMAGE_USE_TARGET);
        images.push_back(image);
        return image;
    }

    StillClock clock;
    qvtest::GLContext* ctx = nullptr;
    GLGfxDevice* device = nullptr;
    Lump* camera = nullptr;
    Camera* cameraObject = nullptr;
    std::vector<Lump*> made;
    std::vector<qvImage*> images;
    GfxSurfacePtr depth;
};

} // namespace

// Still quads of the created (untextured) material take their vertex colour, doubled by the
// material's colour handling and added to the picture: the material's own pixel shader must stay
// bound for the batch's draw.
TEST_F(ParticlePictureGL, UntexturedParticlesDrawInTheirVertexColour)
{
    DoItAllParticleEmitter* e = Make(4, EMITTER_LOOP);
    e->EnsureMaterial();
    e->particles.reset(new qvParticle2[4]);
    for (uint32_t i = 0; i < 4; ++i) {
        e->particles[i].size = 1;
        e->particles[i].colour = {0.4f, 0.2f, 0.05f, 1};
        e->particles[i].position = {float(i) * 1.5f - 2.25f, 0, 0};
    }
    e->liveCount = 4;
    qvImage* scene = Target("particles_flat");
    Draw(scene, {e});
    const std::vector<uint32_t> px = Pixels(scene);
    // The middle of the second quad: the background 0x102030 plus twice the colour.
    const uint32_t c = px[128 * 256 + 128 - 24];
    EXPECT_NEAR(int((c >> 16) & 0xFF), 0x10 + 204, 3) << std::hex << c;
    EXPECT_NEAR(int((c >> 8) & 0xFF), 0x20 + 102, 3) << std::hex << c;
    EXPECT_NEAR(int(c & 0xFF), 0x30 + 25, 3) << std::hex << c;
    int lit = 0;
    for (uint32_t p : px) lit += p != 0xFF102030;
    EXPECT_GT(lit, 4 * 300);
    EXPECT_LT(lit, 4 * 900);
}

// A burst of streaked sparks under gravity with drag, fading from yellow to red, textured with
// the spot.
TEST_F(ParticlePictureGL, SparkBurstAfter45Frames)
{
    DoItAllParticleEmitter* e = Make(200, EMITTER_LOOP | EMITTER_RING | EMITTER_EDGE | EMITTER_ACCELERATION | EMITTER_DRAG |
                                              EMITTER_STREAK | EMITTER_COLOUR_FADE);
    e->owner->matrix.P = {0, 1.2f, 0};
    e->owner->worldMatrix = e->owner->matrix;
    e->emissionExtent[1] = 0.2f;
    e->emissionKeys[0][0] = 2;
    e->emissionKeys[0][1] = 4;
    e->emissionKeys[0][2] = 80;
    e->emissionKeys[0][3] = 120;
    e->accelerationRange[0] = e->accelerationRange[1] = {0, -9.8f, 0};
    e->dragKeys[0][0] = 0.5f;
    e->dragKeys[1][0] = 1.0f;
    e->particleLife[0] = 0.5f;
    e->particleLife[1] = 1.5f;
    e->sizeKeys[0][0] = e->sizeKeys[1][0] = 0.25f;
    e->streakLength = 3;
    e->colourKeys[0][0] = {0.5f, 0.4f, 0.1f, 1};
    e->colourKeys[1][0] = {0.5f, 0.1f, 0, 0};
    e->EnsureMaterial();
    Texture(e->material, SpotTexture());
    Steps(e, 45);
    EXPECT_GT(e->liveCount, 20u);
    qvImage* scene = Target("particles_sparks");
    Draw(scene, {e});
    Compare(scene, "particles_sparks");
}

// One bolt from above the picture to (0, -5, 0), a flat ribbon of the lightning material.
TEST_F(ParticlePictureGL, LightningBoltAfter20Frames)
{
    DoItAllParticleEmitter* e = Make(1, EMITTER_LOOP | EMITTER_LIGHTNING);
    e->owner->matrix.P = {0, 3, 0};
    e->owner->worldMatrix = e->owner->matrix;
    e->emissionKeys[0][2] = e->emissionKeys[0][3] = 20;
    e->lightning.growFraction = 0;
    e->lightning.boltWidth[0] = 0.05f;
    e->lightning.boltWidth[1] = 0.08f;
    e->colourKeys[0][0] = {0.3f, 0.35f, 0.5f, 1};
    e->colourKeys[1][0] = {0.3f, 0.35f, 0.5f, 1};
    e->EnsureMaterial();
    Steps(e, 20);
    ASSERT_EQ(e->liveCount, 1u);
    qvImage* scene = Target("particles_bolt");
    Draw(scene, {e});
    Compare(scene, "particles_bolt");
}

// A point emitter rising slowly in a cone, its particles moving from the first layer to the
// second halfway through their life; both layers carry the spot.
TEST_F(ParticlePictureGL, TwoLayerSmokeAfter60Frames)
{
    qv_ParticleSystem_Startup();
    Lump* lump = qv_Lump_CreatePointEmitter(1.5f, 1.5f, 25, 30);
    made.push_back(lump);
    lump->matrix.P = {0, -1.5f, 0};
    lump->worldMatrix = lump->matrix;
    auto* e = dynamic_cast<ParticleEmitter*>(lump->object);
    ASSERT_TRUE(e);
    qvImage* spot = SpotTexture();
    e->layers[0].switchAge = 0.5f;
    e->sizeStart = 0.3f;
    e->sizeEnd = 1.2f;
    e->colourStart = 0xC0A0A0B0;
    e->colourEnd = 0x00606070;
    for (qvEmitterLayer& layer : e->layers) Texture(layer.material, spot);
    e->layers[1].material->diffuse.SetARGB(0xFFC08040);
    qv_Material_Rebuild(e->layers[1].material, QV_MATERIAL_REBUILD_ALL);
    for (int i = 0; i < 60; ++i) {
        qv_Time_FrameUpdate();
        e->Update(0);
    }
    uint32_t live = 0;
    for (const qvEmitterLayer& layer : e->layers)
        for (const qvLayerParticle* p = layer.particles; p; p = p->next) ++live;
    EXPECT_GT(live, 10u);
    EXPECT_NE(e->layers[1].particles, nullptr);
    qvImage* scene = Target("particles_smoke");
    Draw(scene, {e});
    Compare(scene, "particles_smoke");
}
