// Shadow map tasks on the fake device: the crop from receiver, caster and slice boxes (empty and
// model-less cases), the texture matrix's half texel, the device's shadow abilities, the depth
// rendering pass, and the light's tasks through its per-frame update: an empty map cleared once,
// crops taken back or run on workers with the same result, the border kept with D24S8 textures.
#include "engine/scene/ShadowTasks.h"

#include "engine/render/Display.h"
#include "engine/render/FakeGfxDevice.h"
#include "engine/render/PixelShaderGen.h"
#include "engine/render/RenderLock.h"
#include "engine/render/RenderTargets.h"
#include "engine/render/ShaderCache.h"
#include "engine/render/ShadowSupport.h"
#include "engine/render/StateCache.h"
#include "engine/render/VertexShaderTable.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Lump.h"
#include "engine/scene/Model.h"
#include "engine/scene/World.h"
#include "engine/system/Jobs.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace QV;

namespace {

// Filled by Occluder::PassDrawA in call order and compared as a whole list, so SetUp empties it.
// Being at file level, it would otherwise carry one test's draws into the next.
std::vector<std::string> g_log;
const float kWhite[4] = {1, 1, 1, 1};

// A lump object with an optional model box that every filter takes and that logs its shadow draws.
class Occluder : public LumpObject {
public:
    // The box is stored even when withModel is false. GetModel then returns null, so the box must
    // have no effect on a result, however large it is.
    Occluder(const char* n, bool withModel, qvV3 lo, qvV3 hi) : name(n), hasModel(withModel)
    {
        model.boxMin = lo;
        model.boxMax = hi;
    }
    Model* GetModel() override { return hasModel ? &model : nullptr; }
    // Accepts the lump whatever the volume, so a test's outcome depends on its lists and boxes and
    // not on culling. The result pointer is optional, and when given it is zeroed so that the
    // caller reads a defined value.
    int Classify(const CullVolume*, Lump*, uint32_t* result) override
    {
        if (result) *result = 0;
        return 2;
    }
    int ClassifySwept(const CullVolume*, const CullVolume*, Lump*, uint32_t* result) override
    {
        if (result) *result = 0;
        return 2;
    }
    // The untyped pointer is cast without a check, so the caller has to pass a qvCaptureLists. The
    // item goes into the first list and carries the classification through unchanged.
    uint32_t Capture(Lump* lump, uint32_t classification, void* capture) override
    {
        static_cast<qvCaptureLists*>(capture)->lists[0].push_back(qvCaptureItem{lump, nullptr, nullptr, nullptr, classification});
        return 0;
    }
    void PassDrawA(uintptr_t, uintptr_t) override { g_log.push_back("shadow draw " + name); }
    std::string name;
    bool hasModel;
    Model model;
};

// The lump holds its own reference to the occluder, so the creator's reference is released here
// and the object lives as long as the lump. The world matrix is written directly because these
// tests do not walk a lump tree that would compute it, and identity makes the model box equal the
// world box.
Lump* OccluderLump(const char* name, bool withModel, qvV3 lo, qvV3 hi)
{
    auto* o = new Occluder(name, withModel, lo, hi);
    Lump* l = qv_Lump_CreateWithObject(name, o);
    o->Release();
    l->flags |= LUMP_ACTIVE | LUMP_SHADOW_LIST_1 | LUMP_SHADOW_LIST_2;
    l->worldMatrix = qv_M34_Identity();
    return l;
}

// Catches a crop that divided by an empty extent, which would leave infinities or NaNs in the
// matrix.
void ExpectFinite(const qvM44& m)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_TRUE(std::isfinite(m.m[r][c])) << r << "," << c;
}

// Compares exactly, with no tolerance: the fallback has to be the identity itself, not a fitted
// matrix that happens to lie near it. A NaN element also yields false.
bool IsIdentity(const qvM44& m)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (m.m[r][c] != (r == c ? 1.0f : 0.0f)) return false;
    return true;
}

// Puts a fake device behind the display and owns the lumps of a test. The support answers depend
// on the formats the device accepts, so a test that changes formats must reset them, and install
// the light work again if it needs the pixel shader settings to follow.
class ShadowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qv_RenderLock_Create();
        qv_Shader_SetRequiredPixelLevel(1);
        params.width = params.height = 256;
        device = std::make_unique<FakeGfxDevice>(params);
        ASSERT_EQ(qv_Display_UseDevice(device.get(), params), 0);
        qv_Display_ResetShadowSupport();
        // Comes after the device is in use and the support answers are reset, because installing
        // also sets the pixel shaders' shadow sampling from what the device supports.
        qv_Shadow_InstallLightWork();
        g_log.clear();
    }
    void TearDown() override
    {
        // Queued tasks work on the lights and their lumps, so they are run, and the workers
        // stopped, before the lumps are destroyed below.
        qv_Jobs_RunPending();
        if (qv_Jobs_Running()) qv_Jobs_Stop();
        // The tests pass the address of a local vector as the trace's user pointer, so the hook
        // must not stay installed for the next test.
        qv_Frame_SetTrace(nullptr, nullptr);
        for (Lump* l : lumps) qv_Lump_Destroy(l);
        qv_Shadow_RemoveLightWork();
        qv_PixelShader_SetShadowSettings({});
        qv_Render_ReleaseDummyTargets();
        qv_Render_ReleaseTargets();
        qv_Display_ResetShadowSupport();
        qv_Display_Close();
    }
    // Hands the lump to the fixture, which destroys it in TearDown, and returns it so that the
    // call can wrap a creation.
    Lump* Keep(Lump* l)
    {
        lumps.push_back(l);
        return l;
    }
    // An orthographic slice of x, y in -10..10 and z in 0..10 (the light looks along +z).
    static FrustumCull Slice()
    {
        qvM44 ortho;
        qv_M44_SetOrtho(20, 20, 0, 10, ortho);
        FrustumCull f;
        qv_Capture_BuildFrustum(&ortho.m[0][0], f);
        return f;
    }
    // Counts the clears since the last ClearLog, so a test empties the log before the frame it
    // measures.
    int Clears() const
    {
        int n = 0;
        for (const qvFakeCall& c : device->log()) n += c.kind == qvGfxCall::clear;
        return n;
    }

    qvPresentParams params;
    std::unique_ptr<FakeGfxDevice> device;
    std::vector<Lump*> lumps;
};

TEST_F(ShadowTest, TheCropFitsTheOverlapAndFallsBackToTheUncroppedMatrix)
{
    // With an identity view the light's space is world space, and the boxes below can be compared
    // with the crop directly.
    qvM44 V;
    qv_M44_SetIdentity(V);
    const FrustumCull slice = Slice();
    Lump* receiver = Keep(OccluderLump("receiver", true, {-2, -2, -2}, {2, 2, 2}));
    Lump* caster = Keep(OccluderLump("caster", true, {-1, -1, -5}, {3, 3, 1}));
    // Its box is wider than the slice, so reading it in spite of the missing model would change
    // the fit.
    Lump* bare = Keep(OccluderLump("bare", false, {-50, -50, -50}, {50, 50, 50}));
    Lump* far = Keep(OccluderLump("far", true, {40, 40, 0}, {44, 44, 1})); // outside the slice

    // x and y: the overlap -1..2; z from the caster's -5 to the receiver's 2.
    qvM44 fitted;
    qv_Shadow_CalculateCropMatrix({caster}, V, {receiver}, slice, fitted);
    // The x extent -1..2 is 3 wide, so the scale is 2/3 and the offset -1/3: -1 maps to -1 and 2
    // maps to 1. In depth -5..2 is 7 long, giving scale 1/7 and offset 5/7, so -5 maps to 0 and 2
    // to 1. The near end is the caster's -5 and not the slice's 0, since a caster in front of the
    // slice still throws its shadow into it.
    EXPECT_NEAR(fitted.m[0][0], 2.0f / 3, 1e-5);
    EXPECT_NEAR(fitted.m[1][1], 2.0f / 3, 1e-5);
    EXPECT_NEAR(fitted.m[2][2], 1.0f / 7, 1e-5);
    EXPECT_NEAR(fitted.m[3][0], -1.0f / 3, 1e-5);
    EXPECT_NEAR(fitted.m[3][1], -1.0f / 3, 1e-5);
    EXPECT_NEAR(fitted.m[3][2], 5.0f / 7, 1e-5);
    EXPECT_EQ(fitted.m[3][3], 1.0f);

    struct Case {
        const char* what;
        std::vector<Lump*> casters, receivers;
        bool same; // the fitted matrix, else the identity
    };
    // For the last row the x range starts at the receiver's 40 but ends at the caster's 3, so the
    // minimum exceeds the maximum and no crop can be fitted.
    const Case cases[] = {
        {"a caster without a model changes nothing", {caster, bare}, {receiver}, true},
        {"a receiver without a model changes nothing", {caster}, {receiver, bare}, true},
        {"no receivers: an empty box", {caster}, {}, false},
        {"only model-less casters: an empty box", {bare}, {receiver}, false},
        {"nothing at all", {}, {}, false},
        {"a receiver outside the slice: x and y inverted", {caster}, {far}, false},
    };
    for (const Case& c : cases) {
        qvM44 m;
        qv_Shadow_CalculateCropMatrix(c.casters, V, c.receivers, slice, m);
        ExpectFinite(m);
        // Rows marked same must match the first fit to within float rounding; the others must give
        // the exact identity.
        if (c.same) {
            for (int r = 0; r < 4; ++r)
                for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(m.m[r][k], fitted.m[r][k]) << c.what;
        } else {
            EXPECT_TRUE(IsIdentity(m)) << c.what;
        }
    }
}

TEST_F(ShadowTest, SliceCornersAndTheTextureMatrixHalfTexel)
{
    qvV3 corners[8];
    ASSERT_TRUE(qv_Shadow_VolumeCorners(Slice().volume, corners));
    // Compares magnitudes only, so the order in which the corners are returned is left free.
    for (const qvV3& c : corners) {
        EXPECT_NEAR(std::fabs(c.x), 10, 1e-4);
        EXPECT_NEAR(std::fabs(c.y), 10, 1e-4);
        EXPECT_TRUE(std::fabs(c.z) < 1e-4 || std::fabs(c.z - 10) < 1e-4) << c.z;
    }
    qvM44 identity;
    qv_M44_SetIdentity(identity);
    // The offset is 0.5 plus half a texel, 0.5 / size: for 1024 that is 0.5 + 0.00048828125, for
    // 128 it is 0.5 + 0.00390625. The 512 by 256 row would fail if width and height were
    // exchanged.
    const struct {
        float width, height, u, v;
    } sizes[] = {{1024, 1024, 0.50048828125f, 0.50048828125f}, {512, 256, 0.5f + 1.0f / 1024, 0.5f + 1.0f / 512}, {128, 128, 0.50390625f, 0.50390625f}};
    for (const auto& s : sizes) {
        qvM44 t;
        qv_Shadow_TextureMatrix(identity, s.width, s.height, t);
        // Stored transposed: the offsets are in the last column.
        EXPECT_FLOAT_EQ(t.m[0][0], 0.5f);
        // Negative because clip space y points up while texture v points down: at size 1024, y = 1
        // gives -0.5 + 0.50048828125, half a texel from the top edge.
        EXPECT_FLOAT_EQ(t.m[1][1], -0.5f);
        EXPECT_FLOAT_EQ(t.m[2][2], 1.0f);
        EXPECT_FLOAT_EQ(t.m[0][3], s.u) << s.width;
        EXPECT_FLOAT_EQ(t.m[1][3], s.v) << s.height;
        EXPECT_FLOAT_EQ(t.m[3][0], 0.0f);
    }
}

TEST_F(ShadowTest, HardwareShadowMapsFollowTheDepthFormatsTheDeviceTakes)
{
    // The rows fix the order of preference. With D24S8 refused the answer is 16 bits although DF24
    // is still accepted, so D16 comes before DF24; with D16 gone too, DF24 gives 24, then DF16
    // gives 16, and with none left the answer is 0.
    const struct {
        std::vector<uint32_t> refused;
        int bits;
        bool d24s8, df24;
    } cases[] = {
        {{}, 24, true, true},
        {{FMT_D24S8}, 16, false, true},
        {{FMT_D24S8, FMT_D16}, 24, false, true},
        {{FMT_D24S8, FMT_D16, FMT_DF24}, 16, false, false},
        {{FMT_D24S8, FMT_D16, FMT_DF24, FMT_DF16}, 0, false, false},
    };
    for (const auto& c : cases) {
        // Accepts all four first, so the refusals of the previous row do not carry over into this
        // one.
        for (uint32_t f : {FMT_D24S8, FMT_D16, FMT_DF24, FMT_DF16}) device->AcceptFormat(f);
        for (uint32_t f : c.refused) device->RefuseFormat(f);
        qv_Display_ResetShadowSupport();
        EXPECT_EQ(qv_Display_SupportsHardwareShadowMaps(), c.bits) << c.refused.size();
        const qvShadowCapabilities& caps = qv_Display_ShadowCapabilities();
        EXPECT_EQ(caps.hardwareDepthBits, c.bits);
        EXPECT_EQ(caps.d24s8Texture, c.d24s8);
        EXPECT_EQ(caps.df24, c.df24);
        // The pixel shaders sample as the device allows: four-sample fetch only with DF24 and no D24S8.
        qv_Shadow_InstallLightWork();
        EXPECT_EQ(qv_PixelShader_ShadowSettings().hardware, c.bits != 0);
        // True in the second and third rows only: the first has D24S8, and the last two have lost
        // DF24.
        EXPECT_EQ(qv_PixelShader_ShadowSettings().fetch4, !c.d24s8 && c.df24);
    }
    device->RefuseFormat(FMT_NULL);
    qv_Display_ResetShadowSupport();
    EXPECT_FALSE(qv_Display_SupportsNullRenderTarget());
    device->AcceptFormat(FMT_NULL);
    qv_Display_ResetShadowSupport();
    EXPECT_TRUE(qv_Display_SupportsNullRenderTarget());
}

TEST_F(ShadowTest, DepthRenderingBindsADummyTargetAndTheBiases)
{
    GfxLockGuard lock;
    qvImage* map = qv_Image_Create("ShadowDepth", 128, 128, QV_IMAGE_D24, 0, 0x101);
    ASSERT_NE(map, nullptr);
    qvImage* dummy = qv_Render_DummyTarget(128, 128);
    ASSERT_NE(dummy, nullptr);
    EXPECT_EQ(dummy->name, "RenderDummy");
    EXPECT_EQ(qv_Render_DummyTarget(64, 32), dummy) << "a large enough one is reused";
    // 256 is wider than the 128 of the first dummy, so a new one is made. The first stays
    // available and is the one bound below, as the new one is only 64 high and the map needs 128.
    qvImage* wider = qv_Render_DummyTarget(256, 64);
    EXPECT_NE(wider, dummy);
    EXPECT_EQ(wider->width, 256);

    // Sets a known value before the pass, so that the check after it can tell a restored mask from
    // one left at 0.
    qv_StateCache_SetRenderState(RS_COLORWRITEENABLE, 0xF);
    qvRenderPassToken* token = qv_Render_BeginDepthRendering(map, 0.001f, 2.0f);
    ASSERT_NE(token, nullptr);
    EXPECT_EQ(token->image, map);
    EXPECT_EQ(qv_Display().lastMarker, "Depth Rendering");
    EXPECT_EQ(device->depthSurface, map->surface.get());
    EXPECT_EQ(device->renderTargets[0], dummy->surface.get());
    EXPECT_EQ(device->renderStates[RS_COLORWRITEENABLE], 0u);
    // Render states are 32-bit integers, and the device takes a float bias as its bit pattern, not
    // as a converted number.
    EXPECT_EQ(device->renderStates[RS_DEPTHBIAS], std::bit_cast<uint32_t>(0.001f));
    EXPECT_EQ(device->renderStates[RS_SLOPESCALEDEPTHBIAS], std::bit_cast<uint32_t>(2.0f));
    EXPECT_EQ(device->renderStates[RS_ZFUNC], uint32_t(CMP_LESS));
    EXPECT_EQ(device->renderStates[RS_ZWRITEENABLE], 1u);
    EXPECT_EQ(device->renderStates[RS_ALPHABLENDENABLE], 0u);
    EXPECT_TRUE(qvRenderPassFlags & 0x80);
    // Ending the pass also has to set both biases back to zero, or later passes would draw with
    // shifted depth.
    qv_Render_EndPass(token);
    EXPECT_FALSE(qvRenderPassFlags & 0x80);
    EXPECT_EQ(device->renderStates[RS_DEPTHBIAS], 0u);
    EXPECT_EQ(device->renderStates[RS_SLOPESCALEDEPTHBIAS], 0u);
    EXPECT_EQ(device->renderStates[RS_COLORWRITEENABLE], 0xFu) << "colour writes back for the passes after it";
    EXPECT_TRUE(qv_Display().lastMarker.empty());

    // Without hardware maps the image itself takes the depth as colour.
    for (uint32_t f : {FMT_D24S8, FMT_D16, FMT_DF24, FMT_DF16}) device->RefuseFormat(f);
    qv_Display_ResetShadowSupport();
    qvImage* colour = qv_Image_Create("ShadowColour", 128, 128, QV_IMAGE_R32F, 0, 0x81);
    ASSERT_NE(colour, nullptr);
    token = qv_Render_BeginDepthRendering(colour, 0.001f, 2.0f);
    EXPECT_EQ(device->renderTargets[0], colour->surface.get());
    // The image takes the colour slot here, yet a depth surface must still be bound for the depth
    // test to keep the nearest caster.
    EXPECT_NE(device->depthSurface, nullptr);
    qv_Render_EndPass(token);
    qv_Image_Release(colour);
    qv_Image_Release(map);
}

// A light with its world, owner lump and (for split maps) a camera, updated as the world's
// preparation does; its render tasks run from the main-thread list.
struct LitScene {
    qvWorld* world = nullptr;
    Lump* lightLump = nullptr;
    Lump* camera = nullptr;
    Light* light = nullptr;
};

// One frame of the light: the update queues the shadow work and RunPending carries it out on this
// thread. Without the second call the render tasks would still be waiting when the test looks at
// the maps.
void Frame(LitScene& s)
{
    qv_Light_Update(s.lightLump, s.light, s.lightLump->worldMatrix);
    qv_Jobs_RunPending();
}

TEST_F(ShadowTest, AnEmptyMapIsClearedOnceWhileItStaysEmpty)
{
    // Keeps the world names distinct when the test is repeated within one process.
    static int n = 0;
    LitScene s;
    s.world = qv_World_Create(("empty shadows " + std::to_string(n++)).c_str());
    s.light = qv_Light_Create(nullptr, kWhite, nullptr, 2, 50, 20, 40, 1, QV_LIGHT_SHADOWS, 128, 128, 0.0005f, 20, 20);
    ASSERT_NE(s.light, nullptr);
    s.lightLump = Keep(qv_Lump_CreateWithObject("lamp", s.light));
    // The lump keeps the light alive from here on, so the plain pointer in the scene stays valid
    // until the fixture destroys the lump.
    s.light->Release();
    s.light->world = s.world;
    s.light->ownerLump = s.lightLump;
    s.lightLump->worldMatrix = qv_M34_Identity();
    ASSERT_EQ(s.light->shadowMaps.size(), 1u);
    qvImage* map = s.light->shadowMaps[0];
    std::vector<std::string> trace;
    qv_Frame_SetTrace([](const char* e, const qvViewport*, void* user) { static_cast<std::vector<std::string>*>(user)->push_back(e); }, &trace);

    device->ClearLog();
    Frame(s);
    EXPECT_EQ(Clears(), 1);
    // This flag records that the map is already blank, and it is what the next two frames rely on
    // to leave the map alone.
    EXPECT_TRUE(map->flags3 & QV_IMG3_CLEARED_EMPTY);
    EXPECT_EQ(trace, std::vector<std::string>{"shadow"});
    device->ClearLog();
    Frame(s);
    Frame(s);
    EXPECT_EQ(Clears(), 0) << "left alone while it stays empty";
    // One event from the first frame and two from the later ones: the shadow task still runs for
    // an empty map, and only the clear is left out.
    EXPECT_EQ(trace.size(), 3u);

    // Something to receive: the map is drawn (cleared with its caster drawn) and may be emptied again.
    Lump* thing = Keep(OccluderLump("thing", true, {-1, -1, 1}, {1, 1, 2}));
    s.world->shadowList1 = {thing};
    s.world->shadowList2 = {thing};
    device->ClearLog();
    Frame(s);
    EXPECT_EQ(Clears(), 1);
    // Drawing must drop the flag. If it stayed set, the frame after the lists are emptied would
    // skip its clear and the old shadow would remain in the map.
    EXPECT_FALSE(map->flags3 & QV_IMG3_CLEARED_EMPTY);
    EXPECT_EQ(g_log, std::vector<std::string>{"shadow draw thing"});
    s.world->shadowList1.clear();
    s.world->shadowList2.clear();
    device->ClearLog();
    Frame(s);
    EXPECT_EQ(Clears(), 1);
}

// A directional light with two split maps over a camera. Each test calls Build first, since the
// scene is empty until then.
class SplitShadowTest : public ShadowTest {
protected:
    void Build(bool d24s8)
    {
        static int n = 0;
        // The refusal has to come before the support reset and the second install, as SetUp has
        // already installed the light work for a device that takes the format.
        if (!d24s8) device->RefuseFormat(FMT_D24S8);
        qv_Display_ResetShadowSupport();
        qv_Shadow_InstallLightWork();
        s.world = qv_World_Create(("split shadows " + std::to_string(n++)).c_str());
        s.camera = Keep(qv_Lump_CreateCamera(45));
        s.camera->worldMatrix = qv_M34_Identity();
        // From z = -20 with near 1 and far 100 the camera covers z from -19 to 80, which takes in
        // both occluders.
        s.camera->worldMatrix.P = {0, 0, -20};
        Camera* cam = dynamic_cast<Camera*>(s.camera->object);
        ASSERT_NE(cam, nullptr);
        qv_Camera_SetNearFar(cam, 1, 100);
        s.world->cameras.push_back(s.camera);
        s.light = qv_Light_Create(nullptr, kWhite, nullptr, 1, 200, 0, 0, 1, QV_LIGHT_SHADOWS | QV_LIGHT_SPLIT_MAPS, 256, 256, 0.0005f, 60, 60);
        ASSERT_NE(s.light, nullptr);
        qv_Light_SetShadowMapCount(s.light, 2);
        s.lightLump = Keep(qv_Lump_CreateWithObject("sun", s.light));
        s.light->Release();
        s.light->world = s.world;
        s.light->ownerLump = s.lightLump;
        s.light->splitCamera = cam;
        // The sun looks down (+z of its lump along world -y) from above the scene.
        qvM34& m = s.lightLump->worldMatrix;
        // X stays (1, 0, 0), and X cross Y = (0, -1, 0) = Z, so the axes remain a proper rotation.
        // From height 50 the top of the box lies at depth 46 and the top of the ground at 50.
        m = qv_M34_Identity();
        m.Y = {0, 0, 1};
        m.Z = {0, -1, 0};
        m.P = {0, 50, 0};
        Lump* ground = Keep(OccluderLump("ground", true, {-30, -1, -30}, {30, 0, 60}));
        Lump* box = Keep(OccluderLump("box", true, {-2, 0, 2}, {2, 4, 6}));
        // The two lists hold the same lumps in opposite order, so the draw log shows which one is
        // drawn from: box before ground means the first list.
        s.world->shadowList1 = {box, ground};
        s.world->shadowList2 = {ground, box};
    }
    LitScene s;
};

TEST_F(SplitShadowTest, CropsOnWorkersOrTakenBackGiveTheSameMatricesAndTheBorderIsKept)
{
    Build(true);
    Frame(s);
    ASSERT_EQ(s.light->shadowMatrices.size(), 2u);
    // Copies, because the later frames write the light's matrices again. No workers run yet, so
    // these come from crops done on the main thread.
    const std::vector<qvM44> onMain = s.light->shadowMatrices, texOnMain = s.light->shadowTexMatrices;
    for (const qvM44& m : onMain) {
        ExpectFinite(m);
        EXPECT_FALSE(IsIdentity(m));
    }
    EXPECT_NE(std::memcmp(&onMain[0], &onMain[1], sizeof(qvM44)), 0) << "each split has its own crop";
    // Both maps drew both casters, and the last map's viewport keeps a one-texel border.
    EXPECT_EQ(g_log, (std::vector<std::string>{"shadow draw box", "shadow draw ground", "shadow draw box", "shadow draw ground"}));
    EXPECT_EQ(device->viewport.x, 1u);
    EXPECT_EQ(device->viewport.y, 1u);
    EXPECT_EQ(device->viewport.width, 254u);
    EXPECT_EQ(device->viewport.height, 254u);

    ASSERT_TRUE(qv_Jobs_Start(2));
    // Several frames give the workers a chance to finish a crop before its render task or to be
    // overtaken by it. Both ways must give the same result bit for bit, hence memcmp and no
    // tolerance.
    for (int i = 0; i < 3; ++i) {
        Frame(s);
        for (size_t k = 0; k < 2; ++k) {
            EXPECT_EQ(std::memcmp(&s.light->shadowMatrices[k], &onMain[k], sizeof(qvM44)), 0) << k;
            EXPECT_EQ(std::memcmp(&s.light->shadowTexMatrices[k], &texOnMain[k], sizeof(qvM44)), 0) << k;
        }
    }
    qv_Jobs_Stop();
}

TEST_F(SplitShadowTest, WithoutD24S8TexturesTheWholeMapIsDrawnOnAWhiteClear)
{
    Build(false);
    device->ClearLog();
    Frame(s);
    EXPECT_EQ(device->viewport.x, 0u);
    // The full 256, compared with 254 when a one-texel border is kept on each side.
    EXPECT_EQ(device->viewport.width, 256u);
    EXPECT_EQ(device->viewport.height, 256u);
    // Hardware maps come from D16 here, so the clear is depth only; with none at all it is white colour too.
    for (uint32_t f : {FMT_D16, FMT_DF24, FMT_DF16}) device->RefuseFormat(f);
    qv_Display_ResetShadowSupport();
    device->ClearLog();
    Frame(s);
    bool whiteColourClear = false;
    for (const qvFakeCall& c : device->log())
        if (c.kind == qvGfxCall::clear && (c.a & CLEAR_TARGET) && (c.a & CLEAR_ZBUFFER) && c.b == 0xFFFFFFFFu) whiteColourClear = true;
    EXPECT_TRUE(whiteColourClear);
}

TEST_F(SplitShadowTest, NothingToCastOrReceiveQueuesNoSplitWork)
{
    Build(true);
    // Only the first list is emptied. Having receivers but no casters is enough for neither a crop
    // nor a render to be queued.
    s.world->shadowList1.clear();
    std::vector<std::string> trace;
    qv_Frame_SetTrace([](const char* e, const qvViewport*, void* user) { static_cast<std::vector<std::string>*>(user)->push_back(e); }, &trace);
    Frame(s);
    EXPECT_TRUE(trace.empty());
    s.world->shadowList1 = s.world->shadowList2;
    Frame(s);
    // No workers run, so each of the two renders finds its crop not yet started and does it itself
    // just before drawing. That gives crop and shadow in pairs instead of both crops first.
    EXPECT_EQ(trace, (std::vector<std::string>{"crop", "shadow", "crop", "shadow"})) << "each render takes its crop back";
}

} // namespace
