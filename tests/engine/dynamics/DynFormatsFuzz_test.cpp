// Generated corruptions of the dynamics formats: object files, breakable parameters and the
// stored collision octree of a scene. Each is read as the program reads it; nothing may crash,
// and whatever is accepted must hold only values inside their ranges. Runs for
// BRANNOC_SOAK_SECONDS (default 2) per format, at least a few thousand cases each; the seed is
// printed so that a failure can be replayed with BRANNOC_FUZZ_SEED.
#include "DynSceneFixtures.h"
#include "engine/data/TextScript.h"
#include "engine/dynamics/Breakables.h"
#include "engine/dynamics/ClassFactory.h"
#include "engine/dynamics/CollisionOctree.h"
#include "engine/dynamics/DynIO.h"
#include "engine/dynamics/DynObject.h"
#include "engine/dynamics/Startup.h"
#include "engine/maths/Form.h"
#include "engine/maths/Shape.h"
#include "engine/physics/PhysicsObject.h"
#include "engine/scene/SceneStream.h"
#include "tests/FuzzRun.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

// Runs one case after another until the time is up and at least `least` cases ran.
template <class F>
int FuzzFor(int least, F&& one)
{
    // The deadline is fixed once, and both conditions must fail before the loop ends: a slow
    // machine still runs the least number of cases, and a fast one goes on until the time is up.
    // The callee gets the case's index, counted from 0. A fatal ASSERT inside it returns from the
    // lambda alone, so later cases still run.
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(brannoc_fuzz::Seconds());
    int n = 0;
    while (n < least || std::chrono::steady_clock::now() < until) one(n++);
    return n;
}

bool Finite3(const qvV3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Text damage: bytes replaced by ones a hostile file would hold, numbers swapped for words that
// are no numbers or lie far out, lines cut, doubled or dropped.
std::string Damage(const std::string& good, std::mt19937& rng)
{
    static const char* const kWords[] = {"nan", "inf", "-inf", "1e30", "-1e30", "1e-40", "-1", "0", "abc",
                                         "99999", "4294967296", "-0", "3.4e38", "", "<", "[x]", "}"};
    static const char kBytes[] = "<>[]{}(),.-+0123456789\n\r\t /eE_abcxyzn";
    std::string text = good;
    std::uniform_int_distribution<int> kind(0, 5);
    const int edits = 1 + int(rng() % 4);
    // A cut or a dropped line can leave the text empty, and the loop must stop then: size() - 1
    // would wrap round to the largest size_t. The distribution is built anew for each edit because
    // the edits change the length.
    for (int k = 0; k < edits && !text.empty(); ++k) {
        std::uniform_int_distribution<size_t> at(0, text.size() - 1);
        const size_t p = at(rng);
        switch (kind(rng)) {
        case 0: text[p] = kBytes[rng() % (sizeof kBytes - 1)]; break;
        case 1: { // a number replaced by a word
            // Searches forward from p for a digit or a minus sign, then takes in digits, points
            // and minus signs. In "0,0.5,0" with p on the first comma, a is 2 and b is 5, so "nan"
            // gives "0,nan,0". With p on the 5 of 259 the 2 stays and "2nan" results. With no
            // number after p the edit changes nothing.
            size_t a = p;
            while (a < text.size() && !(std::isdigit(static_cast<unsigned char>(text[a])) || text[a] == '-')) ++a;
            size_t b = a;
            while (b < text.size() && (std::isdigit(static_cast<unsigned char>(text[b])) || text[b] == '.' || text[b] == '-'))
                ++b;
            if (a < text.size()) text.replace(a, b - a, kWords[rng() % std::size(kWords)]);
            break;
        }
        case 2: text.resize(p); break;
        case 3: { // a line doubled
            // The range from..to holds the line around p with its newline. In "ab\ncd\n" with p =
            // 3, a is 2 and b is 5, so the range is 3..6 and "cd\n" is repeated. If p is on a
            // newline, a and b both equal p, the range is empty and nothing is doubled.
            const size_t a = text.rfind('\n', p), b = text.find('\n', p);
            const size_t from = a == std::string::npos ? 0 : a + 1, to = b == std::string::npos ? text.size() : b + 1;
            text.insert(to, text.substr(from, to - from));
            break;
        }
        case 4: { // a line dropped
            const size_t a = text.rfind('\n', p), b = text.find('\n', p);
            const size_t from = a == std::string::npos ? 0 : a + 1, to = b == std::string::npos ? text.size() : b + 1;
            text.erase(from, to - from);
            break;
        }
        default: text.insert(p, kWords[rng() % std::size(kWords)]); break;
        }
    }
    return text;
}

// Gives each test a started dynamics system and a scene whose root holds one modelled lump,
// "crate". The scene is destroyed before the shutdown; the library and the registry are members,
// so they exist before SetUp and outlive TearDown.
class DynFormatsFuzz : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(qv_Dyn_Startup(), 0);
        root = qv_Lump_New("scene");
        ModelLump(MakeMesh(FloorTriangles(2, 1, 0)), root, qv_M34_Identity(), "crate");
    }
    void TearDown() override
    {
        qv_Lump_Destroy(root);
        EXPECT_EQ(qv_Dyn_Shutdown(), 0);
    }
    qvInstanceLibrary library;
    qvClassRegistry registry;
    QV::Lump* root = nullptr;
};

} // namespace

TEST_F(DynFormatsFuzz, DamagedObjectFilesMakeOnlyBodiesInRange)
{
    const std::string good =
        "<lump_name>\ncrate\n<mass>\n4\n<moments>\n1,2,3\n<distribution>\n0.5\n<centre_of_mass>\n0,0.5,0\n"
        "<group>\n2\n<axis_spring>\n1\n0,0,1\n<angular_damper>\n0.5\n<linear_acceleration>\n0,1,0\n<substance>\n3\n"
        "<shape>\nbox\n3\nAlignedCuboid\n-1,-1,-1\n1,1,1\nSphere\n0,0.5,0\n0.25\nTicTac\n0,0,0\n0,1,0\n0.1\n"
        "<world_joint>\n259\n0\n0,0,0\n0,0,0\n1,0,0\n0,1,0\n0,0,1\n1,0,0\n0,1,0\n0,0,1\n1\n1\n0\n0\n"
        "1,0,0\n0,1,0\n1\nnull\n0,0,0\n0,0,0\n(no_weakness)\n"
        "<breakable>\nqvDynBreakableDisappear\nbreak_impulse 3\n";
    // Damage is the one user of this generator, so a seed fixes which text each case number gets;
    // the time limit decides just how many cases run.
    const uint32_t seed = brannoc_fuzz::Seed();
    std::printf("object files: seed %u\n", seed);
    std::mt19937 rng(seed);
    int made = 0;
    const int runs = FuzzFor(3000, [&](int) {
        const std::string text = Damage(good, rng);
        qvTextScript* s = qv_Script_OpenBuffer(text.data(), text.size(), "crate.txt");
        QV::Lump* got = qv_DynIO_ReadObject(s, root);
        qv_Script_Close(s);
        if (!got) {
            // Both lumps are checked because damage can remove the lump_name lines, and a file
            // without them puts its body on the root instead of on the crate.
            ASSERT_EQ(qv_DynLump_Physics(root), nullptr) << text;
            ASSERT_EQ(qv_DynLump_Physics(qv_Lump_FindByName("crate", root)), nullptr) << text;
            return;
        }
        ++made;
        qvPhysicsObject* body = qv_DynLump_Physics(got);
        ASSERT_NE(body, nullptr);
        ASSERT_TRUE(std::isfinite(body->mass) && body->mass >= 0 && body->mass <= 1e7f) << text;
        ASSERT_TRUE(Finite3(body->inertia) && Finite3(body->centreOfMass)) << text;
        if (body->shape)
            for (const qvForm* f = body->shape->first; f; f = f->next) {
                ASSERT_TRUE(Finite3(f->bounds.min) && Finite3(f->bounds.max)) << text;
                if (f->kind == QV_FORM_SPHERE || f->kind == QV_FORM_TICTAC) {
                    ASSERT_GT(f->radius, 0.0f) << text;
                }
            }
        // The breakable section may have been cut or dropped. dynamic_cast gives null for a null
        // pointer as well as for another class, so such bodies pass without this check.
        if (auto* b = dynamic_cast<qvDynBreakableDisappear*>(body->breakable)) {
            ASSERT_TRUE(std::isfinite(b->BreakImpulse())) << text;
        }
        // The lump lets go of the body before it is deleted, and the next case finds both lumps
        // bare, which the checks after a refusal depend on.
        qv_DynObject_Detach(got);
        delete body;
    });
    std::printf("object files: %d read, %d made\n", runs, made);
    // Without one accepted file the range checks above would never have run, and the test would
    // pass while proving nothing.
    EXPECT_GT(made, 0);
}

TEST_F(DynFormatsFuzz, DamagedBreakableParametersAreNumbersOrRefused)
{
    const uint32_t seed = brannoc_fuzz::Seed();
    std::printf("breakables: seed %u\n", seed);
    std::mt19937 rng(seed);
    int refused = 0;
    const int runs = FuzzFor(3000, [&](int) {
        const std::string text = Damage("break_impulse 40\nreplace pieces\\crate\nexplode_force 12.5\n", rng);
        // A new object for each case, so that neither a value nor a fault from the case before can
        // show up in this one.
        qvDynBreakableReplace r;
        r.Configure(text.c_str());
        if (!r.ConfigFault().empty()) {
            ++refused;
            return;
        }
        // Finiteness is the whole demand here: a large number such as 1e30 would satisfy it, while
        // nan or inf must have been reported through ConfigFault.
        ASSERT_TRUE(std::isfinite(r.BreakImpulse())) << text;
        ASSERT_TRUE(std::isfinite(r.ExplodeForce())) << text;
    });
    std::printf("breakables: %d read, %d refused\n", runs, refused);
    EXPECT_GT(refused, 0);
}

TEST_F(DynFormatsFuzz, DamagedOctreeSectionsAreRefusedOrSound)
{
    SoupScene scene(600, 21);
    qvCollisionOctree* built = qv_CollisionOctree_Build(scene.root);
    ASSERT_NE(built, nullptr);
    qvSceneWriter w;
    ASSERT_EQ(qv_CollisionOctree_Write(*built, 5, true, w), 0);
    qv_CollisionOctree_Destroy(built);
    const std::vector<uint8_t> good = w.bytes;
    {
        // The undamaged bytes must read back first; otherwise the refusals below could come from
        // the writer or the scene and not from the damage.
        qvSceneStream s(good.data(), good.size());
        std::string why;
        qvCollisionOctree* back = qv_CollisionOctree_Read(s, -1, scene.root, &why);
        ASSERT_NE(back, nullptr) << why;
        qv_CollisionOctree_Destroy(back);
    }
    const uint32_t seed = brannoc_fuzz::Seed();
    std::printf("octree sections: seed %u\n", seed);
    std::mt19937 rng(seed);
    int accepted = 0;
    const int runs = FuzzFor(3000, [&](int n) {
        std::vector<uint8_t> bytes = good;
        std::uniform_int_distribution<size_t> at(0, bytes.size() - 1);
        // The case number picks the damage, so 3000 cases give 750 of each kind. The cut draws a
        // length from 0 to size - 1 and therefore shortens the section by at least one byte.
        switch (n % 4) {
        case 0: bytes[at(rng)] ^= uint8_t(1u << (rng() % 8)); break; // a flipped bit
        case 1: bytes[at(rng)] = uint8_t(rng()); break;
        case 2: bytes.resize(at(rng)); break;
        default: { // a float of the entries or the box made non-finite or huge
            // Rounds down to a multiple of 4, so 10 becomes 8 and the float replaces a whole
            // aligned word. If the size is no multiple of 4, the last word would reach past the
            // end, and the test on p + 4 skips it.
            const size_t p = at(rng) & ~size_t(3);
            const float bad[] = {NAN, INFINITY, -INFINITY, 1e30f, -1e30f};
            const float f = bad[rng() % std::size(bad)];
            if (p + 4 <= bytes.size()) std::memcpy(&bytes[p], &f, 4);
            break;
        }
        }
        qvSceneStream s(bytes.data(), bytes.size());
        std::string why;
        qvCollisionOctree* o = qv_CollisionOctree_Read(s, -1, scene.root, &why);
        if (!o) {
            ASSERT_FALSE(why.empty());
            return;
        }
        ++accepted;
        // Walks the six floats from min.x to max.z through one pointer, which relies on min and
        // max lying next to each other without padding. The matrix below is walked the same way,
        // as twelve floats from X.x.
        const float* b = &o->box.min.x;
        for (int i = 0; i < 6; ++i) ASSERT_TRUE(std::isfinite(b[i]));
        ASSERT_LE(o->box.min.x, o->box.max.x);
        for (const qvCollisionOctreeEntry& e : o->entries) {
            if (!e.hasMatrix) continue;
            const float* m = &e.matrix.X.x;
            for (int i = 0; i < 12; ++i) ASSERT_TRUE(std::isfinite(m[i]));
        }
        // What was accepted answers a query without a fault.
        qvDynFaceList* list = qv_DynFaceList_New(64, 64);
        qv_CollisionOctree_Attach(scene.root, o);
        qvDynFaceQuery query;
        const qvBox box{{-3, -3, -3}, {3, 3, 3}};
        const qvM34 m = qv_M34_Identity();
        qv_DynFace_SetQueryBox(query, &box, &m);
        qv_DynFace_CollectFromLumpTree(scene.root, query, list, nullptr, 0, 0, 0, 0, 0);
        qv_CollisionOctree_Attach(scene.root, nullptr); // the attached octree goes
        qv_DynFaceList_Free(list);
    });
    // The number accepted is printed but not asserted.
    std::printf("octree sections: %d read, %d accepted\n", runs, accepted);
}
