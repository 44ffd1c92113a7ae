// The dynamics object text format: object files read into bodies (a table of cases with their
// faults), shapes written and read back, and hostile files.
#include "engine/dynamics/DynIO.h"

#include "DynSceneFixtures.h"
#include "engine/data/TextScript.h"
#include "engine/dynamics/Breakables.h"
#include "engine/dynamics/ClassFactory.h"
#include "engine/dynamics/CollisionParams.h"
#include "engine/dynamics/DynObject.h"
#include "engine/dynamics/Springs.h"
#include "engine/dynamics/Startup.h"
#include "engine/maths/Form.h"
#include "engine/maths/Shape.h"
#include "engine/physics/PhysMaterial.h"
#include "engine/physics/PhysicsObject.h"
#include "engine/system/Log.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <iterator>
#include <random>
#include <string>

namespace {

// The tests share one pattern: a text goes through Read, the body is looked up on the lump that
// comes back, and it is detached and deleted before the next text is read onto the same lump. A
// null result stands for a refused file.
class DynIO : public ::testing::Test {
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
    QV::Lump* Read(const std::string& text)
    {
        // The name given to the buffer matters: the test of hostile files looks for "crate.txt
        // line " in the log. The script is closed before the result is returned, so callers deal
        // with the lump alone, which belongs to the scene.
        qvTextScript* s = qv_Script_OpenBuffer(text.data(), text.size(), "crate.txt");
        QV::Lump* l = qv_DynIO_ReadObject(s, root);
        qv_Script_Close(s);
        return l;
    }
    qvInstanceLibrary library;
    qvClassRegistry registry;
    QV::Lump* root = nullptr;
};

// One cube with sides of 2 around the origin, so its volume is 8, a number the mass and moment
// tests build on. It ends with a newline so that further tags can follow it directly.
const char* kBox = "<shape>\nwooden_box\n1\nAlignedCuboid\n-1,-1,-1\n1,1,1\n";

TEST_F(DynIO, ObjectFilesMakeTheirBodiesOrNothing)
{
    // A group line gives a bit number, not a mask: 3 and 5 set 8 and 32, together 0x28. Files with
    // no lump_name put their body on the root. For refused rows the mass and groups columns are
    // fillers that are not compared.
    const struct {
        std::string text;
        bool made;
        float mass;
        uintptr_t groups;
    } cases[] = {
        {std::string("<lump_name>\ncrate\n<mass>\n12\n") + kBox, true, 12, 0},
        {std::string("<solid>\n") + kBox, true, 1000, 0},                             // solid without mass
        {std::string("<mass>\n3\n<group>\n3\n<group>\n5\n") + kBox, true, 3, 0x28},   // masks accumulate
        {std::string("<mass>\n2\n<colour>\nred\n") + kBox, true, 2, 0},               // unknown tag skipped
        {std::string("<mass>\n2\n"), true, 2, 0},                                     // the model's box
        {std::string(kBox), false, 0, 0},                                             // no mass
        {std::string("<lump_name>\nbarrel\n<mass>\n1\n"), false, 0, 0},               // no such lump
        {std::string("<mass>\n1\n<substance>\n99\n"), false, 0, 0},                   // out of range
        {std::string("<mass>\n1\n<group>\n40\n"), false, 0, 0},                       // no such bit
        {std::string("<mass>\n1\n<moments>\n1,2\n"), false, 0, 0},                    // a value short
        {std::string("<mass>\n1\n<shape>\nbox\n1\nNull\n"), false, 0, 0},             // unreadable form
        {std::string("<mass>\n1\n<shape>\nbox\n2\nSphere\n0,0,0\n1\n"), false, 0, 0}, // a form short
        {std::string("<mass>\n1\n<world_joint>\n259\n"), false, 0, 0},                // joints: not read
    };
    for (const auto& c : cases) {
        QV::Lump* crate = qv_Lump_FindByName("crate", root);
        QV::Lump* got = Read(c.text);
        SCOPED_TRACE(c.text);
        EXPECT_EQ(got != nullptr, c.made);
        if (!got) {
            // Both possible targets must be bare. This holds for later rows too because accepted
            // bodies are removed at the end of their turn.
            EXPECT_EQ(qv_DynLump_Physics(root), nullptr); // nothing else changed
            EXPECT_EQ(qv_DynLump_Physics(crate), nullptr);
            continue;
        }
        qvPhysicsObject* body = qv_DynLump_Physics(got);
        ASSERT_NE(body, nullptr);
        EXPECT_FLOAT_EQ(body->mass, c.mass);
        // Holds even for the row that gives a mass and no shape section: the body then gets a
        // shape made from the model.
        ASSERT_NE(body->shape, nullptr);
        uintptr_t groups = 0;
        ASSERT_EQ(qv_DynCollision_Get(1, got, &groups), 0);
        EXPECT_EQ(groups, c.groups);
        qv_DynObject_Detach(got);
        delete body;
    }
}

// The distribution shapes the moments of a 2 x 2 x 2 box of mass 12 (solid: 8 on each axis) and,
// as the fill, the mass that a mass of 0 takes from the substance's density.
TEST_F(DynIO, TheDistributionShapesMassAndMoments)
{
    const float wood = qv_PhysMaterial_Get(1)->density;
    // The solid moment is 12 / 12 * (4 + 4) = 8. At distribution 0.25 the expected value is 0.875
    // of that plus 0.125 of the mass: 7 + 1.5 = 8.5. For a mass of 0 the volume 8 is multiplied by
    // the density and by twice the distribution, so 0.25 gives 4 * wood, and the default of 0.5
    // gives 8 * wood.
    const struct {
        std::string text;
        float mass, moment;
    } cases[] = {
        {std::string("<mass>\n12\n") + kBox, 12, 4},                                          // 0.5: half the solid box
        {std::string("<mass>\n12\n<distribution>\n0.25\n") + kBox, 12, 8.5f},                 // towards the hollow box
        {std::string("<mass>\n12\n<distribution>\n0\n") + kBox, 12, 8},                       // none: the solid box
        {std::string("<mass>\n12\n<moments>\n3,3,3\n") + kBox, 12, 3},                        // given moments win
        {std::string("<mass>\n0\n<substance>\n1\n") + kBox, 8 * wood, 8 * wood / 12 * 8 / 2}, // the volume's mass
        {std::string("<mass>\n0\n<substance>\n1\n<distribution>\n0.25\n") + kBox, 4 * wood,
         4 * wood / 12 * 8 * 0.875f + 0.125f * 4 * wood}, // half the fill
    };
    // With a density of 0 the last two rows would expect zeros within a tolerance of zero, and
    // would no longer tell a computed mass from a missing one.
    ASSERT_GT(wood, 0.0f);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        QV::Lump* got = Read(c.text);
        ASSERT_NE(got, nullptr);
        qvPhysicsObject* body = qv_DynLump_Physics(got);
        // Tolerances scale with the expected value, since the rows based on the density can be
        // much larger than 12. For a mass of 12 the margin is 0.00012, and for a moment of 8.5 it
        // is 0.00085.
        EXPECT_NEAR(body->mass, c.mass, c.mass * 1e-5f);
        EXPECT_NEAR(body->inertia.x, c.moment, c.moment * 1e-4f);
        EXPECT_NEAR(body->inertia.y, c.moment, c.moment * 1e-4f);
        EXPECT_NEAR(body->inertia.z, c.moment, c.moment * 1e-4f);
        qv_DynObject_Detach(got);
        delete body;
    }
}

// One file carries several kinds of tags, some with values and some without, to show that a bare
// tag does not swallow the line after it. The results land in different places: most on the body,
// one bit in the lump's own poolFlags, and the springs in a count kept outside both.
TEST_F(DynIO, OptionsSpringsAndClassesReachTheBody)
{
    QV::Lump* got = Read(std::string("<mass>\n5\n<stop_sinking_into_ground>\n<drivable_on>\n<inf_mi>\n") +
                         "<axis_spring>\n2.5\n0,1,0\n<angular_damper>\n0.5\n" +
                         "<breakable>\nqvDynBreakableDisappear\nbreak_impulse 40\n" + kBox);
    ASSERT_NE(got, nullptr);
    qvPhysicsObject* body = qv_DynLump_Physics(got);
    EXPECT_EQ(body->stopSinking, 1);
    EXPECT_EQ(got->poolFlags & 0x20, 0x20);
    EXPECT_EQ(body->behaviourOptions & 0x80, 0x80u);
    EXPECT_EQ(body->flags & QV_PHYS_NO_ROTATE, uint32_t(QV_PHYS_NO_ROTATE));
    // The axis spring and the angular damper count as one each. The comparison is with an absolute
    // 2, so it needs a count of 0 after SetUp.
    EXPECT_EQ(qv_DynSpring_Count(), 2);
    auto* b = dynamic_cast<qvDynBreakableDisappear*>(body->breakable);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->BreakImpulse(), 40.0f);
    EXPECT_EQ(body->shape->FormCount(), 1);
}

// The joint text runs in a fixed order: kind, parameter, two anchors, six axis vectors, the number
// of limits, the limits themselves and last the weakness. Nothing labels the values, so each check
// picks a number that would differ if the reader were a line off.
TEST_F(DynIO, JointsReadTheirVectorsLimitsAndWeakness)
{
    const std::string joint = "<world_joint>\n259\n0\n0,0.5,0\n1,2,3\n1,0,0\n0,1,0\n0,0,1\n1,0,0\n0,1,0\n0,0,1\n"
                              "2\n1\n0.5\n0.25\n1,0,0\n0,1,0\n10\nBreakJoint\n0,0,0\n0,0,0\n"
                              "2\n-1\n1\n0,0,1\n0,1,0\n20\n(null)\n0,0,0\n0,0,0\n"
                              "weak\nConstraintForceWeaknessCallBack\n0,0,0\n100\n(null)\n0,0,0\n0\n";
    QV::Lump* got = Read(std::string("<mass>\n1\n") + kBox + joint);
    ASSERT_NE(got, nullptr);
    qvPhysicsObject* body = qv_DynLump_Physics(got);
    qvPhysicsJoint* j = body->jointToWorld;
    ASSERT_NE(j, nullptr);
    EXPECT_EQ(j->kind, 259);
    // The 3 stands only in the second anchor line, 1,2,3, so this separates the parent's anchor
    // from the other one, 0,0.5,0.
    EXPECT_EQ(j->parentAnchor.z, 3.0f);
    EXPECT_EQ(j->parentHinge.z, 1.0f);
    ASSERT_NE(j->limits, nullptr);
    // Limits are put at the front as they are read, so the second in the text, with strength 20
    // and "(null)", comes first and the one with strength 10 follows it.
    EXPECT_EQ(j->limits->kind, 2); // the last read is at the front
    EXPECT_EQ(j->limits->weakness, nullptr);
    ASSERT_NE(j->limits->next, nullptr);
    EXPECT_EQ(j->limits->next->strength, 10.0f);
    EXPECT_NE(j->limits->next->weakness, nullptr); // "BreakJoint" is a named call-back
    // The joint's own weakness is separate from those of its limits. Its two call-back names are
    // treated independently: the first is found and set, while "(null)" leaves the angular
    // response empty without refusing the joint.
    ASSERT_NE(j->weakness, nullptr);
    EXPECT_EQ(j->weakness->linearLimit, 100.0f);
    EXPECT_NE(j->weakness->linearResponse, nullptr);
    EXPECT_EQ(j->weakness->angularResponse, nullptr);
    // A joint whose values run out drops the object.
    QV::Lump* none = Read(std::string("<lump_name>\ncrate\n<mass>\n1\n") + kBox + "<child_joint>\n3\n0\n0,0,0\n");
    // This file names the crate because the root still carries the body of the first read. The
    // crate had none, so a null there shows that the broken joint left nothing behind.
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(qv_DynLump_Physics(qv_Lump_FindByName("crate", root)), nullptr);
}

// Reading puts each form at the front, so a read and a write together reverse the order. The first
// output is reversed, the second is back in the order of the source text, and the third is
// reversed again. That is why the third is compared with the first and not with the second.
TEST_F(DynIO, ShapesWrittenAndReadBackGiveTheSameBytes)
{
    const std::string text = "mixed\n7\n"
                             "AlignedCuboid\n-1,-2,-3\n1,2,3\n"
                             "Sphere\n0.5,0,0\n0.25\n"
                             "TicTac\n0,0,0\n0,2,0\n0.3\n"
                             "Cuboid\n-1,-1,-1\n1,1,1\n0,1,0\n-1,0,0\n0,0,1\n4,5,6\n"
                             "AlignedHalfSpace\nYMinus\n2\n"
                             "HalfSpace\n0,0,1,3\n"
                             "RoundedAlignedCuboid\n0.1\n-1,-1,-1\n1,1,1\nform_collision_groups\n6\n";
    qvTextScript* s = qv_Script_OpenBuffer(text.data(), text.size(), "shape.txt");
    qvShape* a = nullptr;
    ASSERT_EQ(qv_DynIO_ReadShape(s, a), 0);
    qv_Script_Close(s);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->FormCount(), 7);
    EXPECT_EQ(a->first->kind, QV_FORM_ROUNDED_POLYHEDRON); // the last in the text comes first
    // Unlike the group tag of an object file, this value is stored as a mask just as it stands: 6
    // stays 6.
    EXPECT_EQ(a->first->groupBits, 6);
    EXPECT_NEAR(a->first->bounds.max.x, 1.0f, 1e-4f); // 0.9 grown by the radius
    std::string once, twice, thrice;
    ASSERT_GT(qv_DynIO_WriteShape(a, once), 0);
    // The writer ends its lines with CR LF although the source text had LF alone. Reading this
    // output below shows that the reader takes both.
    EXPECT_EQ(once.compare(0, 7, "mixed\r\n"), 0);
    qvTextScript* s2 = qv_Script_OpenBuffer(once.data(), once.size(), "once.txt");
    qvShape* b = nullptr;
    ASSERT_EQ(qv_DynIO_ReadShape(s2, b), 0);
    qv_Script_Close(s2);
    EXPECT_EQ(b->first->kind, QV_FORM_ALIGNED_CUBOID); // reversed again
    qv_DynIO_WriteShape(b, twice);
    qvTextScript* s3 = qv_Script_OpenBuffer(twice.data(), twice.size(), "twice.txt");
    qvShape* c = nullptr;
    ASSERT_EQ(qv_DynIO_ReadShape(s3, c), 0);
    qv_Script_Close(s3);
    qv_DynIO_WriteShape(c, thrice);
    EXPECT_EQ(thrice, once);
    // A shape without a label name, and no shape.
    qvShape unnamed;
    unnamed.label = 65000; // registered by no one
    std::string out;
    qv_DynIO_WriteShape(&unnamed, out);
    EXPECT_EQ(out, "unnamed_shape\r\n0\r\n");
    out.clear();
    qv_DynIO_WriteShape(nullptr, out);
    EXPECT_EQ(out, "(no_shape)\r\n");
    // A form left as constructed has no kind that can be written, and the writer answers with an
    // error instead of inventing text for it.
    qvForm nullForm;
    EXPECT_EQ(qv_DynIO_WriteForm(&nullForm, out), QV_ERR_DYN_BAD_DATA);
    // These shapes never went onto a body, so the test has to free them itself: Clear empties the
    // shape, then the shape is deleted.
    for (qvShape* sh : {a, b, c}) {
        sh->Clear();
        delete sh;
    }
}

// Every cut of an object file either makes the body the cut's whole tags describe or nothing:
// never a body with a value read halfway, never a body left behind on a refusal.
TEST_F(DynIO, EveryTruncationOfAnObjectFileIsReadWholeOrNotAtAll)
{
    const std::string text = std::string("<mass>\n4\n<centre_of_mass>\n0,0.5,0\n<group>\n2\n<axis_spring>\n1\n0,0,1\n") +
                             "<shape>\nbox\n2\nPolyhedron\n4\n0,0,0\n1,0,0\n0,1,0\n0,0,1\nWireFrame\n2\n0,0,0\n1,1,1\n1\n0,1\n";
    // The tag and its newline take 8 characters, so groupValue is where the digit 2 starts. Up to
    // there the mask must be 0, and from the next tag on it must be 1 << 2 = 4. The one cut
    // between, after the digit but before its newline, may go either way and is not checked.
    const size_t afterCentre = text.find("<group>"), groupValue = text.find("<group>") + 8,
                 afterGroup = text.find("<axis_spring>");
    int made = 0;
    // The end is included, so the last round reads the whole text, and the first reads an empty
    // one.
    for (size_t cut = 0; cut <= text.size(); ++cut) {
        SCOPED_TRACE(cut);
        // Taken anew for each cut, so that a spring left over from a refused file is reported at
        // the cut that caused it.
        const int springsBefore = qv_DynSpring_Count();
        QV::Lump* got = Read(text.substr(0, cut));
        if (!got) {
            EXPECT_EQ(qv_DynLump_Physics(root), nullptr) << "nothing is left of a refused file";
            EXPECT_EQ(qv_DynSpring_Count(), springsBefore);
            continue;
        }
        ++made;
        EXPECT_EQ(got, root);
        qvPhysicsObject* body = qv_DynLump_Physics(got);
        ASSERT_NE(body, nullptr);
        // The mass has a single digit, so no cut can turn it into a shorter number: an accepted
        // body has 4.
        EXPECT_EQ(body->mass, 4.0f);
        ASSERT_NE(body->shape, nullptr);
        // A cut before the shape section leaves the body with the model's shape, and the complete
        // section gives two forms. The count of 2 in the text must be met, so a section that ends
        // after its first form is refused.
        const int forms = body->shape->FormCount();
        EXPECT_TRUE(forms >= 1 && forms <= 2) << forms;
        if (cut >= afterCentre) {
            EXPECT_EQ(body->centreOfMass.y, 0.5f);
        }
        uintptr_t groups = 0;
        ASSERT_EQ(qv_DynCollision_Get(1, got, &groups), 0);
        if (cut >= afterGroup) {
            EXPECT_EQ(groups, 4u);
        } else if (cut <= groupValue) {
            EXPECT_EQ(groups, 0u);
        }
        for (const qvV3& v : {body->inertia, body->centreOfMass})
            EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z));
        qv_DynObject_Detach(got);
        delete body;
    }
    EXPECT_GT(made, 0);
    QV::Lump* whole = Read(text);
    ASSERT_NE(whole, nullptr) << "the whole file makes its body";
    qvPhysicsObject* body = qv_DynLump_Physics(whole);
    EXPECT_EQ(body->shape->FormCount(), 2);
    EXPECT_EQ(body->shape->first->kind, QV_FORM_WIRE_FRAME); // the last read is at the front
    qv_DynObject_Detach(whole);
    delete body;
}

namespace {

// A joint to the world with the given limit and weakness lines.
std::string WorldJoint(const std::string& vectors, const std::string& limits, const std::string& weakness)
{
    // The limits text must begin with its count. Keeping the count apart from kLimit lets a row
    // claim more limits than follow.
    return "<world_joint>\n259\n0\n" + vectors + limits + weakness;
}
// Two anchors, then six axis vectors. The first line is 6 characters long with its newline, so
// substr(6) drops exactly that line and a row can put a broken anchor in its place.
const std::string kVectors = "0,0,0\n0,0,0\n1,0,0\n0,1,0\n0,0,1\n1,0,0\n0,1,0\n0,0,1\n";
// One complete limit without the count before it. After a "1" it is valid; after a "2" the reader
// meets the weakness line where the second limit should start, and the reason must name limit 2.
const std::string kLimit = "1\n0\n0\n1,0,0\n0,1,0\n1\nnull\n0,0,0\n0,0,0\n";
const std::string kNoWeakness = "(no_weakness)\n";

// The count is written as given and not compared with the forms, so rows can announce 3 or 99999
// forms and supply one.
std::string Shape(const std::string& forms, int count = 1) { return "<shape>\nbox\n" + std::to_string(count) + "\n" + forms; }

} // namespace

// Hostile object files: every non-finite or out-of-range value, every count past the data and
// every name that is not there is refused with the file, the line and the field, and leaves
// nothing on any lump.
TEST_F(DynIO, HostileObjectFilesAreRefusedNamingTheField)
{
    // A valid mass to put in front of the fault. Without it a file would be refused for the
    // missing mass, and the reason in the log would name the wrong field.
    const std::string m = "<mass>\n2\n";
    const struct {
        std::string text;
        const char* field; // in the reason the log gives
    } cases[] = {
        {"<mass>\nnan\n", "mass"},
        {"<mass>\ninf\n", "mass"},
        {"<mass>\n-inf\n", "mass"},
        {"<mass>\n-5\n", "mass"},
        {"<mass>\n1e30\n", "mass"},
        {"<mass>\n<solid>\n", "mass"},
        {m + "<moments>\n-1,2,3\n", "moments"},
        {m + "<moments>\n0,1,1\n", "moments"},
        {m + "<moments>\nnan,1,1\n", "moments"},
        {m + "<moments>\n1,inf,1\n", "moments"},
        {m + "<distribution>\nnan\n", "distribution"},
        {m + "<distribution>\n1.5\n", "distribution"},
        {m + "<distribution>\n-0.1\n", "distribution"},
        {m + "<centre_of_mass>\nnan,0,0\n", "centre_of_mass"},
        {m + "<centre_of_mass>\n1e30,0,0\n", "centre_of_mass"},
        {m + Shape("AlignedCuboid\n1,1,1\n-1,-1,-1\n"), "AlignedCuboid"},
        {m + Shape("AlignedCuboid\n-1,nan,-1\n1,1,1\n"), "AlignedCuboid"},
        {m + Shape("Sphere\n0,0,0\n-1\n"), "Sphere"},
        {m + Shape("Sphere\n0,0,0\n0\n"), "Sphere"},
        {m + Shape("Sphere\n0,0,0\nnan\n"), "Sphere"},
        {m + Shape("TicTac\n0,0,0\n0,1,0\ninf\n"), "TicTac"},
        {m + Shape("Polyhedron\n4\n0,0,0\n1,0,0\n"), "Polyhedron"},
        {m + Shape("Polyhedron\n4\n0,0,0\n1,0,0\n0,nan,0\n0,0,1\n"), "Polyhedron"},
        {m + Shape("Sphere\n0,0,0\n1\n", 3), "shape"},
        {m + Shape("Sphere\n0,0,0\n1\n", 99999), "shape"},
        {m + Shape("WireFrame\n2\n0,0,0\n1,1,1\n1\n0,7\n"), "WireFrame"},
        {m + Shape("HalfSpace\n0,0,0,1\n"), "HalfSpace"},
        {m + Shape("Cuboid\n-1,-1,-1\n1,1,1\n0,0,0\n0,1,0\n0,0,1\n0,0,0\n"), "Cuboid"},
        {m + Shape("RoundedAlignedCuboid\n2\n-1,-1,-1\n1,1,1\n"), "RoundedAlignedCuboid"},
        {m + Shape("Sphere\n0,0,0\n1\nform_collision_groups\n70000\n"), "form_collision_groups"},
        {m + "<axis_spring>\nnan\n0,0,1\n", "axis_spring"},
        {m + "<axis_spring>\n1\n0,0,0\n", "axis_spring"},
        {m + "<angular_damper>\n-3\n", "angular_damper"},
        {m + "<angular_damper>\ninf\n", "angular_damper"},
        {m + "<linear_acceleration>\nnan,0,0\n", "linear_acceleration"},
        {m + "<angular_acceleration>\n0,1e30,0\n", "angular_acceleration"},
        {m + "<substance>\n64\n", "substance"},
        {m + "<group>\n32\n", "group"},
        {"<lump_name>\nbarrel\n" + m, "barrel"},
        {m + WorldJoint(kVectors, "2\n" + kLimit, kNoWeakness), "limit 2"},
        {m + WorldJoint("0,0,nan\n" + kVectors.substr(6), "1\n" + kLimit, kNoWeakness), "vector of the joint"},
        {m + "<world_joint>\n259\ninf\n" + kVectors + "0\n" + kNoWeakness, "parameter"},
        {m + WorldJoint(kVectors, "1\n1\n0\n0\n1,0,0\n0,1,0\n1\nNoSuchCallBack\n0,0,0\n0,0,0\n", kNoWeakness),
         "NoSuchCallBack"},
        {m + WorldJoint(kVectors, "0\n", "weak\nNoSuchWeakness\n0,0,0\n100\n(null)\n0,0,0\n0\n"), "NoSuchWeakness"},
        {m + WorldJoint(kVectors, "0\n", "weak\n(null)\n0,0,0\nnan\n(null)\n0,0,0\n0\n"), "weakness"},
        {m + WorldJoint(kVectors, "1\n1\nnan\n0\n1,0,0\n0,1,0\n1\nnull\n0,0,0\n0,0,0\n", kNoWeakness), "limit 1"},
        {m + "<breakable>\nqvNoSuchBreakable\nbreak_impulse 4\n", "qvNoSuchBreakable"},
        {m + "<breakable>\nqvDynBreakableDisappear\nbreak_impulse nan\n", "break_impulse"},
        {m + "<breakable>\nqvDynBreakableDisappear\nbreak_impulse abc\n", "break_impulse"},
        {m + "<breakable>\nqvDynBreakableReplace\nbreak_impulse 3\nexplode_force inf\n", "explode_force"},
        {m + "<dyn_delegate>\nqvNoSuchDelegate\n", "qvNoSuchDelegate"},
        {m + "<collision>\nqvNoSuchCollision\n", "qvNoSuchCollision"},
    };
    // Guards the table itself: if rows are lost in an edit, the test fails instead of quietly
    // covering less.
    ASSERT_GE(std::size(cases), 40u);
    const std::string log = ::testing::TempDir() + "dynio_hostile_log.txt";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_TRUE(qv_ScriptLog_SetPath(log.c_str()));
        const int springs = qv_DynSpring_Count();
        EXPECT_EQ(Read(c.text), nullptr);
        EXPECT_EQ(qv_DynLump_Physics(root), nullptr);
        EXPECT_EQ(qv_DynLump_Physics(qv_Lump_FindByName("crate", root)), nullptr);
        EXPECT_EQ(qv_DynSpring_Count(), springs);
        // Closed before the file is read back, so that the reason is on disk and not still held in
        // a buffer.
        qv_ScriptLog_Close();
        std::string text;
        // If the log cannot be opened the text stays empty and both searches below fail, so a
        // missing log is reported as a fault.
        if (FILE* f = std::fopen(log.c_str(), "rb")) {
            char buffer[4096];
            for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
            std::fclose(f);
        }
        EXPECT_NE(text.find("crate.txt line "), std::string::npos) << text;
        EXPECT_NE(text.find(c.field), std::string::npos) << text;
    }
    qv_ScriptLog_SetPath(nullptr);
    std::remove(log.c_str());
    // The same values in range make their bodies: the table's faults are the values alone.
    for (const std::string& good :
         {m + "<moments>\n1,2,3\n<distribution>\n1\n", m + Shape("Sphere\n0,0,0\n0.5\n"),
          m + WorldJoint(kVectors, "1\n" + kLimit, kNoWeakness), m + "<breakable>\nqvDynBreakableDisappear\nbreak_impulse 4\n"}) {
        // These files go onto the same root in turn, hence the detaching and deleting in each
        // round.
        SCOPED_TRACE(good);
        QV::Lump* got = Read(good);
        ASSERT_NE(got, nullptr);
        qvPhysicsObject* body = qv_DynLump_Physics(got);
        qv_DynObject_Detach(got);
        delete body;
    }
}

} // namespace

namespace {

// A fixed seed gives the same 2000 texts on each run. Refused files are not looked at further; the
// test is about getting through them, and about at least one body still being made.
TEST_F(DynIO, MutatedObjectFilesNeverCrash)
{
    const std::string good = std::string("<mass>\n4\n<group>\n2\n<axis_spring>\n1\n0,0,1\n<substance>\n3\n") + kBox +
                             "<world_joint>\n259\n0\n0,0,0\n0,0,0\n1,0,0\n0,1,0\n0,0,1\n1,0,0\n0,1,0\n0,0,1\n1\n1\n0\n0\n"
                             "1,0,0\n0,1,0\n1\nnull\n0,0,0\n0,0,0\n(no_weakness)\n"
                             "<breakable>\nqvDynBreakableDisappear\nbreak_impulse 3\n";
    std::mt19937 rng(105);
    const char alphabet[] = "<>[]{}(),.-0123456789\n\r\t /eE_abcxyz";
    // The array's size includes the closing nul, so the last usable index is sizeof - 2; one more
    // would put nul bytes into the text.
    std::uniform_int_distribution<size_t> pick(0, sizeof alphabet - 2);
    int made = 0;
    for (int i = 0; i < 2000; ++i) {
        std::string text = good;
        std::uniform_int_distribution<size_t> at(0, text.size() - 1);
        // From one to six bytes are replaced, depending on i. The length stays the same meanwhile,
        // so the distribution remains valid for the cut that each seventh text also gets.
        for (int k = 0; k < 1 + i % 6; ++k) text[at(rng)] = alphabet[pick(rng)];
        if (i % 7 == 0) text.resize(at(rng));
        if (QV::Lump* got = Read(text)) {
            ++made;
            qvPhysicsObject* body = qv_DynLump_Physics(got);
            qv_DynObject_Detach(got);
            delete body;
        }
    }
    EXPECT_GT(made, 0);
}

} // namespace
