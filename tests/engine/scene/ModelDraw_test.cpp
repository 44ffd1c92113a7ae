// What the renderer asks of models: capture lists by material flags, shadow-list marks, glow,
// camera alignment, lit-by per light kind, volume classes, and the debug aids' command.
#include "engine/scene/ModelDraw.h"

#include "SceneTestModels.h"
#include "engine/maths/FloatColour.h"
#include "engine/scene/Lump.h"
#include "engine/scene/LumpObject.h"
#include "engine/scene/Model.h"
#include "engine/scene/ModelCompile.h"
#include "engine/scene/ModelData.h"
#include "engine/scene/SceneCapture.h"
#include "engine/scene/World.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A "material" is its flag word; its secondary word sits in the upper half of the pointer.
QV::Material* Mat(uint32_t flags, uint32_t secondary = 0)
{
    // Bit 62 keeps the pointer non-null even for a flag word of 0. Mat(0x8000000, 0x20) gives
    // 0x4000002008000000. The value is no real object, so it must only be read through the hooks
    // below and not dereferenced.
    return reinterpret_cast<QV::Material*>(uintptr_t(flags) | uintptr_t(secondary) << 32 | uintptr_t(1) << 62);
}
// Installs hooks that decode Mat's packed pointers for as long as the object lives. The hooks are
// shared by all models, so a test declares this before it builds a model, and the destructor puts
// the empty set back for the next test.
struct FlagMaterials {
    FlagMaterials()
    {
        qvModelMaterialHooks h;
        h.flags = [](const QV::Material* m) { return uint32_t(reinterpret_cast<uintptr_t>(m)); };
        h.secondaryFlags = [](const QV::Material* m) {
            // The mask drops bit 62, Mat's non-null marker, which would otherwise show up as a
            // secondary flag. Secondary words are therefore limited to their low 30 bits.
            return uint32_t((reinterpret_cast<uintptr_t>(m) >> 32) & 0x3FFFFFFF);
        };
        h.notDrawn = [](const QV::Material* m) { return (uint32_t(reinterpret_cast<uintptr_t>(m)) & 0x8000) != 0; };
        qv_Model_SetMaterialHooks(h);
    }
    ~FlagMaterials() { qv_Model_SetMaterialHooks({}); }
};

// Both faces carry the same material, so the compiled model has one group and a capture yields at
// most one item. The caller owns the returned reference and must release it.
QV::Model* QuadWith(QV::Material* m)
{
    QV::Model* q = qv_Model_Create(4, 2);
    const qvV3 p[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    for (int i = 0; i < 4; ++i) q->geometry->vertices[i].position = p[i];
    const int f[2][3] = {{0, 2, 1}, {0, 3, 2}};
    for (int i = 0; i < 2; ++i) {
        for (int k = 0; k < 3; ++k) q->geometry->faces[i].corner[k] = f[i][k];
        q->geometry->faces[i].material = m;
    }
    qv_Model_UpdateVertexBuffers(q, QV_MODEL_COMPILE_ALL);
    return q;
}

// A light whose kind, reach and cone are plain fields. A test can change them while the light is
// in use, as the set-up steps do with its range.
struct TestLight : QV::SceneLight {
    int kind;
    float range, cone;
    TestLight(int k, float r, float c) : kind(k), range(r), cone(c) {}
    int LightKind() const override { return kind; }
    float Range() const override { return range; }
    float ConeDegrees() const override { return cone; }
};

// A model whose per-world set-ups are counted.
struct CountedSetUp : QV::LumpObjectAdapter {
    using LumpObjectAdapter::LumpObjectAdapter;
    void SetupForWorld(void* context, QV::Lump* lump) override
    {
        ++setUps;
        // The real set-up must still run after the count, because the step test also reads the
        // light list it leaves in the box's extension.
        LumpObjectAdapter::SetupForWorld(context, lump);
    }
    int setUps = 0;
};

} // namespace

TEST(ModelCapture, ListsByMaterialFlags)
{
    FlagMaterials materials;
    // Without 0x8000000 the group goes to list 0. With it, 0x100 selects list 1, 0x200 list 3 and
    // neither list 2. A secondary 0x20 wins over these: the last row has 0x200 as well, yet lands
    // in list 4 and not 3.
    struct Case {
        uint32_t flags, secondary;
        int list;
    } cases[] = {
        {0, 0, 0},
        {0x8000000 | 0x100, 0, 1},
        {0x8000000, 0, 2},
        {0x8000000 | 0x200, 0, 3},
        {0x8000000, 0x200, 2}, // the second word's 0x200 is another bit
        {0x8000000, 0x20, 4},
        {0x8000000 | 0x200, 0x20, 4},
    };
    for (const Case& k : cases) {
        QV::Model* m = QuadWith(Mat(k.flags, k.secondary));
        QV::Lump lump;
        qvCaptureLists lists;
        EXPECT_EQ(m->Capture(&lump, 1, &lists), 0u);
        for (int l = 0; l < 5; ++l) EXPECT_EQ(lists.lists[l].size(), l == k.list ? 1u : 0u) << k.flags << " " << l;
        EXPECT_EQ(m->Capture(&lump, 4, &lists), 0u); // a pass word without bits 0 and 1 takes nothing
        // Still one item, so the call with pass word 4 added nothing to the lists filled before
        // it.
        EXPECT_EQ(lists.lists[k.list].size(), 1u);
        lump.flags |= LUMP_NO_DESCEND;
        // With the lump flagged, Capture answers 2 where the calls above answered 0.
        EXPECT_EQ(m->Capture(&lump, 2, &lists), 2u);
        m->Release();
    }
    // The pass switch leaves out 0x2000000 groups unless overridden.
    QV::Model* m = QuadWith(Mat(0x2000000));
    QV::Lump lump;
    qvCaptureLists lists;
    // The first switch turns the leaving-out on and the second overrides it. Both outlive the
    // test, so they are set back to false at the end.
    qv_Model_SetPassSwitches(true, false);
    m->Capture(&lump, 1, &lists);
    EXPECT_TRUE(lists.lists[0].empty());
    qv_Model_SetPassSwitches(true, true);
    // The lists are not cleared in between. The first capture left list 0 empty, so the one item
    // found now comes from this call alone.
    m->Capture(&lump, 1, &lists);
    EXPECT_EQ(lists.lists[0].size(), 1u);
    qv_Model_SetPassSwitches(false, false);
    m->Release();
}

TEST(ModelCapture, ShadowListMarks)
{
    FlagMaterials materials;
    // Each flag takes away one mark: 0x2000000 the first, 0x100000 the second. A model with both
    // flags loses both marks, and so does one whose single group is not drawn, as no group is left
    // to keep them.
    struct Case {
        uint32_t flags;
        uint32_t expected;
    } cases[] = {
        {0, LUMP_SHADOW_LIST_1 | LUMP_SHADOW_LIST_2},
        {0x2000000, LUMP_SHADOW_LIST_2},
        {0x100000, LUMP_SHADOW_LIST_1},
        {0x2000000 | 0x100000, 0},
        {0x8000, 0}, // not drawn: counts for nothing
    };
    for (const Case& k : cases) {
        QV::Model* m = QuadWith(Mat(k.flags));
        QV::Lump lump;
        // Both marks are set beforehand, so the expected values show what set-up clears and not
        // what it adds.
        lump.flags |= LUMP_SHADOW_LIST_1 | LUMP_SHADOW_LIST_2;
        m->SetupForWorld(nullptr, &lump);
        EXPECT_EQ(lump.flags & (LUMP_SHADOW_LIST_1 | LUMP_SHADOW_LIST_2), k.expected) << std::hex << k.flags;
        m->Release();
    }
}

TEST(ModelGlow, FactorByView)
{
    // The camera at the origin looking along +z; the lump 10 ahead.
    const qvM34 camera = qv_M34_Identity();
    qvM34 facing;
    qv_M34_SetRotY(180, facing); // its Z axis towards the camera
    facing.P = {0, 0, 10};
    qvM34 away = qv_M34_Identity();
    away.P = {0, 0, 10};
    const uint16_t wide = 0x00B5;  // cone about 90 degrees, no minimum
    // Differs from the word above only in its upper byte: 0x40 is 64, the numerator of the
    // minimum, and the cone byte 0xB5 is the same.
    const uint16_t floor = 0x40B5; // minimum factor 64/127
    float factor = 0;
    EXPECT_TRUE(qv_Model_GlowScale(wide, facing, camera, factor));
    EXPECT_NEAR(factor, 1, 1e-4f);
    EXPECT_FALSE(qv_Model_GlowScale(wide, away, camera, factor));
    EXPECT_FALSE(qv_Model_GlowScale(0x00FF, facing, camera, factor)); // cone 0
    qvM34 side = facing;
    // 45 degrees short of the 180 that faces the camera. Only the lower bound is checked here,
    // 64/127 or about 0.504, with a little room for rounding.
    qv_M34_SetRotY(135, side);
    side.P = {0, 0, 10};
    EXPECT_TRUE(qv_Model_GlowScale(floor, side, camera, factor));
    EXPECT_GE(factor, 64.0f / 127.0f - 1e-6f);

    qvM34 aligned, cam;
    qv_M34_SetRotZ(30, cam);
    // The axes come from the camera and the position from the lump: X.x becomes the camera's
    // cosine of 30 degrees, about 0.866, where the lump's own is 1, while P.z stays 10.
    qv_Model_CameraAlignedTransform(away, cam, aligned);
    EXPECT_EQ(aligned.X.x, cam.X.x);
    EXPECT_EQ(aligned.P.z, 10);
    // Three rows of four floats, each an axis row with the position's component last. With an
    // identity view they are the lump's own transform.
    float rows[12];
    qv_Model_ViewRows(qv_M34_Identity(), away, rows);
    EXPECT_EQ(rows[0], 1);
    EXPECT_EQ(rows[11], 10); // z row ends with the position's z
}

TEST(ModelLights, LitByEachKind)
{
    QV::Model* m = MakeBoxModel({-1, -1, -1}, {1, 1, 1});
    // The distance from the centre to a corner of the box, whose half-size is 1 on each axis.
    m->radius = std::sqrt(3.0f);
    QV::Lump* lump = qv_Lump_CreateWithObject("box", m);
    m->Release();
    // Kind 1 lights at any distance, even with a range of 0. For kind 0 the box's size counts: at
    // distance 4 the bounding sphere starts 4 - 1.73 = 2.27 away, which a range of 5 reaches and a
    // range of 2 does not. Kind 3 is refused even from the box's centre with a range of 100.
    struct Case {
        int kind;
        float range, cone;
        qvV3 at;
        bool lit;
    } cases[] = {
        {1, 0, 0, {100, 0, 0}, true},
        {0, 5, 0, {4, 0, 0}, true},
        {0, 2, 0, {4, 0, 0}, false},
        {2, 20, 40, {0, 0, -10}, true}, // pointing along +z at the box
        {2, 20, 40, {0, 0, 10}, false}, // pointing away
        {3, 100, 0, {0, 0, 0}, false},
    };
    for (const Case& k : cases) {
        auto* light = new TestLight(k.kind, k.range, k.cone);
        QV::Lump* l = qv_Lump_CreateWithObject("light", light);
        light->Release();
        // Written straight into the world matrix, because this test runs no world preparation that
        // would derive it from the lump's local matrix.
        l->worldMatrix.P = k.at;
        EXPECT_EQ(lump->object->IsLitBy(l, lump), k.lit) << k.kind << " " << k.at.x << " " << k.at.z;
        qv_Lump_Destroy(l);
    }
    qv_Lump_Destroy(lump);
}

TEST(ModelVolumes, ClassifyAndSwept)
{
    QV::Model* m = MakeBoxModel({-1, -1, -1}, {1, 1, 1});
    m->radius = 1;
    m->centre = {0, 0, 0};
    QV::Lump lump;
    lump.worldMatrix.P = {0, 0, -5};
    QV::CullVolume box{}; // |x|, |y|, |z| <= 10, inside where n.p - d >= 0
    const qvV3 n[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    // For the plane with normal +z the signed distance is z + 10. At z = -5 it is 5, more than the
    // radius of 1, so the sphere is wholly inside (2). At z = -20 it is -10, so it is wholly
    // outside (0).
    for (int i = 0; i < 6; ++i) box.planes[i] = {n[i], -10};
    EXPECT_EQ(m->Classify(&box, &lump, nullptr), 2);
    lump.worldMatrix.P = {0, 0, -20};
    EXPECT_EQ(m->Classify(&box, &lump, nullptr), 0);
    lump.flags |= LUMP_SCALED;
    // The centre is still 10 outside the plane, but a radius of 20 reaches 10 past it. Flag and
    // matrix are both put back afterwards, since the sweeps below use the same lump with its plain
    // radius.
    lump.worldMatrix.X.x = 20; // scaled radius 20 reaches in
    EXPECT_NE(m->Classify(&box, &lump, nullptr), 0);
    lump.flags &= ~LUMP_SCALED;
    lump.worldMatrix.X.x = 1;

    QV::CullVolume sweep{};
    // The sweep's movement travels in the normal of its first plane. The lump goes from z = -20 to
    // -5, signed distances -10 and 5, so it ends inside. The second sweep ends at -25, further out
    // than it began.
    sweep.planes[0].n = {0, 0, 15}; // from z = -20 across the plane z = -10
    EXPECT_EQ(m->ClassifySwept(&sweep, &box, &lump, nullptr), 2);
    sweep.planes[0].n = {0, 0, -5}; // both ends outside
    EXPECT_EQ(m->ClassifySwept(&sweep, &box, &lump, nullptr), 0);
    m->Release();
}

TEST(ModelDebug, CommandWordsAndLines)
{
    // Words add their bits together: all is 1 + 6 + 0x18 + 0x800 = 0x81F, and none clears what
    // came before it. Case is ignored and both spellings of centres work. A known word may add no
    // bit, as shadshape does, whereas an unknown one makes the result -1.
    struct Case {
        std::vector<const char*> words;
        int flags;
    } cases[] = {
        {{"boxes"}, 6},
        {{"fnorms", "vnorms"}, 0x18},
        {{"centres"}, 1},
        {{"CENTERS"}, 1},
        {{"all"}, 0x81F},
        {{"all", "none"}, 0},
        {{"shadshape"}, 0},
        {{"bogus"}, -1},
        {{"ticks", "boxes"}, 0x806},
    };
    for (const Case& k : cases) EXPECT_EQ(qv_ModelDebug_Parse(int(k.words.size()), k.words.data()), k.flags);

    QV::Lump* root = qv_Lump_New("root");
    QV::Model* m = MakeBoxModel({0, 0, 0}, {1, 1, 1});
    QV::Lump* child = qv_Lump_CreateWithObject("child", m);
    m->Release();
    qv_Lump_Attach(child, root);
    qv_ModelDebug_Apply(root, 6);
    EXPECT_EQ(root->debugFlags, 6);
    EXPECT_EQ(child->debugFlags, 6);
    std::vector<qvDebugLine> lines;
    qv_Model_DebugLines(child, lines);
    // Each set has three short lines at each of eight corners, so 2 * 8 * 3 = 48.
    EXPECT_EQ(lines.size(), 48u); // two sets of corner brackets
    child->debugFlags = QV_MODELDEBUG_SPHERE;
    // Emptied so that the next count is the sphere's lines alone.
    lines.clear();
    qv_Model_DebugLines(child, lines);
    EXPECT_EQ(lines.size(), 64u);
    qv_Lump_Destroy(root);

    // Full batches of 1000 and then the rest. No lines give no batches at all, so there is no
    // empty draw.
    EXPECT_EQ(qv_DebugLines_Batches(2500), (std::vector<int>{1000, 1000, 500}));
    EXPECT_TRUE(qv_DebugLines_Batches(0).empty());
}

// A model is set up again only when something its set-up reads has changed: its world matrix (its
// own move or a parent's), the world's lights (one moved, switched, or its reach changed where it
// stands), its object, its colour or material choice. Each
// step changes one thing (or nothing) and runs a frame: the world prepared, the scene captured.
TEST(ModelSetUp, AgainOnlyWhenWhatItReadsHasChanged)
{
    qvWorld* world = qv_World_Create("set-up steps");
    QV::Lump* scene = qv_Lump_New("scene");
    qv_Lump_Attach(scene, world->root);
    auto* counted = new CountedSetUp(MakeBoxModel({-1, -1, -1}, {1, 1, 1}));
    QV::Lump* box = qv_Lump_CreateWithObject("box", counted);
    counted->Release();
    qv_Lump_Attach(box, scene);
    auto* light = new TestLight(0, 5, 0);
    QV::Lump* lamp = qv_Lump_CreateWithObject("lamp", light);
    light->Release();
    // Set in the local matrix, because preparing the world in each frame works out the world
    // matrices from it. The lamp hangs in the world but is not yet among its lights, so the first
    // steps expect an empty list although the box is within reach.
    lamp->matrix.P = {3, 0, 0};
    qv_Lump_Attach(lamp, world->root);
    auto* colour = new QV::FloatColour(1, 0, 0, 1);
    // Made now but put on the box only after the steps, so its own count starts from 0 there.
    auto* other = new CountedSetUp(MakeBoxModel({-1, -1, -1}, {1, 1, 1}));

    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // One frame in the order the code needs: the world is prepared first, so that the capture sees
    // current matrices and lights and the new pass stamp. The walk starts at the scene lump, which
    // holds the box but not the lamp.
    auto frame = [&] {
        qv_World_Prepare(world);
        QV::SceneCapture capture(nullptr, nullptr, identity, qv_M34_Identity(), nullptr, world, qv_World_PassStamp());
        qv_Capture_Walk(capture, scene);
    };
    auto setUps = [&] { return static_cast<CountedSetUp*>(box->object)->setUps; };
    struct Step {
        const char* what;
        // A plain function pointer, so the lambdas can capture nothing and get all they may change
        // as parameters.
        void (*change)(QV::Lump* scene, QV::Lump* box, QV::Lump* lamp, qvWorld* world, QV::ReferenceCount* colour,
                       QV::LumpObject* other);
        bool setUp;
        int lights; // in the box's list after the frame, -1 unchecked
    };
    using QV::Lump;
    // The steps build on each other, so their order matters: each starts from the state the one
    // before left. When the reach is cut to 1, for example, the box has already moved to x = 0.5,
    // so its nearest face is at 1.5 and the light at 3 falls short of it.
    const Step steps[] = {
        {"first frame", [](Lump*, Lump*, Lump*, qvWorld*, QV::ReferenceCount*, QV::LumpObject*) {}, true, 0},
        {"nothing changed", [](Lump*, Lump*, Lump*, qvWorld*, QV::ReferenceCount*, QV::LumpObject*) {}, false, 0},
        {"moved", [](Lump*, Lump* b, Lump*, qvWorld*, QV::ReferenceCount*, QV::LumpObject*) { b->matrix.P = {0.5f, 0, 0}; }, true, 0},
        {"its parent moved", [](Lump* s, Lump*, Lump*, qvWorld*, QV::ReferenceCount*, QV::LumpObject*) { s->matrix.P = {0, 0.5f, 0}; },
         true, 0},
        {"its parent given the same matrix again",
         [](Lump* s, Lump*, Lump*, qvWorld*, QV::ReferenceCount*, QV::LumpObject*) { s->matrix.P = {0, 0.5f, 0}; }, false, 0},
        {"a light added to the world", [](Lump*, Lump*, Lump* l, qvWorld* w, QV::ReferenceCount*, QV::LumpObject*) { qv_World_AddLights(w, l); },
         true, 1},
        {"nothing changed, lit", [](Lump*, Lump*, Lump*, qvWorld*, QV::ReferenceCount*, QV::LumpObject*) {}, false, 1},
        {"the light moved out of reach", [](Lump*, Lump*, Lump* l, qvWorld*, QV::ReferenceCount*, QV::LumpObject*) { l->matrix.P = {30, 0, 0}; },
         true, 0},
        {"the light switched off and back on",
         [](Lump*, Lump*, Lump* l, qvWorld*, QV::ReferenceCount*, QV::LumpObject*) {
             // Brought back within reach in the same step, so the empty list comes from the
             // cleared flag and not from the distance.
             l->matrix.P = {3, 0, 0};
             l->flags &= ~uint32_t(LUMP_ACTIVE);
         },
         true, 0},
        {"the light back", [](Lump*, Lump*, Lump* l, qvWorld*, QV::ReferenceCount*, QV::LumpObject*) { l->flags |= LUMP_ACTIVE; }, true, 1},
        {"the light's reach cut short where it stands",
         [](Lump*, Lump*, Lump* l, qvWorld*, QV::ReferenceCount*, QV::LumpObject*) { static_cast<TestLight*>(l->object)->range = 1; },
         true, 0},
        {"its reach given back", [](Lump*, Lump*, Lump* l, qvWorld*, QV::ReferenceCount*, QV::LumpObject*) { static_cast<TestLight*>(l->object)->range = 5; },
         true, 1},
        {"a colour set", [](Lump*, Lump* b, Lump*, qvWorld*, QV::ReferenceCount* c, QV::LumpObject*) { qv_Lump_SetColour(b, c); }, true, 1},
        {"the alternative materials asked for",
         [](Lump*, Lump* b, Lump*, qvWorld*, QV::ReferenceCount*, QV::LumpObject*) { b->flags |= LUMP_ALT_MATERIAL; }, true, 1},
        {"nothing changed again", [](Lump*, Lump*, Lump*, qvWorld*, QV::ReferenceCount*, QV::LumpObject*) {}, false, 1},
        {"the light removed", [](Lump*, Lump*, Lump* l, qvWorld* w, QV::ReferenceCount*, QV::LumpObject*) { qv_LightShadowSet_Remove(w, l); },
         true, 0},
    };
    for (const Step& step : steps) {
        // The count only grows, so each step is judged by the difference over its own frame.
        const int before = setUps();
        step.change(scene, box, lamp, world, colour, other);
        frame();
        EXPECT_EQ(setUps() - before, step.setUp ? 1 : 0) << step.what;
        ASSERT_NE(box->extension, nullptr) << step.what;
        if (step.lights >= 0) {
            EXPECT_EQ(int(box->extension->lights.size()), step.lights) << step.what;
        }
    }
    // Another object on the lump, by the setter and written straight in: set up once each.
    qv_Lump_SetObject(box, other);
    frame();
    // The second frame changes nothing, so a count of 1 shows both that the new object was set up
    // and that it was not set up again.
    frame();
    EXPECT_EQ(other->setUps, 1);
    auto* third = new CountedSetUp(MakeBoxModel({-1, -1, -1}, {1, 1, 1}));
    // Writing the pointer directly moves no references: the lump still holds its reference to the
    // previous object, and the third is held by this test alone. The previous pointer must go back
    // before the third is released and the lump destroyed, or the lump would give up a reference
    // it never took.
    QV::LumpObject* previous = box->object;
    box->object = third;
    frame();
    frame();
    EXPECT_EQ(third->setUps, 1);
    box->object = previous;
    third->Release();
    other->Release();
    colour->Release();
    qv_Lump_Detach(scene);
    qv_Lump_Destroy(scene);
    qv_Lump_Detach(lamp);
    qv_Lump_Destroy(lamp);
}
