// Classes made by name: creation as an interface with its parameter text, the failures (unknown
// names, a missing interface, a failed factory), replacement, and the instance library.
#include "engine/dynamics/ClassFactory.h"

#include "engine/physics/PhysJoint.h"
#include "engine/system/Log.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Both destructors below add to this one count, which outlives a single test, so a check on it
// zeroes it just before the destruction it measures.
int g_destroyed = 0;

// Made by name; its members are value-initialised, whatever the allocator left in the block.
struct TestDelegate : qvIClassFactoryBase, qvIDynSimpleObjectDelegate {
    std::string configured;
    int counter = 0;
    float scale{};
    void* pointer{};
    void Configure(const char* text) override { configured = text; }
    ~TestDelegate() override { ++g_destroyed; }
};

// Has the factory base but not the delegate interface, so a request for it as a delegate finds the
// name and still fails; the counting destructor shows whether the rejected object was freed.
struct NotADelegate : qvIClassFactoryBase {
    void Configure(const char*) override {}
    ~NotADelegate() override { ++g_destroyed; }
};

// A factory that is registered and found but makes nothing, which is a different failure from an
// unknown name.
struct FailingFactory : qvIClassSubFactory {
    qvIClassFactoryBase* Create(const char*) override { return nullptr; }
};

// A file that can't be opened gives an empty string, so the searches in the log text then fail
// rather than crash.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(ClassFactory, MakesRegisteredClassesAsTheWantedInterfaceAndConfiguresThem)
{
    // The instance pointer follows the lifetime of the registry object: null here, set inside the
    // block, null again once the block ends. A registry still alive elsewhere in the process would
    // break this check.
    EXPECT_EQ(qvClassRegistry::Instance(), nullptr);
    {
        qvClassRegistry registry;
        ASSERT_EQ(qvClassRegistry::Instance(), &registry);
        registry.Register<TestDelegate>("TestDelegate");
        registry.Register<NotADelegate>("DynamicsWheels");

        // The value lines after the class name are joined by line feeds, none trailing, and
        // Configure gets them unchanged.
        const std::string lines[] = {"mass 12.5", "  list a, b\tc", "", "last"};
        const std::string text = qv_ClassParameters_Join(lines, 4);
        // Four lines give three line feeds. The empty third line shows as two feeds in a row, and
        // the leading blanks and the tab survive.
        EXPECT_EQ(text, "mass 12.5\n  list a, b\tc\n\nlast");
        EXPECT_EQ(qv_ClassParameters_Join(lines, 0), "");

        qvIDynSimpleObjectDelegate* made = nullptr;
        ASSERT_TRUE(registry.CreateAs("TestDelegate", &made, text.c_str()));
        // The pointer refers to the delegate part of the object; the cast gets back to the whole
        // object so that its fields can be read.
        auto* object = dynamic_cast<TestDelegate*>(made);
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->configured, text);
        EXPECT_EQ(object->counter, 0);
        EXPECT_EQ(object->scale, 0.0f);
        EXPECT_EQ(object->pointer, nullptr);
        g_destroyed = 0;
        // The caller owns what CreateAs made. Deleting through the interface must still reach the
        // TestDelegate destructor, which the count of 1 proves.
        delete made;
        EXPECT_EQ(g_destroyed, 1);

        // A class without the interface is made, destroyed, and the out pointer is null.
        g_destroyed = 0;
        // A non-null value that is never dereferenced; it lets the check below tell a pointer set
        // to null from one left alone.
        qvIDynSimpleObjectDelegate* wrong = reinterpret_cast<qvIDynSimpleObjectDelegate*>(&registry);
        EXPECT_FALSE(registry.CreateAs("DynamicsWheels", &wrong, ""));
        EXPECT_EQ(wrong, nullptr);
        EXPECT_EQ(g_destroyed, 1);
    }
    EXPECT_EQ(qvClassRegistry::Instance(), nullptr);
}

TEST(ClassFactory, UnknownNamesFailWithALogLineAndLeaveTheOutPointerAlone)
{
    const std::string log = ::testing::TempDir() + "class_factory_log.txt";
    ASSERT_TRUE(qv_ScriptLog_SetPath(log.c_str()));
    qvClassRegistry registry;
    registry.Register<TestDelegate>("TyreSmoke");
    registry.RegisterFactory("Failing", std::make_unique<FailingFactory>());
    registry.RegisterFactory("Empty", nullptr);

    struct Case {
        // In order: wrong case, a trailing blank, a name never registered, a factory that returns
        // null, a null factory and an empty name. Names match exactly, with no trimming or case
        // folding.
        const char* name;
    } const cases[] = {{"tyresmoke"}, {"TyreSmoke "}, {"Nothing"}, {"Failing"}, {"Empty"}, {""}};
    qvIDynSimpleObjectDelegate sentinel;
    for (const Case& k : cases) {
        // Set again for each case, so a write by one case can't hide behind another.
        qvIDynSimpleObjectDelegate* out = &sentinel;
        EXPECT_FALSE(registry.CreateAs(k.name, &out, "x")) << k.name;
        EXPECT_EQ(out, &sentinel) << k.name;
    }
    EXPECT_FALSE(registry.Has("tyresmoke"));
    EXPECT_TRUE(registry.Has("TyreSmoke"));
    EXPECT_FALSE(registry.Has("Empty"));
    // Closed before reading, so that the file holds the lines written so far.
    qv_ScriptLog_Close();
    const std::string text = ReadAll(log);
    EXPECT_NE(text.find("\"tyresmoke\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"Nothing\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"Failing\""), std::string::npos) << text;
    qv_ScriptLog_SetPath(nullptr);
    std::remove(log.c_str());

    // A second registration replaces the first.
    registry.Register<NotADelegate>("TyreSmoke");
    qvIDynSimpleObjectDelegate* out = nullptr;
    // With the first registration still in place this would succeed; the name now makes a
    // NotADelegate, which only the base request below accepts.
    EXPECT_FALSE(registry.CreateAs("TyreSmoke", &out, ""));
    qvIClassFactoryBase* base = nullptr;
    EXPECT_TRUE(registry.CreateAs("TyreSmoke", &base, ""));
    delete base;
}

struct Weakness : qvIInstanceLibraryBase, qvIDynWeaknessConstraints {
    // The fixed 11 shows that a call through the found interface reached this override.
    int Respond(qvPhysicsObject*, qvPhysicsObject*, bool, float, qvPhysConstraintRow*, int) override { return 11; }
};
struct Other : qvIInstanceLibraryBase {};

TEST(InstanceLibrary, FindsSharedInstancesByNameAsTheirInterface)
{
    qvInstanceLibrary library;
    EXPECT_EQ(qvInstanceLibrary::Instance(), &library);
    library.Add("BreakJoint", std::make_unique<Weakness>());
    library.Add("Other", std::make_unique<Other>());
    qvIDynWeaknessConstraints* found = nullptr;
    // The result tells whether the name exists, not whether the interface fits, so a caller must
    // also test the pointer. CreateAs differs: it returns false for a missing interface. The
    // library keeps ownership, so nothing found here is deleted.
    ASSERT_TRUE(library.FindAs("BreakJoint", &found));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->Respond(nullptr, nullptr, false, 0, nullptr, 0), 11);
    // Another kind: found, but null.
    EXPECT_TRUE(library.FindAs("Other", &found));
    EXPECT_EQ(found, nullptr);
    qvIDynWeaknessConstraints* untouched = reinterpret_cast<qvIDynWeaknessConstraints*>(&library);
    // An unknown name leaves the pointer as it was, while a known name of another kind sets it to
    // null.
    EXPECT_FALSE(library.FindAs("breakjoint", &untouched));
    EXPECT_EQ(untouched, reinterpret_cast<qvIDynWeaknessConstraints*>(&library));
    // A name added again replaces (and frees) the earlier instance.
    library.Add("BreakJoint", std::make_unique<Other>());
    // The earlier Weakness would give a non-null pointer here, so null shows that the new instance
    // took its place.
    EXPECT_TRUE(library.FindAs("BreakJoint", &found));
    EXPECT_EQ(found, nullptr);
}

} // namespace
