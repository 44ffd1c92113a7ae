// The planar die on the table from our art: the activator's lump named "die" under the scene
// root, its highlight kept and shown in the card layout's activator colours, and a roll that
// tumbles for a second and lands with each result's face up (other values ignored).
#include "game/gfx/board/ActivatorModel.h"
#include "game/gfx/board/BoardResources.h"
#include "game/gfx/settings/GfxSettings.h"

#include "engine/data/ConfigFile.h"
#include "engine/maths/Matrix.h"
#include "engine/render/FakeGfxDevice.h"
#include "engine/render/RenderLock.h"
#include "engine/render/StateCache.h"
#include "engine/scene/Lump.h"
#include "engine/scene/Model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

// SetUp builds a real board settings load on a fake graphics device, so the tests need no window.
// A failed ASSERT in SetUp skips the test body, yet TearDown still runs.
class PlanarDieTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qv_RenderLock_Create();
        qv_Gfx_SetDevice(&device);
        art = std::string(BRANNOC_BINARY_DIR) + "/data_gfx";
        std::string why;
        ASSERT_TRUE(GFX::MountBoardArt(art, why)) << why;
        std::ifstream in(std::filesystem::path(BRANNOC_SOURCE_DIR) / "data/Data_Core/CONFIGS/CARD_LAYOUT.XML");
        layout.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        config = std::make_unique<QV::CConfigFile>(layout.c_str(), layout.size(), "CARD_LAYOUT.XML");
        settings.Load(config.get());
        root = qv_Lump_New("board");
    }
    void TearDown() override
    {
        // The activator goes first because its lump hangs under root and was loaded through
        // resources, both released below; left to the member destructors, it would outlive them.
        activator.reset();
        qv_Lump_Destroy(root);
        resources.ReleaseAll();
        GFX::UnmountBoardArt(art);
        qv_Model_FreeAll();
        // The device is a member of this fixture, so the global pointer to it is cleared before it
        // is destroyed.
        qv_Gfx_SetDevice(nullptr);
    }
    QV::FakeGfxDevice device;
    std::string art, layout;
    std::unique_ptr<QV::CConfigFile> config;
    GFX::BoardResources resources;
    // Keeps the address of resources, which must therefore stay declared above it.
    GFX::GfxSettings settings{&resources};
    QV::Lump* root = nullptr;
    std::unique_ptr<GFX::ActivatorModel> activator = std::make_unique<GFX::ActivatorModel>();
};

// Compares the nine floats from X.x onward, which relies on the three axes lying back to back; the
// position P is left out. Matrices are compared because different Euler angles can give the same
// rotation.
bool SameRotation(const qvM34& a, const qvM34& b)
{
    const float* x = &a.X.x;
    const float* y = &b.X.x;
    for (int i = 0; i < 9; ++i)
        if (std::fabs(x[i] - y[i]) > 1e-3f)
            return false;
    return true;
}

} // namespace

// The closing walk compares addresses, not values: each lump must point at the model's own colour,
// so one SetHighlight reaches the whole tree.
TEST_F(PlanarDieTest, TheActivatorKeepsItsHighlightInTheLayoutsColours)
{
    std::string why;
    ASSERT_TRUE(activator->Load(resources, settings, root, qvV3{-5.0f, 0.2f, -3.0f}, why)) << why;
    ASSERT_NE(activator->Lump(), nullptr);
    EXPECT_STREQ(activator->Lump()->name, "die");
    EXPECT_EQ(activator->Lump()->parent, root);
    EXPECT_EQ(activator->Lump()->matrix.P.x, -5.0f);
    EXPECT_FALSE(activator->IsHighlighted());
    const struct {
        bool on;
        // Index into activatorColours: 1 when highlighted, 0 when not. The third case checks that
        // switching off does not prevent switching on again.
        size_t colour;
    } cases[] = {{true, 1}, {false, 0}, {true, 1}};
    for (const auto& c : cases) {
        activator->SetHighlight(c.on);
        EXPECT_EQ(activator->IsHighlighted(), c.on);
        const GFX::SettingsColour& want = settings.activatorColours[c.colour];
        EXPECT_FLOAT_EQ(activator->Colour().r, want.r) << c.on;
        EXPECT_FLOAT_EQ(activator->Colour().a, want.a) << c.on;
    }
    // Every lump of the die shows the model's colour.
    for (QV::Lump* l = activator->Lump(); l; l = qv_Lump_NextInTree(l, activator->Lump()))
        EXPECT_EQ(l->colour, &activator->Colour());
    EXPECT_TRUE(resources.Missing().empty());
}

TEST_F(PlanarDieTest, ARollLandsOnEachResultsFace)
{
    std::string why;
    ASSERT_TRUE(activator->Load(resources, settings, root, qvV3{0.0f, 0.0f, 0.0f}, why)) << why;
    GFX::PlanarDie die(*activator);
    for (const int32_t result : {0, 1, 2}) {
        die.ShowResult(result);
        // Starting well above zero matters: a one-second roll timed from zero would already be
        // over at the first Update.
        float now = 5.0f;
        EXPECT_TRUE(die.Update(now)); // the clock starts
        now += 0.5f;
        EXPECT_TRUE(die.Update(now)); // tumbling
        int frames = 0;
        // Update answers false once the die has landed. Half a second remains, about 15 frames at
        // 1/30 s; the limit of 100 only stops an endless loop.
        while (die.Update(now += 1.0f / 30.0f) && frames < 100)
            ++frames;
        EXPECT_LT(frames, 40) << result;
        EXPECT_EQ(die.LastResult(), result);
        const qvV3 rest = GFX::PlanarDie::RestingAngles(result);
        qvM34 want;
        qv_M34_FromEuler(rest.x, rest.y, rest.z, want);
        EXPECT_TRUE(SameRotation(activator->Lump()->matrix, want)) << result;
    }
    // Each result has its own face up.
    EXPECT_NE(GFX::PlanarDie::RestingAngles(0).x, GFX::PlanarDie::RestingAngles(1).x);
    EXPECT_NE(GFX::PlanarDie::RestingAngles(1).x, GFX::PlanarDie::RestingAngles(2).x);
    // Needed as well, since 0 differing from 1 and 1 from 2 would still allow 0 and 2 to match.
    EXPECT_NE(GFX::PlanarDie::RestingAngles(0).x, GFX::PlanarDie::RestingAngles(2).x);
    // The values just outside 0 to 2. LastResult stays 2 from the loop's final roll, and a false
    // Update shows that no new roll began.
    for (const int32_t result : {-1, 3}) {
        die.ShowResult(result);
        EXPECT_EQ(die.LastResult(), 2);
        EXPECT_FALSE(die.Update(100.0f));
    }
}
