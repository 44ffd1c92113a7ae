// The menu image registry: counted references by name and by image, named sets, handles that
// are cleared when their image's record goes, and the script object "graphics".
#include "menu/draw/LubeImageRegistry.h"

#include "engine/render/Image.h"
#include "engine/script/LuaStack.h"
#include "engine/script/LuaTestUtil.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using QV::LubeImageHandle;
using QV::LubeImageRegistry;

// Images the loader can make: any name starting "img_", 64 x 32 pixels.
qvImage* TestLoader(const char* name)
{
    if (std::string(name).rfind("img_", 0) != 0) return nullptr;
    qvImage* image = qv_Image_NewRecord(name);
    image->width = 64;
    image->height = 32;
    return image;
}

class ImageRegistryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qv_Image_SetNameLoader(&TestLoader);
        LubeImageRegistry::Acquire();
        registry = LubeImageRegistry::Get();
        ASSERT_NE(registry, nullptr);
    }
    void TearDown() override
    {
        LubeImageRegistry::Unacquire();
        EXPECT_EQ(LubeImageRegistry::Get(), nullptr);
        qv_Image_SetNameLoader(nullptr);
    }
    std::vector<std::string> Names() const { return registry->NamesInUse(); }
    LubeImageRegistry* registry = nullptr;
};

TEST_F(ImageRegistryTest, RequireTwiceReleaseTwiceAndTheImageIsGone)
{
    const size_t imagesBefore = qv_Image_Count();
    qvImage* a = registry->Require("img_a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(registry->Require("img_a"), a);
    EXPECT_EQ(registry->CountOf(a), 2);
    EXPECT_EQ(a->references, 2);
    EXPECT_EQ(Names(), std::vector<std::string>{"img_a"});
    registry->ReleaseByName("img_a");
    EXPECT_EQ(a->references, 1);
    EXPECT_EQ(Names(), std::vector<std::string>{"img_a"});
    registry->ReleaseByName("img_a");
    EXPECT_TRUE(Names().empty());
    EXPECT_EQ(qv_Image_Count(), imagesBefore); // the last reference destroyed it
    registry->ReleaseByName("img_a");          // nothing left: nothing happens
    EXPECT_EQ(registry->Require("nothing"), nullptr);
    EXPECT_TRUE(Names().empty());
}

TEST_F(ImageRegistryTest, OneRecordUnderTwoNamesAndCaseSensitiveNames)
{
    qvImage* a = registry->Require("img_a");
    // The image list finds "IMG_A" without regard to case: the same image, a second name here.
    EXPECT_EQ(registry->Require("IMG_A"), a);
    EXPECT_EQ(registry->CountOf(a), 2);
    EXPECT_EQ(Names(), (std::vector<std::string>{"IMG_A", "img_a"}));
    EXPECT_EQ(registry->FindImage("Img_a"), nullptr);
    registry->ReleaseByName("IMG_A");
    EXPECT_EQ(Names(), (std::vector<std::string>{"IMG_A", "img_a"})); // both stay while one is held
    registry->ReleaseByName("img_a");
    EXPECT_TRUE(Names().empty());
}

TEST_F(ImageRegistryTest, SetsRequireAndReleaseTheirMembers)
{
    registry->CreateSet("menu");
    registry->AddSetItem("menu", "img_b");
    registry->AddSetItem("menu", "img_c");
    registry->AddSetItem("menu", "img_b"); // no duplicates
    registry->AddSetItem("absent", "img_d");
    EXPECT_EQ(registry->FindSet("menu")->size(), 2u);
    EXPECT_EQ(registry->FindSet("Menu"), nullptr);
    EXPECT_EQ(registry->Require("menu"), nullptr); // a set, never an image of that name
    EXPECT_EQ(Names(), (std::vector<std::string>{"img_b", "img_c"}));
    registry->Require("menu");
    EXPECT_EQ(registry->CountOf(registry->FindImage("img_b")), 2);
    registry->ReleaseSetOrImage("menu");
    EXPECT_EQ(registry->CountOf(registry->FindImage("img_b")), 1);
    registry->ReleaseSetOrImage("menu");
    EXPECT_TRUE(Names().empty());

    registry->CreateSet("menu"); // replaced: empty
    EXPECT_TRUE(registry->FindSet("menu")->empty());
    registry->AddSetItem("menu", "img_b");
    registry->RemoveSetItem("menu", "img_b");
    EXPECT_TRUE(registry->FindSet("menu")->empty());
    registry->DestroySet("menu");
    EXPECT_EQ(registry->FindSet("menu"), nullptr);
    EXPECT_FALSE(registry->ReleaseSet("menu"));
}

TEST_F(ImageRegistryTest, HandlesAreClearedWhenTheirRecordGoes)
{
    qvImage* a = registry->Require("img_a");
    LubeImageHandle held;
    held.Set(a);
    // A script releases the reference the holder counted on: the record goes and so does the
    // handle's address, before the image can be freed under it.
    registry->ReleaseByName("img_a");
    EXPECT_FALSE(held);
    held.Release(); // nothing left to give back

    qvImage* b = registry->Require("img_b");
    LubeImageHandle kept;
    kept.Set(b);
    kept.Release();
    EXPECT_FALSE(kept);
    EXPECT_FALSE(registry->HasRecord(b));

    // AddImageRef enters an image under its own name; a handle outliving the registry is cleared.
    qvImage* c = registry->Require("img_c");
    registry->AddImageRef(c);
    EXPECT_EQ(registry->CountOf(c), 2);
    LubeImageHandle late;
    late.Set(c);
    EXPECT_FALSE(registry->IsImageMissing("img_c"));
    EXPECT_TRUE(registry->IsImageMissing("img_never"));
    LubeImageRegistry::Unacquire(); // releases what it still holds
    EXPECT_FALSE(late);
    LubeImageRegistry::Acquire();
    registry = LubeImageRegistry::Get();
    EXPECT_TRUE(registry->IsImageMissing("img_c")); // destroyed with its last reference
}

class GraphicsScriptTest : public ImageRegistryTest, public qvtest::ScriptFixture {
protected:
    void SetUp() override
    {
        ImageRegistryTest::SetUp();
        QV::CLuaStack stack(L);
        CLuaClass<QV::CLubeGFXInterface>::Register(stack, &graphics);
        RunScript("graphics = QV_CLubeGFXInterface; printed = {}; "
                  "print = function(t) printed[#printed + 1] = t end");
    }
    std::vector<std::string> Printed()
    {
        std::vector<std::string> lines;
        const int n = int(Number("#printed"));
        for (int i = 1; i <= n; ++i) lines.push_back(Text("printed[" + std::to_string(i) + "]"));
        RunScript("printed = {}");
        return lines;
    }
    QV::CLubeGFXInterface graphics;
};

TEST_F(GraphicsScriptTest, ScriptMethodsAndDumps)
{
    ASSERT_EQ(RunScript("graphics:set_create('s', {'img_x', 'img_y', 7})"), 0) << lastError;
    ASSERT_EQ(RunScript("graphics:require('s'); graphics:require('img_z')"), 0) << lastError;
    EXPECT_EQ(Names(), (std::vector<std::string>{"img_x", "img_y", "img_z"}));
    RunScript("graphics:dump()");
    EXPECT_EQ(Printed(), (std::vector<std::string>{"## Lube images in use\n", "img_x", "img_y", "img_z",
                                                   "## End of Lube images in use"}));
    RunScript("graphics:set_dump('s')");
    EXPECT_EQ(Printed(), (std::vector<std::string>{"7", "img_x", "img_y"}));
    RunScript("graphics:set_dump()");
    EXPECT_EQ(Printed(), (std::vector<std::string>{"## Lube image sets", "s"}));
    ASSERT_EQ(RunScript("graphics:release('s'); graphics:release('img_z'); graphics:release()"), 0) << lastError;
    EXPECT_TRUE(Names().empty());
    ASSERT_EQ(RunScript("graphics:set_add_item('s', 'img_w'); graphics:set_remove_item('s', 'img_x');"
                        "graphics:purge()"),
              0)
        << lastError;
    EXPECT_EQ(*registry->FindSet("s"), (std::set<std::string>{"7", "img_w", "img_y"}));
    RunScript("graphics:set_destroy('s'); graphics:set_dump()");
    EXPECT_EQ(Printed(), std::vector<std::string>{"## Lube image sets"});
    EXPECT_NE(RunScript("graphics:require({})"), 0);
    EXPECT_NE(lastError.find("parameter mismatch"), std::string::npos) << lastError;
}

} // namespace
