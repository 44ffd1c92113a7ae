// Worlds: finding and the default world, light and camera registration, what marks the lights
// changed, the shadow lists, the light set, and a steady preparation without allocation.
#include "engine/scene/World.h"

#include "engine/scene/Camera.h"
#include "engine/scene/Lump.h"

#include <gtest/gtest.h>

namespace {

// Drives worlds through registration and repeated preparation, and reads the results straight from
// their public lists. The light defined here stands in for a real one: its kind and shadow
// readiness are fixed by the test, and it counts how often it is placed. Lights and cameras hang
// on lumps, are registered by walking a subtree, and are then looked at on each preparation.
// Change detection compares a light with what an earlier preparation stored, so tests prepare a
// world until it is steady before they change anything.
struct TestLight : QV::SceneLight {
    int kind = 0;
    bool shadows = false;
    int placements = 0;
    explicit TestLight(int k, bool s = false) : kind(k), shadows(s) {}
    int LightKind() const override { return kind; }
    bool ShadowMapsReady() const override { return shadows; }
    void PlaceFromMatrix(const qvM34&) override { ++placements; }
};

QV::Lump* LightLump(const char* name, int kind, bool shadows = false)
{
    auto* light = new TestLight(kind, shadows);
    QV::Lump* lump = qv_Lump_CreateWithObject(name, light);
    // The lump holds its own reference, so dropping the creating one leaves the lump as sole owner
    // and the light goes when the lump lets go of it.
    light->Release();
    return lump;
}

// An unchecked cast: pass only lumps made by LightLump that still carry their light.
TestLight* Light(QV::Lump* lump) { return static_cast<TestLight*>(lump->object); }

} // namespace

TEST(World, FindMakesTheDefaultWorld)
{
    // Holds only while no world has been made earlier in the same process.
    ASSERT_EQ(qv_World_ListHead(), nullptr);
    // The name is not found, yet the search leaves the default world behind, as the next lines
    // show.
    EXPECT_EQ(qv_World_Find("Table"), nullptr);
    qvWorld* def = qv_World_ListHead();
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(def->name, "DefaultWorld");
    EXPECT_STREQ(def->root->name, "UniverseRoot");
    EXPECT_EQ(qv_World_Find("DefaultWorld"), def);
    // Names are matched with case, so this spelling finds nothing.
    EXPECT_EQ(qv_World_Find("defaultworld"), nullptr);
    EXPECT_EQ(qv_World_GetDefault(), def);
    qvWorld* table = qv_World_Create("Table");
    EXPECT_EQ(qv_World_Find("Table"), table);
}

// A light or camera belongs to one world at a time, and adding it to another takes it out of the
// first. Registration is separate from the tree: l2 still hangs below the root of A while it is
// registered with B.
TEST(World, RegistrationMovesBetweenWorlds)
{
    qvWorld* a = qv_World_Create("A");
    qvWorld* b = qv_World_Create("B");
    QV::Lump* group = qv_Lump_New("lights");
    QV::Lump* l1 = LightLump("l1", 0);
    QV::Lump* l2 = LightLump("l2", 2);
    qv_Lump_AttachLast(l1, group);
    qv_Lump_AttachLast(l2, group);
    qv_Lump_AttachLast(group, a->root);

    qv_World_AddLights(a, group);
    qv_World_AddLights(a, group); // twice: still one entry per light
    ASSERT_EQ(a->lightEntries.size(), 2u);
    EXPECT_EQ(a->lightEntries[0].lump, l1);
    EXPECT_EQ(Light(l1)->world, a);
    qv_World_AddLights(b, l2);
    EXPECT_EQ(a->lightEntries.size(), 1u);
    EXPECT_EQ(b->lightEntries.size(), 1u);
    // One call on the group clears both worlds, since each light leaves whichever world it is
    // registered with.
    qv_Lump_ReleaseLightShadowMaps(group);
    EXPECT_TRUE(a->lightEntries.empty());
    EXPECT_TRUE(b->lightEntries.empty());
    EXPECT_EQ(Light(l2)->world, nullptr);

    QV::Lump* cam = qv_Lump_CreateCamera(45);
    qv_World_AddCameras(a, cam);
    qv_World_AddCameras(b, cam);
    EXPECT_TRUE(a->cameras.empty());
    ASSERT_EQ(b->cameras.size(), 1u);
    qv_Lump_SetObject(cam, nullptr); // detaching the camera leaves the world too
    EXPECT_TRUE(b->cameras.empty());
    qv_Lump_Destroy(cam);
    qv_Lump_Destroy(group);
}

// Each case settles a world, makes one change and prepares once more. Moving a directional light
// (kind 1) does not count as a change, but switching it off does.
TEST(World, LightsChanged)
{
    struct Case {
        const char* what;
        int kind;
        bool move, switchOff, changed;
    } cases[] = {
        {"steady", 0, false, false, false},
        {"moved point light", 0, true, false, true},
        {"moved directional light", 1, true, false, false},
        {"switched off, directional", 1, false, true, true},
    };
    for (const Case& k : cases) {
        qvWorld* w = qv_World_Create(k.what);
        QV::Lump* l = LightLump("l", k.kind);
        qv_Lump_Attach(l, w->root);
        qv_World_AddLights(w, w->root);
        // Prepared twice, so that whatever the first pass reports for a newly added light is over
        // before the case makes its change.
        qv_World_Prepare(w);
        qv_World_Prepare(w);
        EXPECT_FALSE(w->lightsChanged) << k.what;
        if (k.move) l->matrix.P.x += 1;
        if (k.switchOff) l->flags &= ~LUMP_ACTIVE;
        qv_World_Prepare(w);
        EXPECT_EQ(w->lightsChanged, k.changed) << k.what;
        // Still true for the directional light that has just been switched off.
        EXPECT_EQ(w->allDirectional, k.kind == 1) << k.what;
    }

    // Two lights moved in one frame: the first is refreshed, the second found again next time.
    qvWorld* w = qv_World_Create("two");
    QV::Lump* l1 = LightLump("l1", 0);
    QV::Lump* l2 = LightLump("l2", 4);
    qv_Lump_AttachLast(l1, w->root);
    qv_Lump_AttachLast(l2, w->root);
    qv_World_AddLights(w, w->root);
    // Enough passes for both entries to settle before the two moves.
    for (int i = 0; i < 3; ++i) qv_World_Prepare(w);
    EXPECT_FALSE(w->lightsChanged);
    l1->matrix.P.y = 5;
    l2->matrix.P.y = 5;
    // The pass stops at the first light that differs and refreshes that entry alone. Entry 0 now
    // holds y = 5 while entry 1 keeps the old value, so the next pass reports a change again and
    // only the one after it is quiet.
    qv_World_Prepare(w);
    EXPECT_TRUE(w->lightsChanged);
    EXPECT_EQ(w->lightEntries[0].matrix.P.y, 5);
    EXPECT_NE(w->lightEntries[1].matrix.P.y, 5);
    qv_World_Prepare(w);
    EXPECT_TRUE(w->lightsChanged);
    qv_World_Prepare(w);
    EXPECT_FALSE(w->lightsChanged);
    EXPECT_EQ(w->lightSetCount, 2);
    // Six preparations have run by now, three to settle and three after the moves, and each places
    // the light at least once, whether or not it moved.
    EXPECT_GE(Light(l1)->placements, 6);
}

// The tree tells the two flags apart. A hidden object keeps its own lump out of the lists but its
// children are still walked, so "below" is listed; a lump that is not descended into hides its
// whole subtree, so "inside" is not, despite its flag.
TEST(World, ShadowListsAndTheLightSet)
{
    qvWorld* w = qv_World_Create("shadows");
    QV::Lump* hidden = qv_Lump_New("hidden");
    QV::Lump* below = qv_Lump_New("below");
    QV::Lump* caster = qv_Lump_New("caster");
    QV::Lump* closed = qv_Lump_New("closed");
    QV::Lump* inside = qv_Lump_New("inside");
    qv_Lump_AttachLast(hidden, w->root);
    qv_Lump_AttachLast(below, hidden);
    qv_Lump_AttachLast(caster, w->root);
    qv_Lump_AttachLast(closed, w->root);
    qv_Lump_AttachLast(inside, closed);
    hidden->flags |= LUMP_OBJECT_HIDDEN | LUMP_SHADOW_LIST_1;
    below->flags |= LUMP_SHADOW_LIST_1 | LUMP_SHADOW_LIST_2;
    caster->flags |= LUMP_SHADOW_LIST_2;
    closed->flags |= LUMP_OBJECT_HIDDEN | LUMP_NO_DESCEND;
    inside->flags |= LUMP_SHADOW_LIST_1;

    QV::Lump* plain = LightLump("plain", 3); // kind 3 stays out of the light set
    qv_Lump_AttachLast(plain, w->root);
    qv_World_AddLights(w, plain);
    qv_World_Prepare(w);
    EXPECT_TRUE(w->shadowList1.empty()); // no light with shadow maps: no walk
    EXPECT_EQ(w->lightSetCount, 0);

    QV::Lump* shadowed = LightLump("shadowed", 2, true);
    qv_Lump_AttachLast(shadowed, w->root);
    qv_World_AddLights(w, shadowed);
    qv_World_Prepare(w);
    // "hidden" carries the flag for this list too, but is left out because its object is hidden.
    EXPECT_EQ(w->shadowList1, (std::vector<QV::Lump*>{below}));
    EXPECT_EQ(w->shadowList2, (std::vector<QV::Lump*>{below, caster}));
    EXPECT_EQ(w->lightSetCount, 1);
    EXPECT_EQ(w->lightSet[0], shadowed->object);
    // The stamp matches the current pass, so this lump was brought up to date by the preparation
    // just made.
    EXPECT_EQ(below->worldStamp, qv_World_PassStamp());

    // A camera under a moved parent follows it; its view cache is dropped each preparation.
    QV::Lump* rig = qv_Lump_New("rig");
    QV::Lump* cam = qv_Lump_CreateCamera(45);
    qv_Lump_AttachLast(rig, w->root);
    qv_Lump_AttachLast(cam, rig);
    qv_World_AddCameras(w, w->root);
    rig->matrix.P = {0, 3, 0};
    qv_World_Prepare(w);
    auto* camera = static_cast<QV::Camera*>(cam->object);
    // A view matrix is the inverse of the camera's world matrix, so a parent raised to y = 3 shows
    // as -3. After the move to 4 a view kept from before would still say -3.
    EXPECT_EQ(qv_Camera_GetViewMatrix(camera).P.y, -3);
    rig->matrix.P = {0, 4, 0};
    qv_World_Prepare(w);
    EXPECT_EQ(qv_Camera_GetViewMatrix(camera).P.y, -4);

    // A steady scene keeps every list's storage: the preparation allocates nothing.
    for (int i = 0; i < 3; ++i) qv_World_Prepare(w);
    // A vector that outgrows its capacity moves to new storage, so unchanged addresses after a
    // hundred passes show that these five lists were refilled in place.
    const auto storage = [&] {
        return std::vector<const void*>{w->cameras.data(), w->lightEntries.data(), w->shadowList1.data(),
                                        w->shadowList2.data(), w->activeLights.data()};
    };
    const auto before = storage();
    for (int i = 0; i < 100; ++i) qv_World_Prepare(w);
    EXPECT_EQ(storage(), before);
}
