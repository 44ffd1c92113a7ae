// Collision faces, face lists, windows onto a store and the face-against-box query.
#include "engine/dynamics/DynFace.h"
#include "engine/system/ErrorCodes.h"
#include "engine/system/Memory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <thread>

namespace {

// Sets just the corners and the plane, so a test that checks faceIndex has to fill it in
// afterwards. The result of SetPlane is dropped here, which lets a caller pass collinear corners
// and test the plane call itself.
qvDynFace Tri(qvV3 a, qvV3 b, qvV3 c)
{
    qvDynFace f;
    f.p[0] = a;
    f.p[1] = b;
    f.p[2] = c;
    qv_DynFace_SetPlane(f, false);
    return f;
}

// Pairs with the lists made by New, NewIndirect and NewWindow. A list from NewTemporary must go
// through qv_DynFaceList_FreeTemporary instead and is not put in a ListPtr.
struct ListDeleter {
    void operator()(qvDynFaceList* l) const { qv_DynFaceList_Free(l); }
};
using ListPtr = std::unique_ptr<qvDynFaceList, ListDeleter>;

TEST(DynFace, FlagsKeptFromTheSource)
{
    struct Case {
        const char* what;
        bool mesh;
        uint16_t faceFlags; // the mesh face's flag word, or the flag byte given with corners
        uint32_t materialFlags;
        uint8_t surfaceFlags;
        // Expected flag word as a whole, so a bit that leaks through from the source fails the
        // case as much as a missing one.
        uint32_t flags;
        bool special;
    };
    // The bits kept from a mesh face are 0x10e0: 0x7fff comes out as 0x10e0. Material bit 0x40
    // adds 0x8000, so 0x0020 becomes 0x8020. Material bit 0x800000 or surface bit 0x2 adds 0x1000
    // and reports the face as special. Faces given by corners keep just 0xe0 and gain no 0x1000,
    // even when the material has 0x800000.
    const Case cases[] = {
        {"mesh: edge bits and 0x1000 kept, the rest dropped", true, 0xffff & ~0x8000, 0, 0, 0x10e0, false},
        {"mesh: double-sided material", true, 0x0020, 0x40, 0, 0x8020, false},
        {"mesh: material marks a special surface", true, 0x0000, 0x800000, 0, 0x1000, true},
        {"mesh: surface material marks it", true, 0x0080, 0, 0x2, 0x1080, true},
        {"mesh: 0x1000 carried over is no marking by the material", true, 0x1000, 0, 0x1, 0x1000, false},
        {"corners: edge bits only", false, 0xff, 0, 0, 0xe0, false},
        {"corners: double-sided material", false, 0x40, 0x40 | 0x800000, 0x2, 0x8040, false},
    };
    for (const Case& c : cases) {
        uint32_t flags = 0;
        // Stays false on the corners path, which has no such output; there specialEnd staying 0
        // shows that the face was not taken as special.
        bool special = false;
        if (c.mesh) {
            flags = qv_DynFace_MeshFaceFlags(c.faceFlags, c.materialFlags, c.surfaceFlags, special);
        } else {
            ListPtr list(qv_DynFaceList_New(1));
            ASSERT_EQ(qv_DynFaceList_AddCorners(*list, 7, nullptr, false, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, nullptr,
                                                nullptr, c.materialFlags, uint8_t(c.faceFlags)),
                      0);
            flags = list->Direct()[0].flags;
            EXPECT_EQ(list->specialEnd, 0) << c.what;
            EXPECT_EQ(list->Direct()[0].faceIndex, 7);
        }
        EXPECT_EQ(flags, c.flags) << c.what;
        EXPECT_EQ(special, c.special) << c.what;
    }
}

TEST(DynFace, PlaneFromCornersCarriedAndMirrored)
{
    // A fixed seed gives the same triangles on each run, so a failure can be repeated.
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> u(-10, 10);
    qvM34 m;
    qv_M34_FromEuler(30, -50, 70, m);
    m.P = {1, 2, 3};
    // Starts with no room and a step of 64, so the first add already has to grow the list and 200
    // faces make it grow repeatedly.
    ListPtr list(qv_DynFaceList_New(0, 64));
    for (int i = 0; i < 200; ++i) {
        const qvV3 P{u(rng), u(rng), u(rng)}, Q{u(rng), u(rng), u(rng)}, R{u(rng), u(rng), u(rng)};
        const bool mirrored = i % 2;
        ASSERT_EQ(qv_DynFaceList_AddCorners(*list, i, nullptr, mirrored, P, Q, R, &m, nullptr, 0, 0), 0);
        // Fetched again after each add, because growing the list may move its faces and leave an
        // older reference dangling.
        const qvDynFace& f = list->Direct()[i];
        // The expected plane is worked out in double from the carried corners, so its own rounding
        // stays well below the 1e-6 tolerance.
        double c[3][3];
        for (int k = 0; k < 3; ++k) {
            qvV3 w;
            qv_M34_TransformPoint(m, (k == 0 ? P : k == 1 ? Q
                                                          : R),
                                  w);
            // Exact equality holds because the expected corner goes through the same transform.
            // Index k matches for mirrored faces too: mirroring turns the normal round but leaves
            // the corners in their order.
            EXPECT_EQ(f.p[k].x, w.x);
            c[k][0] = w.x, c[k][1] = w.y, c[k][2] = w.z;
        }
        const double e1[3] = {c[1][0] - c[0][0], c[1][1] - c[0][1], c[1][2] - c[0][2]};
        const double e2[3] = {c[2][0] - c[0][0], c[2][1] - c[0][1], c[2][2] - c[0][2]};
        double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
        const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        // The sign goes into the normal before the offset is taken from it, so a mirrored face has
        // both negated and still describes the same plane.
        const double sign = mirrored ? -1 : 1;
        for (double& x : n) x *= sign / len;
        const double d = n[0] * c[0][0] + n[1] * c[0][1] + n[2] * c[0][2];
        EXPECT_NEAR(f.n.x, n[0], 1e-6);
        EXPECT_NEAR(f.n.y, n[1], 1e-6);
        EXPECT_NEAR(f.n.z, n[2], 1e-6);
        // The tolerance is relative for offsets above 1 and absolute below that, since float error
        // grows with the size of the offset.
        EXPECT_NEAR(f.offset, d, 1e-6 * std::max(1.0, std::fabs(d)));
    }
    EXPECT_EQ(list->count, 200) << "a list with a step grows";
    // Corners on one line span no area, so their cross product is zero and cannot be normalised.
    // SetPlane reports false but still leaves a usable plane: a normal with x = 1, and offset 1,
    // which is the x of the first corner (1, 1, 1).
    qvDynFace flat = Tri({1, 1, 1}, {2, 2, 2}, {3, 3, 3});
    EXPECT_FALSE(qv_DynFace_SetPlane(flat, false));
    EXPECT_EQ(flat.n.x, 1);
    EXPECT_EQ(flat.offset, 1);
}

TEST(DynFace, OverlapsQueryBox)
{
    const qvBox box{{-1, -1, -1}, {1, 1, 1}};
    qvM34 turned;
    qv_M34_SetRotZ(45, turned); // the box turned a quarter about z: its corners on the axes at 1.414
    struct Case {
        const char* what;
        qvDynFace face;
        const qvM34* matrix;
        bool overlaps;
    };
    // Touching counts as overlap: z = 1 passes and z = 1.001 does not. The face around the box has
    // all its corners outside, so testing corners alone would miss it. The half diagonal is about
    // 1.732, so a plane at 1.8 cannot reach the box. The turned box covers |x| + |y| up to 1.414:
    // the corner (1.2, 1.2) lies within its bounds but sums to 2.4, while (1.3, 0.05) sums to 1.35
    // and is inside.
    const Case cases[] = {
        {"inside", Tri({-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0, 0.5f, 0.2f}), nullptr, true},
        {"crossing a face", Tri({0.5f, 0, 0}, {3, 0, 0}, {3, 1, 0}), nullptr, true},
        {"around the box", Tri({-10, -10, 0.5f}, {10, -10, 0.5f}, {0, 10, 0.5f}), nullptr, true},
        {"outside on one axis", Tri({2, 0, 0}, {3, 0, 0}, {3, 1, 0}), nullptr, false},
        {"outside past a corner", Tri({1.2f, 3, 0}, {3, 1.2f, 0}, {3, 3, 0}), nullptr, false},
        {"in the plane z = max", Tri({-0.5f, -0.5f, 1}, {0.5f, -0.5f, 1}, {0, 0.5f, 1}), nullptr, true},
        {"0.001 above it", Tri({-0.5f, -0.5f, 1.001f}, {0.5f, -0.5f, 1.001f}, {0, 0.5f, 1.001f}), nullptr, false},
        {"plane beyond the half diagonal, corners straddling x",
         Tri({-5, 0, 1.8f}, {5, 0, 1.8f}, {0, 5, 1.8f}), nullptr, false},
        {"turned box: within its carried bounds, off the box", Tri({1.2f, 1.2f, 0}, {1.4f, 1.2f, 0}, {1.2f, 1.4f, 0}),
         &turned, false},
        {"turned box: near a corner on the axis", Tri({1.3f, -0.05f, 0}, {1.3f, 0.05f, 0}, {1.6f, 0, 0}), &turned, true},
    };
    for (const Case& c : cases) {
        qvDynFaceQuery q;
        ASSERT_TRUE(qv_DynFace_SetQueryBox(q, &box, c.matrix));
        EXPECT_EQ(qv_DynFace_OverlapsQueryBox(c.face, q), c.overlaps) << c.what;
        // A null box gives a query without bounds, which must accept the very faces that the box
        // turned down.
        qvDynFaceQuery unbounded;
        qv_DynFace_SetQueryBox(unbounded, nullptr, nullptr);
        EXPECT_TRUE(qv_DynFace_OverlapsQueryBox(c.face, unbounded)) << c.what;
    }
}

TEST(DynFace, QueriesOnTwoThreadsAtOnce)
{
    // The query record lives on each caller's stack: two threads asking about different boxes
    // over the same faces never see each other's box.
    ListPtr faces(qv_DynFaceList_New(2));
    qvDynFace a = Tri({0, 0, 0}, {1, 0, 0}, {0, 1, 0}), b = Tri({10, 0, 0}, {11, 0, 0}, {10, 1, 0});
    ASSERT_EQ(qv_DynFaceList_Append(*faces, a), 0);
    ASSERT_EQ(qv_DynFaceList_Append(*faces, b), 0);
    const qvBox nearA{{-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}}, nearB{{9.5f, -0.5f, -0.5f}, {10.5f, 0.5f, 0.5f}};
    // Both threads only read the shared faces; the target and the counter belong to one thread.
    // The target has room for two, so a face wrongly let through shows up as a count of 2. It can
    // be reused in the loop because filtering empties it first.
    auto run = [&](const qvBox& box, qvV3 expected, int& wrong) {
        ListPtr target(qv_DynFaceList_New(2));
        for (int i = 0; i < 2000; ++i) {
            if (qv_DynFaceList_FilterByBox(*faces, *target, &box, nullptr) != 0 || target->count != 1 ||
                target->Direct()[0].p[0].x != expected.x)
                ++wrong;
        }
    };
    int wrongA = 0, wrongB = 0;
    std::thread t([&] { run(nearA, a.p[0], wrongA); });
    run(nearB, b.p[0], wrongB);
    // The counters and the captured locals are plain variables, so they may be read only after the
    // join.
    t.join();
    EXPECT_EQ(wrongA, 0);
    EXPECT_EQ(wrongB, 0);
}

TEST(DynFace, FullListRefusesTheNextFaceAndKeepsTheOthers)
{
    // No step is given, so the capacity of 3 is final.
    ListPtr list(qv_DynFaceList_New(3));
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(qv_DynFaceList_AddCorners(*list, i, nullptr, false, {float(i), 0, 0}, {float(i) + 1, 0, 0},
                                            {float(i), 1, 0}, nullptr, nullptr, 0, 0),
                  0);
    EXPECT_EQ(qv_DynFaceList_AddCorners(*list, 3, nullptr, false, {9, 0, 0}, {10, 0, 0}, {9, 1, 0}, nullptr, nullptr, 0, 0),
              QV_ERR_FACE_LIST_FULL);
    qvDynFace extra = Tri({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    EXPECT_EQ(qv_DynFaceList_Append(*list, extra), QV_ERR_FACE_LIST_FULL);
    // The code is both returned and recorded as the last error.
    EXPECT_EQ(qv_GetLastError(), QV_ERR_FACE_LIST_FULL);
    ASSERT_EQ(list->count, 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(list->Direct()[i].faceIndex, i);
        EXPECT_EQ(list->Direct()[i].p[0].x, float(i));
    }

    // Filtering into a full fixed target stops with what it appended.
    ListPtr small(qv_DynFaceList_New(2));
    // The null box lets all three faces through, so the third one meets a full target. The error
    // therefore does not mean an empty result: the first two faces stay, in source order.
    EXPECT_EQ(qv_DynFaceList_FilterByBox(*list, *small, nullptr, nullptr), QV_ERR_FACE_LIST_FULL);
    ASSERT_EQ(small->count, 2);
    EXPECT_EQ(small->Direct()[1].faceIndex, 1);

    // AddCorners has to build a new face, and an indirect list stores just pointers to faces kept
    // elsewhere, so it is refused even with four entries free.
    ListPtr indirect(qv_DynFaceList_NewIndirect(4));
    EXPECT_EQ(qv_DynFaceList_AddCorners(*indirect, 0, nullptr, false, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, nullptr, nullptr,
                                        0, 0),
              QV_ERR_INVALID_PARAM)
        << "an indirect list holds no faces of its own";
    EXPECT_EQ(qv_DynFaceList_New(-1), nullptr);
}

TEST(DynFace, TemporaryListOnTheTemporaryStack)
{
    // The level before the list is made is compared again at the end, to show that freeing gives
    // back all that was taken.
    const size_t before = qv_TempStack_Used(2);
    qvDynFaceList* list = qv_DynFaceList_NewTemporary(2);
    ASSERT_NE(list, nullptr);
    EXPECT_GT(qv_TempStack_Used(2), before);
    qvDynFace f = Tri({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    for (int i = 0; i < QV_DYN_TEMP_FACES; ++i) ASSERT_EQ(qv_DynFaceList_Append(*list, f), 0) << i;
    EXPECT_EQ(qv_DynFaceList_Append(*list, f), QV_ERR_FACE_LIST_FULL) << "a fixed list";
    EXPECT_EQ(list->count, QV_DYN_TEMP_FACES);
    EXPECT_EQ(qv_DynFaceList_FreeTemporary(list), 0);
    EXPECT_EQ(qv_TempStack_Used(2), before);
}

TEST(DynFace, DirectAndIndirectEntriesAndTheSpecialEnd)
{
    ListPtr source(qv_DynFaceList_New(4));
    qvDynFace faces[4] = {Tri({0, 0, 0}, {1, 0, 0}, {0, 1, 0}), Tri({5, 0, 0}, {6, 0, 0}, {5, 1, 0}),
                          Tri({0.2f, 0, 0}, {1, 0, 0}, {0, 1, 0}), Tri({9, 0, 0}, {10, 0, 0}, {9, 1, 0})};
    for (int i = 0; i < 4; ++i) {
        faces[i].faceIndex = i;
        // The last argument marks the face as special, here just face 1.
        ASSERT_EQ(qv_DynFaceList_Append(*source, faces[i], i == 1), 0);
        // specialEnd is one past the last special face. After face 1 is added it is 2, and faces 2
        // and 3 leave it there. A scan up to it meets all the special faces, but may also meet
        // ordinary ones such as face 0.
        EXPECT_EQ(source->specialEnd, i >= 1 ? 2 : 0) << "only a face its material marks moves the special end";
    }
    // Reaches x = 2, so faces 0 and 2 match while those starting at x = 5 and x = 9 do not.
    const qvBox box{{-1, -1, -1}, {2, 2, 2}};
    // Capacity 1 with step 1, so the second match makes both kinds of list grow.
    ListPtr direct(qv_DynFaceList_New(1, 1)), indirect(qv_DynFaceList_NewIndirect(1, 1));
    ASSERT_EQ(qv_DynFaceList_FilterByBox(*source, *direct, &box, nullptr), 0);
    ASSERT_EQ(qv_DynFaceList_FilterByBox(*source, *indirect, &box, nullptr), 0);
    ASSERT_EQ(direct->count, 2);
    ASSERT_EQ(indirect->count, 2);
    EXPECT_EQ(direct->Face(1).faceIndex, 2);
    // The pointers hold only while the source keeps its faces in place. Here the source has a
    // fixed size and is declared first, so it also outlives the lists that point into it.
    EXPECT_EQ(indirect->Pointers()[0], &source->Direct()[0]) << "indirect entries point at the source's faces";
    EXPECT_NE(&direct->Face(0), &source->Direct()[0]) << "direct entries are copies";
    EXPECT_TRUE(qv_DynFaceList_AnyInBox(*indirect, &box, nullptr));
    const qvBox empty{{20, 20, 20}, {21, 21, 21}};
    EXPECT_FALSE(qv_DynFaceList_AnyInBox(*source, &empty, nullptr));
    ASSERT_EQ(qv_DynFaceList_FilterByBox(*source, *indirect, &empty, nullptr), 0);
    EXPECT_EQ(indirect->count, 0) << "the target is emptied first";
}

TEST(DynFace, WindowsOntoAStore)
{
    ListPtr store(qv_DynFaceList_New(1000));
    // A limit of 0 means no limit: the window takes all the entries left behind the store's fill
    // position.
    ListPtr window(qv_DynFaceList_NewWindow(store.get(), 0));
    qvDynFace f = Tri({0, 0, 0}, {1, 0, 0}, {0, 1, 0});

    // Wrapping: fewer than five entries left behind the fill position.
    store->count = 995;
    qv_DynFaceList_Open(*window);
    EXPECT_EQ(store->generation, 0);
    EXPECT_EQ(window->capacity, 5);
    EXPECT_EQ(window->data, store->Direct() + 995);
    store->count = 996;
    qv_DynFaceList_Open(*window);
    EXPECT_EQ(store->generation, 1);
    EXPECT_EQ(store->count, 0);
    EXPECT_EQ(window->capacity, 1000);

    // Commit moves the fill position; a window stays valid until the ring passes it.
    ASSERT_EQ(qv_DynFaceList_Append(*window, f), 0);
    ASSERT_EQ(qv_DynFaceList_Append(*window, f), 0);
    // Appending writes into the ring without moving its fill position; Commit does that, and cuts
    // the window to the 2 entries it used so that it cannot run into the next window's space.
    qv_DynFaceList_Commit(*window);
    EXPECT_EQ(store->count, 2);
    EXPECT_EQ(window->capacity, 2);
    ListPtr later(qv_DynFaceList_NewWindow(store.get(), 3));
    qv_DynFaceList_Open(*later);
    EXPECT_EQ(later->capacity, 3) << "lowered to the window's limit";
    EXPECT_EQ(later->data, store->Direct() + 2);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(qv_DynFaceList_Append(*later, f), 0);
    EXPECT_EQ(qv_DynFaceList_Append(*later, f), QV_ERR_FACE_LIST_FULL) << "a window at its limit cannot grow";
    qv_DynFaceList_Commit(*later);
    EXPECT_TRUE(qv_DynFaceList_IsValid(*window));
    EXPECT_TRUE(qv_DynFaceList_IsValid(*later));
    ++store->generation; // the ring wrapped once: windows at or after the fill position survive
    // The window starts at entry 0, which the new round has already passed, while the later one
    // starts at entry 2 and is still untouched.
    store->count = 1;
    EXPECT_FALSE(qv_DynFaceList_IsValid(*window)) << "starts before the fill position";
    EXPECT_TRUE(qv_DynFaceList_IsValid(*later)) << "starts after it";
    ++store->generation;
    EXPECT_FALSE(qv_DynFaceList_IsValid(*later)) << "two generations old";

    // A full window not at the ring's start moves there and takes the whole ring.
    store->count = 990;
    qv_DynFaceList_Open(*window);
    ASSERT_EQ(window->capacity, 10);
    // The first ten faces fill the window. The eleventh makes it move to the ring's start, and the
    // ten must come along, which the checks on entries 0 and 10 confirm.
    for (int i = 0; i < 11; ++i) {
        f.faceIndex = i;
        ASSERT_EQ(qv_DynFaceList_Append(*window, f), 0) << i;
    }
    EXPECT_EQ(window->data, store->data);
    EXPECT_EQ(window->capacity, 1000);
    EXPECT_EQ(window->Direct()[0].faceIndex, 0);
    EXPECT_EQ(window->Direct()[10].faceIndex, 10);
    // The move must also refresh the window's generation, or it would count as outdated at once.
    EXPECT_EQ(window->generation, store->generation);
    // Makes the window look full without appending a thousand faces. It already has the whole
    // ring, so Grow returns 1 to refuse.
    window->count = window->capacity;
    EXPECT_EQ(qv_DynFaceList_Grow(*window), 1) << "already at the ring's start";

    // A window filled before it was ever opened starts at the ring's beginning.
    ListPtr unopened(qv_DynFaceList_NewWindow(store.get(), 4));
    ASSERT_EQ(qv_DynFaceList_Append(*unopened, f), 0);
    EXPECT_EQ(unopened->data, store->data);
    EXPECT_EQ(unopened->capacity, 4);

    ListPtr fixed(qv_DynFaceList_New(2));
    EXPECT_EQ(qv_DynFaceList_Grow(*fixed), 1) << "own data and step 0";
    EXPECT_EQ(qv_DynFaceList_NewWindow(nullptr), nullptr);
}

} // namespace
