// The light lump object: split distances, shadow-map sizes and samplers on the fake device, the
// scene records ("LITg" both versions, the older tags, bad records cut at every byte), and the
// per-frame update (matrices, position, cone constants) as the light constants read it, and the
// filters of the shadow maps' lump buckets.
#include "engine/scene/Light.h"

#include "engine/render/FakeGfxDevice.h"
#include "engine/render/Image.h"
#include "engine/render/PixelShaderGen.h"
#include "engine/render/RenderLock.h"
#include "engine/render/StateCache.h"
#include "engine/scene/Camera.h"
#include "engine/scene/LightConstants.h"
#include "engine/scene/Lump.h"
#include "engine/scene/LumpBucket.h"
#include "engine/scene/LumpObject.h"
#include "engine/system/ErrorCodes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

const float kWhite[4] = {1, 1, 1, 1};

class LightTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qv_RenderLock_Create();
        qv_Gfx_SetDevice(&device);
    }
    void TearDown() override
    {
        qv_PixelShader_SetShadowSettings({});
        qv_Gfx_SetDevice(nullptr);
    }
    QV::FakeGfxDevice device;
};

TEST_F(LightTest, SplitDistancesBlendUniformAndLogarithmicSteps)
{
    QV::Light* l = qv_Light_Create(nullptr, kWhite, nullptr, 1, 100, 0, 0, 1, QV_LIGHT_SPLIT_MAPS, 0, 0, 0.0003f, 20, 20);
    ASSERT_NE(l, nullptr);
    qv_Light_SetShadowMapCount(l, 2);
    l->splitNear = 0.1f;
    l->splitFar = 2000;
    qv_Light_ComputeSplits(l, 1, 100);
    EXPECT_FLOAT_EQ(qv_Light_SplitDistance(l, 0), 1);
    EXPECT_FLOAT_EQ(qv_Light_SplitDistance(l, 1), 30.25f); // 0.5 x 50.5 + 0.5 x 10
    EXPECT_FLOAT_EQ(qv_Light_SplitDistance(l, 2), 100);
    qv_Light_ComputeSplits(l, 3000, 5000); // a near plane beyond the split range
    EXPECT_FLOAT_EQ(qv_Light_SplitDistance(l, 0), 3000);
    EXPECT_FLOAT_EQ(qv_Light_SplitDistance(l, 2), 3001);
    l->lightFlags |= QV_LIGHT_SPLITS_GIVEN; // given distances are kept
    l->splitDistances = {2, 4, 8};
    qv_Light_ComputeSplits(l, 1, 100);
    EXPECT_FLOAT_EQ(qv_Light_SplitDistance(l, 1), 4);
    l->Release();
}

TEST_F(LightTest, ShadowMapSizesFormatsAndSamplers)
{
    QV::Light* l = qv_Light_Create(nullptr, kWhite, nullptr, 0, 50, 0, 0, 1, 0, 0, 0, 0.0003f, 20, 20);
    ASSERT_TRUE(qv_Light_SetShadowMapSize(l, 64, 64, 2, 80));
    ASSERT_EQ(l->shadowMaps.size(), 1u);
    ASSERT_NE(l->shadowMaps[0], nullptr);
    EXPECT_EQ(l->shadowMaps[0]->width, 128);
    EXPECT_EQ(l->shadowMaps[0]->height, 128);
    EXPECT_EQ(l->shadowMaps[0]->name, "ShadowColour"); // no hardware shadow maps: a colour target
    EXPECT_TRUE(l->lightFlags & QV_LIGHT_SHADOWS);
    EXPECT_FLOAT_EQ(l->inverseWidth, 1.0f / 128);
    EXPECT_EQ(l->range, 80);
    EXPECT_EQ(l->shadowSampler.addressU, uint32_t(QV::TADDRESS_BORDER));
    EXPECT_EQ(l->shadowSampler.minFilter, uint32_t(QV::TEXF_POINT));
    ASSERT_TRUE(qv_Light_SetShadowMapSize(l, 256, 128, 2, 80)); // another size: the map is remade
    EXPECT_EQ(l->shadowMaps[0]->width, 256);
    qv_Light_SetShadowMapCount(l, 3);
    EXPECT_EQ(l->shadowMaps.size(), 3u);
    EXPECT_EQ(l->splitDistances.size(), 4u);
    for (const qvImage* map : l->shadowMaps) EXPECT_NE(map, nullptr);
    qv_Light_SetShadowColour(l, 0xFF00FF00, false);
    EXPECT_EQ(l->projectorSampler.addressU, uint32_t(QV::TADDRESS_CLAMP));
    EXPECT_FLOAT_EQ(l->projectorSampler.border[1], 1.0f);
    qv_Light_SetShadows(l, false);
    EXPECT_FALSE(l->ShadowMapsReady());
    l->Release();

    qvShadowSettings hardware;
    hardware.hardware = true;
    qv_PixelShader_SetShadowSettings(hardware);
    QV::Light* h = qv_Light_Create(nullptr, kWhite, nullptr, 0, 50, 0, 0, 1, QV_LIGHT_SHADOWS, 0, 0, 0.0003f, 20, 20);
    ASSERT_EQ(h->shadowMaps.size(), 1u); // made at once with the shadow flag, at 512 by default
    ASSERT_NE(h->shadowMaps[0], nullptr);
    EXPECT_EQ(h->shadowMaps[0]->name, "ShadowDepth");
    EXPECT_EQ(h->shadowMaps[0]->width, 512);
    EXPECT_EQ(h->shadowSampler.minFilter, uint32_t(QV::TEXF_LINEAR));
    EXPECT_EQ(h->shadowSampler.addressU, uint32_t(QV::TADDRESS_CLAMP));
    h->Release();
}

std::vector<uint8_t> Saved(QV::Light* l)
{
    qvSceneWriter w;
    l->WriteTagged(0, w);
    return w.bytes;
}

TEST_F(LightTest, RecordsKeepEveryFieldAndRefuseBadOnes)
{
    const float colour[4] = {0.25f, 0.5f, 0.75f, 0.5f};
    QV::Light* l = qv_Light_Create(nullptr, colour, nullptr, 2, 40, 20, 30, 2, QV_LIGHT_SPLIT_COLOURS | QV_LIGHT_SECOND_FORMAT, 256, 128, 0.001f, 12, 14);
    l->shadowStrength = 0.75f;
    l->splitLambda = 0.25f, l->splitNear = 0.5f, l->splitFar = 900;
    l->useBorder = 0;
    l->borderColour = 0xFF112233;
    qv_Light_SetProjectorScale(l, 2, 3);
    qv_Light_SetProjectorOffset(l, 0.25f, -0.5f);
    qv_Light_SetShadowMapCount(l, 2);
    const std::vector<uint8_t> bytes = Saved(l);
    ASSERT_EQ(bytes.size(), 4u + 28 * 4);
    qvSceneStream s(bytes.data() + 4, bytes.size() - 4);
    QV::Light* back = qv_Light_ReadRecord(nullptr, s, qv_SaveTag("LITg"));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(s.Left(), 0u);
    EXPECT_EQ(back->kind, 2);
    EXPECT_EQ(std::memcmp(back->colour, colour, sizeof colour), 0);
    EXPECT_EQ(back->range, 40);
    EXPECT_EQ(back->innerCone, 20);
    EXPECT_EQ(back->outerCone, 30);
    EXPECT_EQ(back->nearDistance, 2);
    EXPECT_EQ(back->lightFlags, uint32_t(QV_LIGHT_SECOND_FORMAT)); // the split colours are not saved
    EXPECT_EQ(back->mapWidth, 256u);
    EXPECT_EQ(back->mapHeight, 128u);
    EXPECT_EQ(back->orthoWidth, 12);
    EXPECT_EQ(back->orthoHeight, 14);
    EXPECT_FLOAT_EQ(back->depthBias, 0.001f);
    EXPECT_EQ(back->shadowStrength, 0.75f);
    EXPECT_EQ(back->shadowMaps.size(), 2u);
    EXPECT_EQ(back->splitLambda, 0.25f);
    EXPECT_EQ(back->splitNear, 0.5f);
    EXPECT_EQ(back->splitFar, 900);
    EXPECT_EQ(back->useBorder, 0);
    EXPECT_EQ(back->borderColour, 0xFF112233u);
    EXPECT_EQ(back->projectorScale[1], 3);
    EXPECT_EQ(back->projectorOffset[1], -0.5f);
    back->Release();

    // Version 1 has no map count and split values; a kind of 5 gives no light, as does a record
    // cut anywhere.
    std::vector<uint8_t> v1(bytes.begin() + 4, bytes.end());
    v1[0] = 1;
    v1.erase(v1.begin() + 17 * 4, v1.begin() + 21 * 4);
    qvSceneStream s1(v1.data(), v1.size());
    QV::Light* old = qv_Light_ReadRecord(nullptr, s1, qv_SaveTag("LITg"));
    ASSERT_NE(old, nullptr);
    EXPECT_EQ(old->shadowMaps.size(), 1u);
    EXPECT_EQ(old->splitFar, 2000);
    EXPECT_EQ(s1.Left(), 0u);
    old->Release();
    std::vector<uint8_t> five(bytes.begin() + 4, bytes.end());
    five[4] = 5;
    qvSceneStream s5(five.data(), five.size());
    EXPECT_EQ(qv_Light_ReadRecord(nullptr, s5, qv_SaveTag("LITg")), nullptr);
    EXPECT_EQ(qv_GetLastError(), 30);
    for (size_t cut = 0; cut + 4 < bytes.size(); ++cut) {
        std::vector<uint8_t> part(bytes.begin() + 4, bytes.begin() + 4 + std::ptrdiff_t(cut));
        qvSceneStream sc(part.data(), part.size());
        EXPECT_EQ(qv_Light_ReadRecord(nullptr, sc, qv_SaveTag("LITg")), nullptr) << cut;
    }
    std::vector<uint8_t> longName(bytes.begin() + 4, bytes.end());
    longName[27 * 4] = 0xFF; // a name longer than what is left
    longName[27 * 4 + 1] = 0xFF;
    qvSceneStream sn(longName.data(), longName.size());
    EXPECT_EQ(qv_Light_ReadRecord(nullptr, sn, qv_SaveTag("LITg")), nullptr);
    l->Release();

    // An older tag's 16 bytes: a packed colour, the range and the cones.
    const uint8_t body[16] = {0x40, 0x80, 0xFF, 0x10, 0, 0, 0x20, 0x41, 0, 0, 0, 0, 0, 0, 0, 0};
    qvSceneStream so(body, sizeof body);
    QV::Light* d = qv_Light_ReadRecord(nullptr, so, qv_SaveTag("LITd"));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->kind, 1);
    EXPECT_EQ(d->range, 6000); // directional
    EXPECT_FLOAT_EQ(d->colour[0], 1.0f);
    EXPECT_FLOAT_EQ(d->colour[2], 0x40 / 255.0f);
    EXPECT_EQ(d->colour[3], 1);
    EXPECT_EQ(d->nearDistance, 1);
    EXPECT_EQ(d->orthoWidth, 20);
    d->Release();
    qvSceneStream sp(body, sizeof body);
    QV::Light* p = qv_Light_ReadRecord(nullptr, sp, qv_SaveTag("LITp"));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->kind, 0);
    EXPECT_EQ(p->range, 10);
    p->Release();
    // The five older tags and their kinds: only the directional one gets the far range.
    const std::pair<const char*, int> tags[] = {{"LITd", 1}, {"LITp", 0}, {"LITs", 2}, {"LITa", 3}, {"LITf", 4}};
    for (const auto& [tag, kind] : tags) {
        const char t[5] = {tag[0], tag[1], tag[2], tag[3], 0};
        qvSceneStream st(body, sizeof body);
        QV::Light* o = qv_Light_ReadRecord(nullptr, st, qv_SaveTag(t));
        ASSERT_NE(o, nullptr) << tag;
        EXPECT_EQ(o->kind, kind) << tag;
        EXPECT_EQ(o->range, kind == 1 ? 6000 : 10) << tag;
        EXPECT_FLOAT_EQ(o->depthBias, 0.0003f) << tag;
        EXPECT_EQ(o->lightFlags, 0u) << tag;
        EXPECT_EQ(st.Left(), 0u) << tag;
        o->Release();
    }
}

TEST_F(LightTest, TheUpdateMakesMatricesPlacesTheLightAndGivesTheShadersItsConstants)
{
    QV::Lump* owner = qv_Lump_New("sun");
    QV::Light* l = qv_Light_Create(nullptr, kWhite, owner, 2, 40, 30, 60, 1, QV_LIGHT_SHADOWS, 128, 128, 0.0003f, 20, 20);
    qvM34 world = qv_M34_Identity();
    world.P = {0, 0, -10};
    qv_Light_Update(owner, l, world);
    EXPECT_NEAR(l->coneCos, std::cos(0.5236f), 1e-4f);
    EXPECT_NEAR(l->coneScale, 1.0f / (std::cos(0.2618f) - std::cos(0.5236f)), 1e-2f);
    ASSERT_EQ(l->shadowMatrices.size(), 1u);
    // The light's own position lands at the middle of the map, half a texel in.
    qvV4 centre;
    qv_V4_MulM44(l->shadowTexMatrix, {0, 0, -10 + 1, 1}, centre);
    EXPECT_NEAR(centre.x, 0.5f + 0.5f / 128, 1e-5f);
    EXPECT_NEAR(centre.y, 0.5f + 0.5f / 128, 1e-5f);
    EXPECT_NEAR(centre.z, 0.0f, 1e-5f); // at the near distance

    // A directional light keeps its distance from its target along its forward axis.
    QV::Lump* target = qv_Lump_New("target");
    target->worldMatrix.P = {5, 0, 0};
    l->kind = 1;
    l->targetLump = target;
    l->targetOffset = 3;
    qv_Light_Update(owner, l, world);
    EXPECT_EQ(world.P.x, 5);
    EXPECT_EQ(world.P.z, -3);
    l->targetLump = nullptr;
    const float follow[3] = {1, 2, 3};
    l->followPosition = follow;
    qv_Light_Update(owner, l, world);
    EXPECT_EQ(world.P.y, 2);

    // What the light constants read.
    l->kind = 2;
    qv_Light_Update(owner, l, world);
    const qvSceneLightParams& p = l->Params();
    EXPECT_EQ(p.positionParam, l->coneCos);
    EXPECT_EQ(p.directionParam, l->coneScale);
    EXPECT_TRUE(p.shadows);
    ASSERT_EQ(p.shadowMaps.size(), 1u);
    EXPECT_EQ(p.shadowParams[0], 1.0f / 128);
    EXPECT_EQ(p.shadowParams[2], 0.0003f);
    qvDrawLights draw;
    qv_LightLayout_Build({l}, draw);
    EXPECT_EQ(draw.layout.key[3], 1);     // one spot light
    ASSERT_TRUE(l->ShadowMapsReady());    // the fake made the map's texture
    EXPECT_EQ(draw.layout.key[14], 0x81); // shadows with one map

    qvV3 corners[8];
    for (int i = 0; i < 8; ++i) corners[i] = {float(i & 1), float((i >> 1) & 1), float((i >> 2) & 1) + 1};
    qvM44 perspective;
    qv_M44_SetPerspective(45, 1, 10, 1, false, perspective);
    qvV3 lo, hi;
    qv_Light_ProjectBox(corners, perspective, lo, hi);
    EXPECT_NEAR(lo.x, 0, 1e-6f);
    EXPECT_NEAR(hi.x, 1 / std::tan(45 * 0.017453292f), 1e-4f); // x = 1 at depth 1
    l->Release();
    qv_Lump_Destroy(target);
    qv_Lump_Destroy(owner);
}

} // namespace

namespace {

// An object whose classifications answer what the test scripts and remember what they were given.
struct ScriptedObject : QV::LumpObject {
    int answer = 0;
    uint32_t resultWord = 0;
    bool setsResult = false;
    int plainCalls = 0, sweptCalls = 0;
    const QV::CullVolume* volume = nullptr;
    qvV3 sweep{};
    int Classify(const QV::CullVolume* v, QV::Lump*, uint32_t* result) override
    {
        ++plainCalls;
        volume = v;
        if (setsResult) *result = resultWord;
        return answer;
    }
    int ClassifySwept(const QV::CullVolume* s, const QV::CullVolume* v, QV::Lump*, uint32_t* result) override
    {
        ++sweptCalls;
        volume = v;
        sweep = s->planes[0].n;
        if (setsResult) *result = resultWord;
        return answer;
    }
};

} // namespace

// Receivers are classified against the bucket's volume, casters swept along its light values; a
// lump is asked only while on its kind's shadow list, active and with its object shown. The
// classification marks the lump, and a non-zero one answers the object's result word (taking the
// lump unless it set bit 0); the others answer 3 (not descended into) or 1 and are left out.
TEST(LightBucketFilters, AskTheObjectsOnTheirShadowListsAndMarkTheLumps)
{
    struct Case {
        const char* what;
        uint32_t flags;
        bool object;
        int answer;
        bool setsResult;
        uint32_t resultWord;
        uint32_t expected; // both filters, each on its own list
        uint32_t marks;    // lump flags 0x4000 | 0x8000 set
        bool asked;
    };
    const uint32_t A = LUMP_ACTIVE;
    const Case cases[] = {
        {"inside: taken", A, true, 2, false, 0, 0, LUMP_CLASSIFIED_2, true},
        {"crossing: taken, both marks", A, true, 3, false, 0, 0, LUMP_CLASSIFIED_2 | LUMP_CLASSIFIED_1, true},
        {"the base answer 4: taken, no mark", A, true, 4, false, 0, 0, 0, true},
        {"the object's word 1 rejects", A, true, 2, true, 1, 1, LUMP_CLASSIFIED_2, true},
        {"the object's word 6 takes", A, true, 2, true, 6, 6, LUMP_CLASSIFIED_2, true},
        {"outside: 1", A, true, 0, false, 0, 1, 0, true},
        {"outside, not descended: 3", A | LUMP_NO_DESCEND, true, 0, false, 0, 3, 0, true},
        {"object hidden: not asked", A | LUMP_OBJECT_HIDDEN, true, 2, false, 0, 1, 0, false},
        {"inactive: not asked", 0, true, 2, false, 0, 1, 0, false},
        {"no object: 1", A, false, 2, false, 0, 1, 0, false},
        {"not on the list: not asked", A, true, 2, false, 0, 1, 0, false},
    };
    QV::CullVolume volume{};
    volume.planes[0].d = 7;
    const float light[3] = {0, -1, 0.5f};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const bool onList = std::string(c.what).find("not on the list") == std::string::npos;
        for (const bool caster : {false, true}) {
            auto* object = new ScriptedObject;
            object->answer = c.answer;
            object->setsResult = c.setsResult;
            object->resultWord = c.resultWord;
            QV::Lump* lump = qv_Lump_CreateWithObject("bucket", c.object ? object : nullptr);
            lump->flags = c.flags | (onList ? (caster ? LUMP_SHADOW_LIST_1 : LUMP_SHADOW_LIST_2) : (caster ? LUMP_SHADOW_LIST_2 : LUMP_SHADOW_LIST_1));
            const uint32_t got = caster ? QV::Light::CastableFilter::Test(volume, light, *lump) : QV::Light::ShadowableFilter::Test(volume, light, *lump);
            EXPECT_EQ(got, c.expected) << (caster ? "caster" : "receiver");
            EXPECT_EQ(lump->flags & (LUMP_CLASSIFIED_1 | LUMP_CLASSIFIED_2), c.marks);
            EXPECT_EQ(object->plainCalls, c.asked && !caster ? 1 : 0);
            EXPECT_EQ(object->sweptCalls, c.asked && caster ? 1 : 0);
            if (c.asked) {
                EXPECT_EQ(object->volume, &volume);
                if (caster) {
                    EXPECT_EQ(object->sweep.y, -1);
                }
            }
            qv_Lump_Destroy(lump);
            object->Release();
        }
    }
}

// A bucket's fill empties it, then keeps the candidates its filter takes, in their order.
TEST(LightBucketFilters, AFillKeepsWhatTheFilterTakes)
{
    QV::LumpBucket<QV::Light::CastableFilter> bucket;
    bucket.lightValues[2] = 1;
    std::vector<QV::Lump*> candidates;
    std::vector<ScriptedObject*> objects;
    for (int answer : {2, 0, 3, 0}) {
        auto* object = new ScriptedObject;
        object->answer = answer;
        objects.push_back(object);
        QV::Lump* lump = qv_Lump_CreateWithObject("candidate", object);
        lump->flags = LUMP_ACTIVE | LUMP_SHADOW_LIST_1;
        candidates.push_back(lump);
    }
    candidates.push_back(nullptr);
    bucket.lumps = {candidates[1]};
    qv_LumpBucket_Fill(bucket, candidates);
    EXPECT_EQ(bucket.lumps, (std::vector<QV::Lump*>{candidates[0], candidates[2]}));
    EXPECT_EQ(objects[0]->sweep.z, 1);
    for (QV::Lump* l : candidates)
        if (l) qv_Lump_Destroy(l);
    for (ScriptedObject* o : objects) o->Release();
}

namespace {

struct ShadowWorkLog {
    bool wanted = true;
    std::vector<int> crops, renders;
    std::vector<qvM44> slices, matrices;
    std::vector<float> fars;
};

qvLightShadowWork LoggingWork(ShadowWorkLog& log)
{
    qvLightShadowWork work;
    work.user = &log;
    work.wanted = [](QV::Light*, void* user) { return static_cast<ShadowWorkLog*>(user)->wanted; };
    work.queueCrop = [](QV::Light*, int split, const qvM44& slice, void* user) {
        static_cast<ShadowWorkLog*>(user)->crops.push_back(split);
        static_cast<ShadowWorkLog*>(user)->slices.push_back(slice);
    };
    work.queueRender = [](QV::Light*, int map, const qvM44& m, float far, void* user) {
        auto* log = static_cast<ShadowWorkLog*>(user);
        log->renders.push_back(map);
        log->matrices.push_back(m);
        log->fars.push_back(far);
    };
    return work;
}

} // namespace

TEST_F(LightTest, TheUpdateHandsEachSplitsCropAndEachMapsRenderToTheShadowWork)
{
    ShadowWorkLog log;
    qv_Light_SetShadowWork(LoggingWork(log));
    QV::Lump* cameraLump = qv_Lump_CreateCamera(45);
    auto* camera = static_cast<QV::Camera*>(cameraLump->object);
    qv_Camera_SetNearFar(camera, 1, 100);
    QV::Lump* owner = qv_Lump_New("sun");
    QV::Light* split = qv_Light_Create(nullptr, kWhite, owner, 1, 100, 0, 0, 1, QV_LIGHT_SHADOWS | QV_LIGHT_SPLIT_MAPS, 128, 128, 0.0003f, 20, 20);
    qv_Light_SetShadowMapCount(split, 2);
    split->splitCamera = camera;
    qvM34 world = qv_M34_Identity();
    qv_Light_Update(owner, split, world);
    ASSERT_EQ(log.crops, (std::vector<int>{0, 1}));
    EXPECT_EQ(log.renders, (std::vector<int>{0, 1}));
    EXPECT_EQ(log.fars, (std::vector<float>{100, 100}));
    // The second slice runs from 30.25 to 100: its near distance maps to depth 0, its far to 1.
    qvM44 slice;
    qv_Light_SliceViewProjection(camera, 30.25f, 100, slice);
    EXPECT_EQ(std::memcmp(&slice, &log.slices[1], sizeof slice), 0);
    for (const auto& [z, depth] : {std::pair{30.25f, 0.0f}, std::pair{100.0f, 1.0f}}) {
        qvV4 p;
        qv_V4_MulM44(slice, {0, 0, z, 1}, p);
        EXPECT_NEAR(p.z / p.w, depth, 1e-5f) << z;
    }
    EXPECT_NEAR(slice.m[0][0], 1 / std::tan(45 * 0.017453292f), 1e-5f);

    // Nothing is handed on while the viewport has nothing to shadow.
    log = {};
    log.wanted = false;
    qv_Light_Update(owner, split, world);
    EXPECT_TRUE(log.crops.empty() && log.renders.empty());

    // A single-map light renders its map 0 with light matrix 0 to its range; a hidden one does not.
    log = {};
    QV::Light* single = qv_Light_Create(nullptr, kWhite, owner, 2, 40, 30, 60, 1, QV_LIGHT_SHADOWS, 128, 128, 0.0003f, 20, 20);
    qv_Light_Update(owner, single, world);
    EXPECT_TRUE(log.crops.empty());
    ASSERT_EQ(log.renders, (std::vector<int>{0}));
    EXPECT_EQ(log.fars[0], 40);
    EXPECT_EQ(std::memcmp(&log.matrices[0], &single->shadowMatrices[0], sizeof(qvM44)), 0);
    owner->flags |= LUMP_OBJECT_HIDDEN;
    log = {};
    qv_Light_Update(owner, single, world);
    EXPECT_TRUE(log.renders.empty());

    qv_Light_SetShadowWork({});
    single->Release();
    split->Release();
    qv_Lump_Destroy(owner);
    qv_Lump_Destroy(cameraLump);
}
