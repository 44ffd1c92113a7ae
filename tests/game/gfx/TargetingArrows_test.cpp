// The two pools of targeting arrows: setting, hiding and freeing slots, the aiming pass and its
// matrix, over plain lumps standing in for the card models.
#include "game/gfx/settings/TargetingArrows.h"

#include "engine/scene/Lump.h"
#include "rules/duel/Object.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using GFX::TargetingArrows;

// A scene root with three card lumps placed apart, their objects and the two pools.
struct ArrowScene {
    // The cards hang under this root, so their matrices are relative to it, and a test can shift
    // the whole scene by moving the root.
    QV::Lump* root = qv_Lump_New("scene");
    std::vector<std::unique_ptr<VOR::CObject>> objects;
    std::map<const VOR::CObject*, QV::Lump*> lumps;
    // Counts the runs of the maker given to Create, summed over the pools made from this scene.
    int32_t made = 0;

    ArrowScene()
    {
        // The first two places are exactly 5 apart (3, 0, 4), which gives a round arrow length;
        // the third differs in height as well.
        const qvV3 places[] = {{0.0f, 0.0f, 0.0f}, {3.0f, 0.0f, 4.0f}, {-2.0f, 1.0f, 1.0f}};
        for (uint32_t i = 0; i < 3; ++i) {
            objects.push_back(std::make_unique<VOR::CObject>(nullptr, nullptr, nullptr, i + 1, true, 0, false));
            QV::Lump* card = qv_Lump_New("card");
            card->matrix = qv_M34_Identity();
            card->matrix.P = places[i];
            qv_Lump_AttachLast(card, root);
            lumps[objects.back().get()] = card;
        }
    }
    ~ArrowScene() { qv_Lump_Destroy(root); }
    VOR::CObject* Object(int32_t i) { return objects[size_t(i)].get(); }
    QV::Lump* CardLump(int32_t i) { return lumps[Object(i)]; }

    // The pool's lookup and maker both capture this scene, so the scene has to outlive the pool.
    // The tests declare the scene first, and locals are destroyed in reverse order.
    std::unique_ptr<TargetingArrows> Pool(TargetingArrows::Kind kind)
    {
        // The count check comes first because operator[] on the map would insert a null entry for
        // an object it does not know.
        auto pool = std::make_unique<TargetingArrows>(
            kind, [this](const VOR::CObject* o) { return lumps.count(o) ? lumps[o] : nullptr; });
        // The arrow gets one child part because the pool puts some of its flags on the part rather
        // than on the top lump; the tests read them through arrowLump->child.
        pool->Create(
            [this] {
                ++made;
                QV::Lump* arrow = qv_Lump_New("TARGET");
                qv_Lump_Attach(qv_Lump_New("TARGET_part"), arrow);
                return arrow;
            },
            GFX::SettingsColour{1.0f, 0.5f, 0.25f, 1.0f});
        return pool;
    }
};

// Walks both matrices as twelve consecutive floats from X.x, so it relies on qvM34 being four
// vectors of three floats with nothing between them. A NaN in either matrix fails too, since no
// comparison with NaN holds.
void ExpectMatrixNear(const qvM34& a, const qvM34& b)
{
    const float* x = &a.X.x;
    const float* y = &b.X.x;
    for (int i = 0; i < 12; ++i)
        EXPECT_NEAR(x[i], y[i], 1e-5f) << "element " << i;
}

TEST(TargetingArrows, CreatedLumpsStartHiddenUnpickableAndColoured)
{
    ArrowScene scene;
    auto pool = scene.Pool(TargetingArrows::Kind::CONTROLLER);
    // Create runs the maker once for each slot up front, so setting an arrow later needs no new
    // model.
    EXPECT_EQ(scene.made, 10);
    for (int32_t i = 0; i < TargetingArrows::SLOT_COUNT; ++i) {
        const GFX::TargetArrow& slot = pool->Slot(i);
        ASSERT_NE(slot.arrowLump, nullptr);
        EXPECT_FALSE(pool->Shown(i));
        EXPECT_NE(slot.arrowLump->flags & LUMP_POSITION_ONLY, 0u);
        EXPECT_NE(slot.arrowLump->child->flags & LUMP_NO_PICK, 0u);
        EXPECT_EQ(slot.colour, (GFX::SettingsColour{1.0f, 0.5f, 0.25f, 1.0f}));
        EXPECT_EQ(slot.source, nullptr);
    }
}

TEST(TargetingArrows, SetHideAndRemoveInBothPools)
{
    for (auto kind : {TargetingArrows::Kind::CONTROLLER, TargetingArrows::Kind::BOARD}) {
        SCOPED_TRACE(kind == TargetingArrows::Kind::BOARD ? "board" : "controller");
        const bool board = kind == TargetingArrows::Kind::BOARD;
        ArrowScene scene;
        auto pool = scene.Pool(kind);
        // The board pool is handed the target's lump directly, the controller pool an object it
        // has to look up. The checks after this are shared, so both ways must leave a slot in the
        // same state.
        auto set = [&](int32_t index, int32_t source, int32_t target) {
            if (board)
                pool->SetToLump(index, scene.Object(source), scene.CardLump(target));
            else
                pool->Set(index, scene.Object(source), scene.Object(target));
        };
        set(0, 0, 1);
        set(1, 2, 1);
        set(2, 0, 2);
        EXPECT_EQ(pool->ShownCount(), 3);
        // The arrow is attached under its source card, and the slot just remembers the target's
        // lump.
        EXPECT_EQ(pool->Slot(0).arrowLump->parent, scene.CardLump(0));
        EXPECT_EQ(pool->Slot(1).arrowLump->parent, scene.CardLump(2));
        EXPECT_EQ(pool->Slot(0).targetLump, scene.CardLump(1));
        if (board) {
            // The part carries FREE_FLAG while its slot is unused; setting a board slot takes the
            // flag off and freeing the slot puts it back.
            EXPECT_EQ(pool->Slot(0).arrowLump->child->flags & TargetingArrows::FREE_FLAG, 0u);
        }

        // Index 10 (and -1) change nothing.
        set(10, 1, 0);
        pool->Hide(10);
        pool->Hide(-1);
        EXPECT_EQ(pool->ShownCount(), 3);

        // Hiding gives the slot up entirely: the source is forgotten and the arrow leaves the
        // card, so the slot has to be set again before it can show.
        pool->Hide(2);
        EXPECT_FALSE(pool->Shown(2));
        EXPECT_EQ(pool->Slot(2).source, nullptr);
        EXPECT_EQ(pool->Slot(2).arrowLump->parent, nullptr);

        // The target of two arrows goes: both slots are freed, the third stays.
        set(2, 0, 2);
        // Slots 0 and 1 have different sources (objects 0 and 2) but share this target. The board
        // pool was given the target only as a lump, yet removal by object must still find it.
        pool->RemoveArrowsOf(scene.Object(1));
        EXPECT_FALSE(pool->Shown(0));
        EXPECT_FALSE(pool->Shown(1));
        EXPECT_TRUE(pool->Shown(2));
        EXPECT_EQ(pool->Slot(0).arrowLump->parent, nullptr);
        if (board) {
            EXPECT_NE(pool->Slot(0).arrowLump->child->flags & TargetingArrows::FREE_FLAG, 0u);
        }
        // A source that goes frees its arrows as well.
        pool->RemoveArrowsOf(scene.Object(0));
        EXPECT_EQ(pool->ShownCount(), 0);

        set(3, 1, 0);
        set(4, 2, 0);
        // Only slots 3 and 4 are in use here, so HideAll also passes over slots that are already
        // free and must leave them as they are.
        pool->HideAll();
        EXPECT_EQ(pool->ShownCount(), 0);
        for (int32_t i = 0; i < TargetingArrows::SLOT_COUNT; ++i) {
            EXPECT_EQ(pool->Slot(i).source, nullptr);
            EXPECT_EQ(pool->Slot(i).arrowLump->parent, nullptr);
        }
    }
}

TEST(TargetingArrows, TheAimingPassShowsSlotsUpToTheCount)
{
    struct Case {
        int32_t count;
        int32_t shownAfter; // of slots 0..4 set, each with a target
    };
    // The count works as the last index to show, inclusive: 2 keeps slots 0, 1 and 2, and -1 keeps
    // none. With 9 the answer is still 5, because a pass does not show slots that were never set.
    const Case cases[] = {{-1, 0}, {0, 1}, {2, 3}, {4, 5}, {9, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        ArrowScene scene;
        auto pool = scene.Pool(TargetingArrows::Kind::BOARD);
        for (int32_t i = 0; i < 5; ++i)
            pool->SetToLump(i, scene.Object(0), scene.CardLump(1));
        pool->Update(c.count);
        EXPECT_EQ(pool->ShownCount(), c.shownAfter);
        for (int32_t i = 0; i < 5; ++i)
            EXPECT_EQ(pool->Shown(i), i <= c.count);
    }
    // A shown slot without a target is freed by the next pass.
    ArrowScene scene;
    auto pool = scene.Pool(TargetingArrows::Kind::CONTROLLER);
    // A null target is accepted, and the slot counts as shown until a pass looks at it.
    pool->Set(0, scene.Object(0), nullptr);
    EXPECT_TRUE(pool->Shown(0));
    // The count covers slot 0 here, so the slot can only be freed for its missing target.
    pool->Update(9);
    EXPECT_FALSE(pool->Shown(0));
    EXPECT_EQ(pool->Slot(0).source, nullptr);
}

TEST(TargetingArrows, TheAimedMatrixIsTheLookAtTimesTheStretch)
{
    struct Case {
        TargetingArrows::Kind kind;
        float stretch;
        int32_t source, target;
    };
    const Case cases[] = {
        {TargetingArrows::Kind::CONTROLLER, 2.0f, 0, 1},
        {TargetingArrows::Kind::BOARD, 1.0f, 0, 1},
        {TargetingArrows::Kind::CONTROLLER, 2.0f, 1, 2},
        {TargetingArrows::Kind::BOARD, 1.0f, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stretch);
        ArrowScene scene;
        auto pool = scene.Pool(c.kind);
        // The scene itself sits off the origin: the aim works in the scene's space.
        scene.root->matrix.P = {10.0f, -1.0f, 5.0f};
        // Both kinds go through Set here, so the board pool must accept a target object as well as
        // a lump.
        pool->Set(0, scene.Object(c.source), scene.Object(c.target));
        // The bit is raised beforehand so that the check further down can tell that the pass
        // clears it on the target card.
        scene.CardLump(c.target)->markBits |= 1u;
        pool->Update(0);
        ASSERT_TRUE(pool->Shown(0));

        qvV3 from = scene.CardLump(c.source)->matrix.P, to = scene.CardLump(c.target)->matrix.P;
        // The root is shifted but not turned, so going to scene space is a plain addition: the
        // card at (3, 0, 4) lands at (13, -1, 9).
        from = {from.x + 10.0f, from.y - 1.0f, from.z + 5.0f};
        to = {to.x + 10.0f, to.y - 1.0f, to.z + 5.0f};
        qvM34 lookAt = qv_M34_Identity();
        // The look-at call is given only the point to face, so the eye position must be in the
        // matrix before it.
        lookAt.P = from;
        qv_M34_LookAt(to, nullptr, 0.0f, lookAt);
        const float d = std::sqrt((to.x - from.x) * (to.x - from.x) + (to.y - from.y) * (to.y - from.y) +
                                  (to.z - from.z) * (to.z - from.z));
        qvM34 scale = qv_M34_Identity();
        scale.X = {1.0f, 0.0f, 0.0f};
        scale.Y = {0.0f, c.stretch, 0.0f};
        // Z is scaled by the distance, so a model one unit long reaches exactly to the target: 5
        // for cards 0 and 1, about 5.92 for cards 1 and 2.
        scale.Z = {0.0f, 0.0f, d};
        qvM34 expected;
        // The scale stands on the left so that it stretches the arrow along its own axes; the
        // other order would stretch along the scene's axes and skew a turned arrow. The scale has
        // no offset, so the position stays at the source.
        qv_M34_MulInto(scale, lookAt, expected);
        // Although the arrow hangs under the source card, its matrix holds scene-space values, so
        // it is compared without undoing the card's or the root's offset.
        ExpectMatrixNear(pool->Slot(0).arrowLump->matrix, expected);
        // The model's Z runs from the source to the target, its length the distance.
        const qvV3 z = pool->Slot(0).arrowLump->matrix.Z;
        EXPECT_NEAR(z.x, to.x - from.x, 1e-4f);
        EXPECT_NEAR(z.z, to.z - from.z, 1e-4f);
        EXPECT_EQ(scene.CardLump(c.target)->markBits & 1u, 0u);

        // A second pass over unmoved cards gives the same matrix (the arrow does not drift).
        pool->Update(0);
        ExpectMatrixNear(pool->Slot(0).arrowLump->matrix, expected);
    }
}

// The aim worked out in one pass is the engine's look-at scaled (1, k, d), whichever way the
// arrow runs: across the table, straight up or down (the look-at's own side axis), too short to
// turn, and far.
TEST(TargetingArrows, TheAimMatrixIsTheEnginesLookAtScaled)
{
    struct Case {
        const char* name;
        qvV3 from, to;
    };
    // These include the places where a direct formula could divide by nearly nothing: no sideways
    // part when the arrow runs straight up or down, a length of 0.005, and a length of zero. In
    // the last case the scaled Z axis must come out as zeros, not NaN.
    const Case cases[] = {
        {"across", {-4.0f, 0.0f, -2.0f}, {1.6f, 0.05f, 2.0f}},
        {"straight up", {1.0f, 0.0f, 1.0f}, {1.0f, 3.0f, 1.0f}},
        {"straight down", {1.0f, 2.0f, 1.0f}, {1.0f, -1.0f, 1.0f}},
        {"nearly up", {0.0f, 0.0f, 0.0f}, {1e-6f, 2.0f, 0.0f}},
        {"too short to turn", {0.5f, 0.5f, 0.5f}, {0.505f, 0.5f, 0.5f}},
        {"the same point", {0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}},
        {"far, downwards", {-30.0f, 12.0f, 40.0f}, {25.0f, -3.0f, -45.0f}},
    };
    for (const Case& c : cases)
        for (const float stretch : {TargetingArrows::CONTROLLER_STRETCH, TargetingArrows::BOARD_STRETCH}) {
            SCOPED_TRACE(std::string(c.name) + (stretch > 1.0f ? ", controller" : ", board"));
            qvM34 expected = qv_M34_Identity();
            expected.P = c.from;
            qv_M34_LookAt(c.to, nullptr, 0.0f, expected);
            const float dx = c.to.x - c.from.x, dy = c.to.y - c.from.y, dz = c.to.z - c.from.z;
            // Scales the axes of the finished look-at in place and leaves its position alone.
            // AimMatrix needs no pool or scene, so it is compared directly with this result.
            qv_M34_ScaleAxes(1.0f, stretch, std::sqrt(dx * dx + dy * dy + dz * dz), expected);
            ExpectMatrixNear(TargetingArrows::AimMatrix(c.from, c.to, stretch), expected);
        }
}

// The aim reads only positions: the climb carrying a point must give the position row of the
// full matrix climb exactly, through turned and scaled parents and an absolute lump on the way.
TEST(TargetingArrows, TheScenePositionIsThePositionRowOfTheRelativeMatrix)
{
    // The chain is root, turned, absolute, card, face, each with its own offset, so a level left
    // out of the climb changes the result.
    QV::Lump* root = qv_Lump_New("scene");
    QV::Lump* turned = qv_Lump_New("turned");
    QV::Lump* absolute = qv_Lump_New("absolute");
    QV::Lump* card = qv_Lump_New("card");
    QV::Lump* face = qv_Lump_New("face");
    qv_Lump_AttachLast(turned, root);
    qv_Lump_AttachLast(absolute, turned);
    qv_Lump_AttachLast(card, absolute);
    qv_Lump_AttachLast(face, card);
    root->matrix.P = {10.0f, -1.0f, 5.0f};
    // X and Z form a turn about the vertical with unit axes (0.6 and 0.8), while Y is stretched by
    // 1.5, so heights below this lump are scaled and the rest is only turned.
    turned->matrix.X = {0.6f, 0.0f, -0.8f};
    turned->matrix.Z = {0.8f, 0.0f, 0.6f};
    turned->matrix.Y = {0.0f, 1.5f, 0.0f};
    turned->matrix.P = {1.25f, 0.5f, -3.0f};
    absolute->matrix.P = {0.1f, 0.2f, 0.3f};
    card->matrix.X = {0.0f, 0.0f, 1.0f};
    card->matrix.Z = {-1.0f, 0.0f, 0.0f};
    card->matrix.P = {0.7f, 0.01f, -2.2f};
    face->matrix.P = {0.0f, 0.003f, 0.05f};

    struct Case {
        bool absolute;
        QV::Lump* lump;
    };
    const Case cases[] = {{false, face}, {false, card}, {false, turned}, {false, root}, {true, face}, {true, absolute}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lump->name);
        // The flag is set or cleared anew for each case, so no case depends on the one before it.
        absolute->flags = c.absolute ? (absolute->flags | LUMP_ABSOLUTE) : (absolute->flags & ~uint32_t(LUMP_ABSOLUTE));
        qvM34 full;
        qv_Lump_GetRelativeMatrix(nullptr, c.lump, full);
        const qvV3 at = TargetingArrows::ScenePosition(c.lump);
        // Compared exactly, with no tolerance: the point climb has to round just as the full
        // matrix climb does, so even a reordering of its sums could fail here.
        EXPECT_EQ(at.x, full.P.x);
        EXPECT_EQ(at.y, full.P.y);
        EXPECT_EQ(at.z, full.P.z);
    }
    qv_Lump_Destroy(root);
}

TEST(TargetingArrows, AReleaseDestroysTheLumpsEvenWhileAttached)
{
    ArrowScene scene;
    auto pool = scene.Pool(TargetingArrows::Kind::BOARD);
    pool->SetToLump(0, scene.Object(0), scene.CardLump(1));
    pool->Release();
    // The card must have lost its child as well; a destroyed arrow still linked under it would
    // leave the card with a dangling pointer.
    EXPECT_EQ(qv_Lump_ChildCount(scene.CardLump(0)), 0);
    for (int32_t i = 0; i < TargetingArrows::SLOT_COUNT; ++i)
        EXPECT_EQ(pool->Slot(i).arrowLump, nullptr);
    // Creating without a maker leaves every slot without a model; setting it changes nothing.
    pool->Create({}, {});
    // Source and target are both valid here, so it is the missing model alone that keeps the slot
    // from being shown.
    pool->SetToLump(0, scene.Object(0), scene.CardLump(1));
    EXPECT_EQ(pool->ShownCount(), 0);
}

} // namespace
