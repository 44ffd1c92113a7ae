// The lump tree: links, walks and index paths; world matrices and the absolute and relative
// forms; bounds; ray casts with their filters; clones.
#include "engine/scene/Lump.h"

#include "SceneTestModels.h"
#include "engine/maths/FloatColour.h"
#include "engine/maths/Random.h"
#include "engine/scene/LumpObject.h"
#include "engine/scene/MdlFile.h"
#include "engine/scene/Model.h"
#include "engine/scene/ModelData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using QV::Lump;

namespace {

// Hands a new object to a lump, dropping the maker's own reference.
void Give(Lump* lump, QV::LumpObject* object)
{
    // The lump takes its reference before the maker's is dropped. In the other order the count of
    // a new object would run out and it would be deleted before the lump had it.
    qv_Lump_SetObject(lump, object);
    object->Release();
}

std::string ChildNames(const Lump* l)
{
    // Direct children only, in sibling order: "bc" for the root of Tree, without d and e.
    std::string s;
    for (const Lump* c = l->child; c; c = c->next) s += c->name;
    return s;
}

std::string WalkNames(Lump* root)
{
    std::string s;
    // The root is passed at every step because it bounds the walk, which ends with null once the
    // root's subtree is used up.
    for (Lump* l = root; l; l = qv_Lump_NextInTree(l, root)) s += l->name;
    return s;
}

// a(b(d, e), c)
struct Tree {
    // One-letter names let a whole walk or child list be compared as a short string.
    Lump* a = qv_Lump_New("a");
    Lump* b = qv_Lump_New("b");
    Lump* c = qv_Lump_New("c");
    Lump* d = qv_Lump_New("d");
    Lump* e = qv_Lump_New("e");
    Tree()
    {
        qv_Lump_AttachLast(b, a);
        qv_Lump_AttachLast(c, a);
        qv_Lump_AttachLast(d, b);
        qv_Lump_AttachLast(e, b);
    }
    // Destroys whatever hangs under a, so a test that unlinks lumps must attach them again before
    // the Tree goes.
    ~Tree() { qv_Lump_Destroy(a); }
};

void ExpectNear(const qvM34& a, const qvM34& b, float tolerance)
{
    // Reads the matrix as twelve floats in a row starting at X.x, so it depends on the rows lying
    // in memory without gaps.
    const float* x = &a.X.x;
    const float* y = &b.X.x;
    for (int i = 0; i < 12; ++i) EXPECT_NEAR(x[i], y[i], tolerance) << "element " << i;
}

} // namespace

TEST(LumpTree, AttachDetachAndRefusals)
{
    struct Case {
        const char* what;
        // Chooses between attaching as the first and as the last child, so both share the table
        // and its refusals.
        int (*attach)(Lump*, Lump*);
        char lump, parent; // letters of Tree, '0' for null
        int result;
        const char *childrenOfA, *childrenOfB, *childrenOfC;
    };
    // In the first row b leaves a and takes d and e along, so a keeps "c" and c gets "b". A
    // refused call returns 30 and must leave the tree as it was. Attaching a lump to itself or
    // below its own descendant would close a loop.
    const Case cases[] = {
        {"first child moves with its subtree", qv_Lump_Attach, 'b', 'c', 0, "c", "de", "b"},
        {"last child keeps order", qv_Lump_AttachLast, 'd', 'a', 0, "bcd", "e", ""},
        {"first child of the same parent", qv_Lump_Attach, 'c', 'a', 0, "cb", "de", ""},
        {"null lump", qv_Lump_Attach, '0', 'a', 30, "bc", "de", ""},
        {"null parent", qv_Lump_AttachLast, 'b', '0', 30, "bc", "de", ""},
        {"itself", qv_Lump_Attach, 'b', 'b', 30, "bc", "de", ""},
        {"under its own descendant", qv_Lump_Attach, 'b', 'd', 30, "bc", "de", ""},
        {"under its own descendant, last", qv_Lump_AttachLast, 'a', 'e', 30, "bc", "de", ""},
    };
    for (const Case& k : cases) {
        Tree t;
        // The table holds letters because every case builds a new Tree and the pointers exist only
        // from then on.
        const auto pick = [&](char letter) -> Lump* {
            switch (letter) {
            case 'a': return t.a;
            case 'b': return t.b;
            case 'c': return t.c;
            case 'd': return t.d;
            case 'e': return t.e;
            default: return nullptr;
            }
        };
        EXPECT_EQ(k.attach(pick(k.lump), pick(k.parent)), k.result) << k.what;
        EXPECT_EQ(ChildNames(t.a), k.childrenOfA) << k.what;
        EXPECT_EQ(ChildNames(t.b), k.childrenOfB) << k.what;
        EXPECT_EQ(ChildNames(t.c), k.childrenOfC) << k.what;
        // The back links stay right: unlinking every lump leaves the root alone.
        for (Lump* l : {t.e, t.d, t.c, t.b}) qv_Lump_Detach(l);
        // Passes only if each removal repaired the sibling and parent links that the attach under
        // test had left.
        EXPECT_EQ(t.a->child, nullptr) << k.what;
        for (Lump* l : {t.b, t.c, t.d, t.e}) qv_Lump_AttachLast(l, t.a); // the root owns them again
    }
}

TEST(LumpTree, WalksStayInsideTheRoot)
{
    Tree t;
    // Parent first, then each child with its whole subtree: a, b, d, e, c.
    EXPECT_EQ(WalkNames(t.a), "abdec");
    EXPECT_EQ(WalkNames(t.b), "bde"); // never on to b's sibling c
    // e is the last lump below b, so the walk ends here although b itself has a sibling.
    EXPECT_EQ(qv_Lump_NextInTree(t.e, t.b), nullptr);

    qv_Lump_SetName(t.a, "Table");
    // Names are compared without regard to case, and the search includes the lump it starts from.
    EXPECT_EQ(qv_Lump_FindByName("TABLE", t.a), t.a);
    EXPECT_EQ(qv_Lump_FindByName("E", t.a), t.e);
    // c exists but lies outside b's subtree.
    EXPECT_EQ(qv_Lump_FindByName("c", t.b), nullptr);
    // A null name is allowed and takes the old one away, so the lookup for "d" finds nothing.
    qv_Lump_SetName(t.d, nullptr);
    EXPECT_EQ(qv_Lump_FindByName("d", t.a), nullptr);
}

TEST(LumpTree, ForEachSkipsChildrenOnTwo)
{
    Tree t;
    std::string seen;
    struct Ctx {
        std::string* seen;
        Lump* skip;
    } ctx{&seen, t.b};
    qv_Lump_ForEach(
        t.a,
        [](Lump* l, void* user) {
            auto* c = static_cast<Ctx*>(user);
            *c->seen += l->name;
            // 2 leaves out the children of this lump but lets the walk go on: d and e are skipped
            // and c is still visited. 0 simply continues.
            return l == c->skip ? 2 : 0;
        },
        &ctx);
    EXPECT_EQ(seen, "abc");

    // The call-back answers null to go on or a lump to stop with. The first lump without children
    // in walk order is d.
    Lump* found = qv_Lump_FindFirst(
        t.a, [](Lump* l, void*) { return l->child ? nullptr : l; }, nullptr);
    EXPECT_EQ(found, t.d);
}

TEST(LumpTree, IndexPaths)
{
    Lump* root = qv_Lump_New("root");
    std::vector<Lump*> kids;
    // 130 children give indices 0 to 129: enough for some to need two bytes, and 130 is the first
    // one off the end.
    for (int i = 0; i < 130; ++i) {
        kids.push_back(qv_Lump_New(std::to_string(i).c_str()));
        qv_Lump_AttachLast(kids.back(), root);
    }
    Lump* grandchild = qv_Lump_New("g");
    qv_Lump_AttachLast(grandchild, kids[128]);

    struct Case {
        // The first byte is the number of levels to go down, followed by one child index per
        // level. A set high bit means that the index continues in the next byte.
        std::vector<uint8_t> bytes;
        Lump* expected;
        size_t consumed;
    };
    // 0x81, 0x00 is 1 * 128 + 0 = 128, and 0x81, 0x02 is 130. A path of no levels names the root
    // itself.
    const Case cases[] = {
        {{0x00}, root, 1},
        {{0x01, 0x05}, kids[5], 2},
        {{0x01, 0x81, 0x00}, kids[128], 3}, // 7-bit groups, most significant first
        {{0x02, 0x81, 0x00, 0x00}, grandchild, 4},
        {{0x02, 0x81, 0x02, 0x00, 0x7F}, nullptr, 3}, // index 130 is off the tree: stops there
        {{0x02, 0x05, 0x00, 0x00}, nullptr, 3},       // kids[5] has no child
        {{0x01, 0x81}, nullptr, 2},                   // cut inside an index
    };
    for (const Case& k : cases) {
        // The function moves this cursor, also when it fails, so a caller can tell where reading
        // stopped. With 0x02, 0x05, 0x00, 0x00 it stops after three bytes because index 0 does not
        // exist below kids[5].
        const uint8_t* cursor = k.bytes.data();
        EXPECT_EQ(qv_Lump_FindByIndexPath(root, cursor, k.bytes.data() + k.bytes.size()), k.expected);
        EXPECT_EQ(size_t(cursor - k.bytes.data()), k.consumed);
    }
    qv_Lump_Destroy(root);
}

TEST(LumpTree, FlagAndMarkWalks)
{
    Tree t;
    qv_Lump_SetFlagsRecursive(t.b, LUMP_HIDDEN | LUMP_NO_PICK);
    // Takes the flags first and the lump second, the other way round from the setting call above.
    // Only the named bit goes, so d stays hidden.
    qv_Lump_ClearFlagsRecursive(LUMP_NO_PICK, t.d);
    qv_Lump_SetMarkRecursive(t.a);
    qv_Lump_ClearMarkRecursive(t.c);
    // LUMP_ACTIVE appears in each row because a new lump already has it and neither walk touches
    // it.
    struct Want {
        Lump* l;
        uint32_t flags, mark;
    } wants[] = {{t.a, LUMP_ACTIVE, 1},
                 {t.b, LUMP_ACTIVE | LUMP_HIDDEN | LUMP_NO_PICK, 1},
                 {t.d, LUMP_ACTIVE | LUMP_HIDDEN, 1},
                 {t.e, LUMP_ACTIVE | LUMP_HIDDEN | LUMP_NO_PICK, 1},
                 {t.c, LUMP_ACTIVE, 0}};
    for (const Want& w : wants) {
        EXPECT_EQ(w.l->flags, w.flags) << w.l->name;
        EXPECT_EQ(w.l->markBits, w.mark) << w.l->name;
    }
}

TEST(LumpTransform, WorldMatrixRules)
{
    qvM34 parentWorld;
    qv_M34_SetRotZ(90, parentWorld);
    // The parent is turned as well as moved, so a product taken in the wrong order would show up
    // in the composed matrix.
    parentWorld.P = {10, 0, 0};
    qvM34 local = qv_M34_Identity();
    local.P = {1, 0, 0};
    qvM34 composed;
    qv_M34_MulInto(local, parentWorld, composed);
    qvM34 positionOnly = local;
    // Keeps the lump's own axes but takes the parent's position outright: the result is at (10, 0,
    // 0), and the local offset of 1 is not added.
    positionOnly.P = parentWorld.P;

    // worldBefore: what the cached world matrix holds before the update (null: a stale value);
    // expected: the world matrix after it (null: left alone); setUp: whether the object is to be
    // set up again (only when the matrix is first made or comes out different).
    struct Case {
        const char* what;
        bool hasParent;
        uint32_t flags, mark;
        bool lightsChanged;
        // The pass below uses stamp 7: 0 means the matrix was never made, 3 that an earlier pass
        // made it, and 7 that this pass has already done so.
        uint32_t stampBefore;
        const qvM34* worldBefore;
        const qvM34* expected;
        bool setUp;
    };
    // A set mark makes the lump static, and its matrix is then left alone unless the world's
    // lights changed. An equal stamp also ends the update early. Otherwise the matrix is made
    // again, but set-up is asked for only if it differs or the stamp was 0.
    const Case cases[] = {
        {"no parent", false, 0, 0, false, 0, nullptr, &local, true},
        {"absolute", true, LUMP_ABSOLUTE, 0, false, 0, nullptr, &local, true},
        {"child", true, 0, 0, false, 0, nullptr, &composed, true},
        {"position only", true, LUMP_POSITION_ONLY, 0, false, 0, nullptr, &positionOnly, true},
        {"static, lights steady", true, 0, 1, false, 0, nullptr, nullptr, false},
        {"static, lights changed", true, 0, 1, true, 0, nullptr, &composed, true},
        {"same stamp", true, 0, 0, false, 7, nullptr, nullptr, false},
        {"moved since the last pass", true, 0, 0, false, 3, nullptr, &composed, true},
        {"unmoved since the last pass", true, 0, 0, false, 3, &composed, &composed, false},
        {"unmoved, no parent", false, 0, 0, false, 3, &local, &local, false},
        {"first pass, the matrix already in place", true, 0, 0, false, 0, &composed, &composed, true},
    };
    for (const Case& k : cases) {
        Lump* parent = qv_Lump_New("p");
        Lump* lump = qv_Lump_New("l");
        // Written directly, without updating the parent: the lump's update uses the parent's world
        // matrix as it finds it.
        parent->worldMatrix = parentWorld;
        if (k.hasParent) qv_Lump_Attach(lump, parent);
        lump->matrix = local;
        lump->flags |= k.flags;
        lump->markBits = k.mark;
        lump->worldStamp = k.stampBefore;
        if (k.worldBefore) lump->worldMatrix = *k.worldBefore;
        else lump->worldMatrix.P = {-5, -5, -5};
        // Cleared last, so that the bit read after the update can only have been set by the
        // update.
        lump->flags &= ~uint32_t(LUMP_NEEDS_SETUP);
        const qvM34 before = lump->worldMatrix;
        qvLumpPass pass;
        pass.worldLightsChanged = k.lightsChanged;
        qv_Lump_UpdateWorldMatrix(pass, lump, 7);
        if (k.expected) {
            ExpectNear(lump->worldMatrix, *k.expected, 1e-6f);
            // The stamp moves on even if the matrix came out the same, which spares the lump a
            // second update in this pass.
            EXPECT_EQ(lump->worldStamp, 7u) << k.what;
        } else {
            // Compared exactly, since a matrix that is left alone may not change even by rounding.
            EXPECT_TRUE(qv_M34_Equal(lump->worldMatrix, before)) << k.what;
        }
        EXPECT_EQ((lump->flags & LUMP_NEEDS_SETUP) != 0, k.setUp) << k.what;
        // The lump goes first because destroying a parent takes its children along, while in the
        // rows without a parent nothing else would free the lump.
        qv_Lump_Destroy(lump);
        qv_Lump_Destroy(parent);
    }
}

TEST(LumpTransform, AbsoluteThenRelativeRestores)
{
    Lump* root = qv_Lump_New("root");
    Lump* mid = qv_Lump_New("mid");
    Lump* leaf = qv_Lump_New("leaf");
    qv_Lump_Attach(mid, root);
    qv_Lump_Attach(leaf, mid);
    qv_M34_FromEuler(20, 30, 40, root->matrix);
    root->matrix.P = {1, 2, 3};
    qv_M34_SetRotY(75, mid->matrix);
    // The scale in the middle level makes the way back a real inverse: undoing only the rotation
    // and position would not restore the leaf.
    qv_M34_ScaleAxes(2, 2, 2, mid->matrix);
    mid->matrix.P = {-4, 0.5f, 9};
    qv_M34_FromEuler(-10, 5, 60, leaf->matrix);
    leaf->matrix.P = {0.25f, -3, 1};
    const qvM34 first = leaf->matrix;

    qvM34 leafToWorld;
    // A null first argument asks for the matrix relative to the world.
    qv_Lump_GetRelativeMatrix(nullptr, leaf, leafToWorld);
    qv_Lump_SetAbsolute(leaf);
    EXPECT_TRUE(leaf->flags & LUMP_ABSOLUTE);
    ExpectNear(leaf->matrix, leafToWorld, 1e-5f);
    qvM34 again;
    // Were the climb to go on past the absolute lump, the transforms of mid and root would be
    // applied a second time.
    qv_Lump_GetRelativeMatrix(nullptr, leaf, again); // the climb stops at the absolute lump
    ExpectNear(again, leafToWorld, 1e-5f);
    qv_Lump_SetRelative(leaf);
    EXPECT_FALSE(leaf->flags & LUMP_ABSOLUTE);
    // Going to world space and back costs some rounding, hence a tolerance and not an exact
    // comparison.
    ExpectNear(leaf->matrix, first, 1e-5f);

    qvM34 same;
    qv_Lump_GetRelativeMatrix(mid, mid, same);
    EXPECT_TRUE(qv_M34_IsIdentity(same));
    qv_Lump_Destroy(root);
}

TEST(LumpTransform, MirroredBit)
{
    Lump* parent = qv_Lump_New("p");
    Lump* lump = qv_Lump_New("l");
    qv_Lump_Attach(lump, parent);
    struct Case {
        // The bit is set when exactly one of the two is mirrored: a negative scale under a
        // mirrored parent cancels out. The lump's flags are not reset between rows, so the last
        // row also shows that the bit gets cleared.
        float scaleX;
        bool parentMirrored, mirrored;
    } cases[] = {{1, false, false}, {-1, false, true}, {1, true, true}, {-1, true, false}};
    for (const Case& k : cases) {
        lump->matrix = qv_M34_Identity();
        lump->matrix.X.x = k.scaleX;
        // Only the parent's flag changes, its matrix stays as it was. The update relies on the
        // parent's bit, so parents have to be updated before their children.
        parent->flags = k.parentMirrored ? LUMP_ACTIVE | LUMP_MIRRORED : uint32_t(LUMP_ACTIVE);
        qv_Lump_UpdateMirrored(lump);
        EXPECT_EQ(bool(lump->flags & LUMP_MIRRORED), k.mirrored) << k.scaleX << " " << k.parentMirrored;
    }
    qv_Lump_Destroy(parent);
}

TEST(LumpBounds, SubtreeBoxesAndErrors)
{
    Lump* root = qv_Lump_New("root");
    Lump* child = qv_Lump_New("child");
    qv_Lump_Attach(child, root);
    qvBox box;
    // Error 78 means that no model was found. The box is then inside out, with the largest float
    // as its minimum and the lowest as its maximum, so that any real box merged into it replaces
    // both ends.
    EXPECT_EQ(qv_Lump_GetBounds(root, box), 78);
    EXPECT_EQ(box.min.x, 3.4028235e38f);
    EXPECT_EQ(box.max.z, -3.4028235e38f);

    QV::Model* m = MakeBoxModel({-1, -1, -1}, {1, 1, 1});
    Give(child, m);
    child->matrix.P = {5, 0, 0};
    ASSERT_EQ(qv_Lump_GetBounds(root, box), 0);
    // The box from -1 to 1 moved by the child's 5 gives 4 to 6: the result is in the space above
    // the child, not in the model's own.
    EXPECT_FLOAT_EQ(box.min.x, 4);
    EXPECT_FLOAT_EQ(box.max.x, 6);
    EXPECT_FLOAT_EQ(box.max.y, 1);

    child->flags |= LUMP_HIDDEN; // its only model sits under a left-out child
    // Only the visible form leaves out hidden lumps. The plain form below still finds the model.
    EXPECT_EQ(qv_Lump_GetVisibleBounds(root, box), 78);
    EXPECT_EQ(box.min.y, 3.4028235e38f);
    EXPECT_EQ(qv_Lump_GetBounds(root, box), 0);
    qv_Lump_Destroy(root);
}

namespace {

// The facing triangle compiled, written to a current model file and read back: no geometry,
// only its render triangle.
QV::Model* FacingTriangleFromFile()
{
    QV::Model* built = MakeFacingTriangle();
    // Compiled before writing, because the render triangle is what comes back from the file.
    EXPECT_EQ(qv_Model_UpdateVertexBuffers(built, QV_MODEL_COMPILE_ALL), 0);
    qvSceneWriter file;
    EXPECT_EQ(qv_Model_WriteMDL(file, built, false, true), 0);
    built->Release();
    QV::Model* read = qv_Model_ReadMDL("FacingFile", file.bytes.data(), file.bytes.size(), 0);
    // Without geometry a cast has to work from the render triangles, which is the second path the
    // ray tests want to cover.
    EXPECT_TRUE(read && !read->geometry && read->prep && read->prep->triangleCount() == 1);
    return read;
}

// A lump carrying the facing triangle, placed at z = 0; rays come down from z = 1. The triangle
// is built (editable geometry) or read from a model file (render triangles only).
struct RayScene {
    Lump* root = qv_Lump_New("root");
    Lump* tri = qv_Lump_New("tri");
    QV::Model* model;
    // The model pointer is borrowed: after Give the lump holds the reference, and the model lives
    // as long as the lump keeps it.
    explicit RayScene(bool fromFile = false) : model(fromFile ? FacingTriangleFromFile() : MakeFacingTriangle())
    {
        qv_Lump_Attach(tri, root);
        Give(tri, model);
    }
    ~RayScene() { qv_Lump_Destroy(root); }
    bool Cast(float x, float y, float dz, const qvLumpRayFilter* filter, qvLumpRayHit& hit, bool unbounded = false)
    {
        // The start lies one unit before the plane on the side the ray comes from. A bounded ray
        // ends at start plus direction, so dz also sets its reach: -2 meets the plane halfway and
        // -0.5 stops short of it.
        qvLumpRay ray{{x, y, dz < 0 ? 1.0f : -1.0f}, {0, 0, dz}, unbounded};
        return qv_Lump_IntersectRay(root, ray, filter, hit);
    }
};

} // namespace

TEST(LumpRay, SidesVisibilityAndFilters)
{
    struct Case {
        const char* what;
        float dz;
        uint32_t flags;     // set on the triangle's lump
        uint32_t rootFlags; // cleared on the root
        qvLumpRayFilter filter;
        bool useFilter, hit;
    };
    qvLumpRayFilter twoSided;
    // 0x4 makes the filter decide about sides in place of the material, and 0x8 then asks for
    // both. 0x4 alone forces one side.
    twoSided.flags = 0x4 | 0x8;
    qvLumpRayFilter oneSided;
    oneSided.flags = 0x4;
    qvLumpRayFilter objectMask;
    // 0x1 turns on the object test: the lump's rayMask, cut down by objectMask, must equal
    // objectValue.
    objectMask.flags = 0x1;
    objectMask.objectMask = 0xF0;
    objectMask.objectValue = 0x10;
    // The inactive row clears the bit on the root, not on the triangle's lump, so it shows that an
    // inactive ancestor shuts out what lies below it.
    const Case cases[] = {
        {"front", -1, 0, 0, {}, false, true},
        {"from behind", 1, 0, 0, {}, false, false},
        {"from behind, two-sided override", 1, 0, 0, twoSided, true, true},
        {"from behind, one-sided override", 1, 0, 0, oneSided, true, false},
        {"inactive", -1, 0, LUMP_ACTIVE, {}, false, false},
        {"hidden lump", -1, LUMP_HIDDEN, 0, {}, false, false},
        {"object hidden", -1, LUMP_OBJECT_HIDDEN, 0, {}, false, false},
        {"no pick", -1, LUMP_NO_PICK, 0, {}, false, false},
        {"object mask fails", -1, 0, 0, objectMask, true, false},
    };
    for (const Case& k : cases)
        for (bool fromFile : {false, true}) {
            RayScene s(fromFile);
            s.tri->flags |= k.flags;
            s.root->flags &= ~k.rootFlags;
            qvLumpRayHit hit;
            // The doubled direction puts the plane at 0.5. The distance counts in lengths of the
            // direction, not in world units.
            EXPECT_EQ(s.Cast(0.25f, 0.25f, k.dz * 2, k.useFilter ? &k.filter : nullptr, hit), k.hit) << k.what << fromFile;
            if (k.hit) {
                EXPECT_EQ(hit.lump, s.tri) << k.what;
                EXPECT_NEAR(hit.distance, 0.5f, 1e-6f) << k.what;
                EXPECT_NEAR(hit.point.z, 0, 1e-6f) << k.what;
            } else {
                // The hit record names no lump after a miss, so callers can test it as well as the
                // return value.
                EXPECT_EQ(hit.lump, nullptr) << k.what;
            }
        }
    // A hidden object still lets its children be hit.
    RayScene s;
    Lump* below = qv_Lump_New("below");
    qv_Lump_Attach(below, s.tri);
    Give(below, MakeFacingTriangle());
    below->matrix.P = {0, 0, -0.5f};
    s.tri->flags |= LUMP_OBJECT_HIDDEN;
    qvLumpRayHit hit;
    ASSERT_TRUE(s.Cast(0.25f, 0.25f, -2, nullptr, hit));
    EXPECT_EQ(hit.lump, below);
    // From z = 1 down to -0.5 is 1.5 units, and 1.5 / 2 = 0.75.
    EXPECT_NEAR(hit.distance, 0.75f, 1e-6f);
    // The hit also carries the lump's matrix into the world and its inverse, hence the same offset
    // with opposite signs.
    EXPECT_NEAR(hit.matrix.P.z, -0.5f, 1e-6f);
    EXPECT_NEAR(hit.inverseMatrix.P.z, 0.5f, 1e-6f);
    // The same object shown again is nearer, and with the object filter passing it is hit.
    s.tri->flags &= ~LUMP_OBJECT_HIDDEN;
    // 0x13 & 0xF0 = 0x10, the value wanted below. The low bits are outside the mask and do not
    // matter.
    s.tri->rayMask = 0x13;
    qvLumpRayFilter pass;
    pass.flags = 0x1;
    pass.objectMask = 0xF0;
    pass.objectValue = 0x10;
    ASSERT_TRUE(s.Cast(0.25f, 0.25f, -2, &pass, hit));
    EXPECT_EQ(hit.lump, s.tri);
}

TEST(LumpRay, EdgesSegmentsAndTextureCoordinates)
{
    struct Case {
        const char* what;
        float x, y, dz;
        bool unbounded, hit;
    };
    // The pairs lie just on either side of each limit. For u + v, 1.00008 still hits and 1.0004
    // misses. dz = -1 / t places the plane at exactly that t, and the last row reaches it at t =
    // 100, which only an unbounded ray may.
    const Case cases[] = {
        {"u just outside the edge tolerance", -0.00011f, 0.5f, -2, false, false},
        {"u within the edge tolerance", -0.00009f, 0.5f, -2, false, true},
        {"u + v within tolerance", 0.50004f, 0.50004f, -2, false, true},
        {"u + v beyond", 0.5002f, 0.5002f, -2, false, false},
        {"the plane at t = 1.000005 of a segment", 0.2f, 0.2f, -1 / 1.000005f, false, true},
        {"the plane at t = 1.00002 of a segment", 0.2f, 0.2f, -1 / 1.00002f, false, false},
        {"the plane at t = 2 of a segment", 0.2f, 0.2f, -0.5f, false, false},
        {"ray reaches far", 0.2f, 0.2f, -0.01f, true, true},
    };
    for (bool fromFile : {false, true}) {
        // Names the kind of model in a failure message, since both runs use the same row texts.
        SCOPED_TRACE(fromFile ? "read from a file" : "built");
        for (const Case& k : cases) {
            RayScene s(fromFile);
            qvLumpRayHit hit;
            EXPECT_EQ(s.Cast(k.x, k.y, k.dz, nullptr, hit, k.unbounded), k.hit) << k.what;
        }
        // The texture coordinates come from the face's corners or the render vertices'.
        RayScene s(fromFile);
        qvLumpRayHit hit;
        // The segment ends exactly on the plane, which still counts as a hit.
        ASSERT_TRUE(s.Cast(0.25f, 0.5f, -1, nullptr, hit));
        EXPECT_NEAR(hit.uv[0], 0.25f, 1e-6f);
        EXPECT_NEAR(hit.uv[1], 0.5f, 1e-6f);
        EXPECT_EQ(hit.triangle, 0);
    }
}

TEST(LumpRay, BoundsOnlyAndFirstHit)
{
    RayScene s;
    // The 0x10 filter tests a lump by its box alone if its rayMask, cut down by boundsMask, equals
    // boundsValue. Here 0x2 & 0x2 = 0x2.
    s.tri->rayMask = 0x2;
    qvLumpRayFilter boxes;
    boxes.flags = 0x10;
    boxes.boundsMask = 0x2;
    boxes.boundsValue = 0x2;
    qvLumpRayHit hit;
    // Outside the triangle but inside its box (the box of (0..1, 0..1, 0)).
    ASSERT_TRUE(s.Cast(0.9f, 0.9f, -2, &boxes, hit));
    // -1 says that the box was hit and no triangle was looked at. At (0.9, 0.9) the sum is 1.8,
    // well outside the triangle, so the plain cast misses.
    EXPECT_EQ(hit.triangle, -1);
    EXPECT_FALSE(s.Cast(0.9f, 0.9f, -2, nullptr, hit));

    // Two stacked triangles: nearest by default, the first tested with 0x20.
    Lump* upper = qv_Lump_New("upper");
    qv_Lump_AttachLast(upper, s.root);
    Give(upper, MakeFacingTriangle());
    upper->matrix.P = {0, 0, 0.5f};
    ASSERT_TRUE(s.Cast(0.2f, 0.2f, -2, nullptr, hit));
    // The upper triangle is met at 0.25 and the other at 0.5, so the nearest wins although it is
    // tested later.
    EXPECT_EQ(hit.lump, upper);
    qvLumpRayFilter first;
    // 0x20 ends the cast at the first hit in walk order. The upper lump was attached last, so
    // s.tri is reached first, although it lies further along the ray.
    first.flags = 0x20;
    ASSERT_TRUE(s.Cast(0.2f, 0.2f, -2, &first, hit));
    EXPECT_EQ(hit.lump, s.tri);
}

namespace {
qvLumpPickMaterial g_nested;
RayScene* g_other = nullptr;
bool g_otherHit = false;
// A material query that runs a second cast of its own, as a filter call-back of a game might.
qvLumpPickMaterial NestedQuery(const QV::Material*)
{
    if (g_other) {
        RayScene* other = g_other;
        // Cleared before the inner cast, which asks for materials too: otherwise the query would
        // start another cast without end.
        g_other = nullptr;
        qvLumpRayHit inner;
        // Coming from z = 1 with a direction of -4, the plane lies at 0.25. The result is kept in
        // a global because the query has no other way to report it.
        g_otherHit = other->Cast(0.5f, 0.1f, -4, nullptr, inner) && other->tri == inner.lump &&
                     std::fabs(inner.distance - 0.25f) < 1e-6f;
    }
    return g_nested;
}
} // namespace

TEST(LumpRay, CastInsideACastKeepsBothAnswers)
{
    RayScene outer, inner;
    QV::Model* second = MakeFacingTriangle();
    Give(outer.tri, second); // a second model: the outer cast tests a new triangle
    g_other = &inner;
    qv_Lump_SetMaterialQuery(NestedQuery);
    qvLumpRayHit hit;
    // The point differs from the inner cast's (0.5, 0.1), so working values shared between the two
    // casts would show in the coordinates checked below.
    const bool outerHit = outer.Cast(0.1f, 0.3f, -2, nullptr, hit);
    // Removed before the checks, because a failing ASSERT leaves the test at once and would keep
    // the query in place for later tests.
    qv_Lump_SetMaterialQuery(nullptr);
    EXPECT_TRUE(g_otherHit);
    ASSERT_TRUE(outerHit);
    EXPECT_EQ(hit.lump, outer.tri);
    EXPECT_NEAR(hit.uv[0], 0.1f, 1e-6f);
    EXPECT_NEAR(hit.uv[1], 0.3f, 1e-6f);
}

namespace {
qvLumpPickMaterial TwoSidedQuery(const QV::Material* m)
{
    qvLumpPickMaterial p;
    p.twoSided = m != nullptr;
    p.categories = 0x6;
    // The material pointer is only a small number here. It is compared and never followed.
    p.notPickable = reinterpret_cast<uintptr_t>(m) == 2;
    return p;
}
} // namespace

TEST(LumpRay, MaterialSidesCategoriesAndPicking)
{
    qv_Lump_SetMaterialQuery(TwoSidedQuery);
    struct Case {
        uintptr_t material;
        float dz;
        uint8_t filterFlags;
        uint32_t mask, value;
        bool hit;
    } cases[] = {
        {1, 2, 0, 0, 0, true},         // a two-sided material is hit from behind
        {1, 2, 0x4, 0, 0, false},      // unless the filter overrides it to one-sided
        {2, -2, 0, 0, 0, false},       // not pickable
        {1, -2, 0x2, 0x4, 0x4, true},  // category test passes
        {1, -2, 0x2, 0x1, 0x1, false}, // and fails
    };
    // With categories 0x6, mask 0x4 gives 0x4 and passes, while mask 0x1 gives 0 where 1 is wanted
    // and fails.
    for (const Case& k : cases) {
        RayScene s;
        // Needs the built model: one read from a file has no geometry whose face could be given a
        // material.
        s.model->geometry->faces[0].material = reinterpret_cast<QV::Material*>(k.material);
        qvLumpRayFilter f;
        f.flags = k.filterFlags;
        f.materialMask = k.mask;
        f.materialValue = k.value;
        qvLumpRayHit hit;
        EXPECT_EQ(s.Cast(0.2f, 0.2f, k.dz, &f, hit), k.hit) << k.material << " " << int(k.filterFlags);
    }
    qv_Lump_SetMaterialQuery(nullptr);
}

TEST(LumpClone, ChildrenSharedObjectsAndRandomValues)
{
    qv_Random_Seed(1234);
    Lump* src = qv_Lump_New("src");
    Lump* c1 = qv_Lump_New("one");
    Lump* c2 = qv_Lump_New("two");
    qv_Lump_AttachLast(c1, src);
    qv_Lump_AttachLast(c2, src);
    QV::Model* model = MakeFacingTriangle();
    Give(c1, model);
    // The lump is now the only owner, so a count of 1 further down can only come from the clone.
    EXPECT_EQ(model->RefCount(), 0);
    src->flags |= LUMP_HAS_COLLISION | LUMP_NO_PICK;
    src->debugFlags = 6;
    src->rayMask = 0x55;
    src->userWord = 77;
    src->matrix.P = {1, 2, 3};

    // The next six draws of the generator: dst's construction, then each child's construction
    // and the end of its clone, then dst's new value.
    qvRandomGenerator copy = qv_Random_Active();
    float expected[6];
    for (float& e : expected) e = float(qv_Rng_Draw(copy)) / 32767.0f;

    Lump* dst = qv_Lump_New(nullptr);
    qv_Lump_Clone(dst, src);
    EXPECT_STREQ(dst->name, "src");
    EXPECT_EQ(ChildNames(dst), "onetwo");
    EXPECT_EQ(dst->child->object, model);
    EXPECT_EQ(model->RefCount(), 1);
    // The collision bit was set on the source but is not carried over, while LUMP_NO_PICK is. The
    // debug flags start again from 0 as well.
    EXPECT_EQ(dst->flags, LUMP_ACTIVE | LUMP_NO_PICK);
    EXPECT_EQ(dst->debugFlags, 0);
    EXPECT_EQ(dst->rayMask, 0x55u);
    EXPECT_EQ(dst->userWord, 77u);
    EXPECT_EQ(dst->matrix.P.z, 3);
    // Draw 0 is the making of dst and 1 that of the first child, whose clone ends with draw 2. The
    // second child takes 3 and 4, and dst itself comes last with 5.
    EXPECT_FLOAT_EQ(dst->child->randomValue, expected[2]);
    EXPECT_FLOAT_EQ(dst->child->next->randomValue, expected[4]);
    EXPECT_FLOAT_EQ(dst->randomValue, expected[5]);
    EXPECT_NE(dst->child->randomValue, c1->randomValue);

    qv_Lump_Destroy(dst);
    // Destroying the clone gives back only its own reference. The source still holds the model.
    EXPECT_EQ(model->RefCount(), 0);
    qv_Lump_Destroy(src);
}

TEST(LumpTree, CollectionsColoursAndReports)
{
    Tree t;
    QV::Model* m = MakeFacingTriangle("tri");
    // One model on two lumps: the shared reference goes to d and the maker's own to c.
    Give(t.d, m->ShareOrClone());
    Give(t.c, m);
    t.b->matrix.P = {1, 0, 0};
    t.d->matrix.P = {0, 2, 0};
    t.c->flags |= LUMP_ABSOLUTE;
    t.a->matrix.P = {10, 0, 0};
    t.c->matrix.P = {10, 0, 3}; // in world space: 3 along z from a
    int count = 0;
    QV::Lump* list = qv_Lump_CollectModels(t.a, &count);
    EXPECT_EQ(count, 2);
    ASSERT_EQ(list, t.c); // the latest found first
    // Each lump found is put at the front of the list, and the walk meets d before c, so c comes
    // first.
    EXPECT_EQ(list->collectNext, t.d);
    EXPECT_EQ(list->collectNext->collectNext, nullptr);
    // The call overwrites the world matrices with ones relative to the starting lump: 1 from b and
    // 2 from d itself, without a's own 10.
    EXPECT_FLOAT_EQ(t.d->worldMatrix.P.x, 1); // relative to a
    EXPECT_FLOAT_EQ(t.d->worldMatrix.P.y, 2);
    // c is absolute, so a's position is taken off it: 10 - 10 = 0.
    EXPECT_FLOAT_EQ(t.c->worldMatrix.P.x, 0);
    EXPECT_FLOAT_EQ(t.c->worldMatrix.P.z, 3);
    // The model's name is compared without regard to case. Both d and c match, and d comes first
    // in the walk.
    EXPECT_EQ(qv_Lump_FindFirst(t.a, qv_Lump_MatchModelName, const_cast<char*>("TRI")), t.d);

    QV::FloatColour* colour = new QV::FloatColour();
    qv_Lump_SetColourRecursive(t.b, colour);
    EXPECT_EQ(colour->RefCount(), 3); // b, d and e each hold one beside the maker's
    EXPECT_TRUE(t.e->flags & LUMP_OWN_COLOUR);
    EXPECT_FALSE(t.c->flags & LUMP_HAS_COLOUR);
    qv_Lump_SetColourRecursive(t.b, nullptr);
    // A null colour takes away both bits again. The maker's own reference is separate and is
    // released below.
    EXPECT_FALSE(t.e->flags & (LUMP_HAS_COLOUR | LUMP_OWN_COLOUR));
    colour->Release();

    // Lumps without an object and fewer than two children: only e (a and b have two each, c and
    // d carry the model).
    testing::internal::CaptureStdout();
    EXPECT_EQ(qv_Lump_ReportSuperfluous(t.a), 1);
    const std::string out = testing::internal::GetCapturedStdout();
    // The line is matched letter for letter, so a change to the report's wording has to be made
    // here too.
    EXPECT_NE(out.find("SuperfluousNullLump e - ACTIVE - NChidren 0 - "), std::string::npos) << out;
}
