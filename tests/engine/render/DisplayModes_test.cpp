// The mode choice, the refresh choice, the antialiasing list and names and the target format,
// over a scripted mode list and the fake device.
#include "FakeModeList.h"

#include "engine/render/Display.h"
#include "engine/render/DisplayModes.h"
#include "engine/render/FakeGfxDevice.h"
#include "engine/render/GLGfxDevice.h"

#include <gtest/gtest.h>

using namespace QV;

namespace {

// Runs the display code's choices against scripted adapters, so that results depend on neither a
// monitor nor a driver. The fixture installs its mode list before each test and takes it out
// afterwards, since the display code reads the list through a global pointer. Tests edit the list,
// call Choose, then check three places: the arguments rewritten in place, the choice structure and
// the shared state behind qv_Display(). That state outlives a test, so the plain tests at the end
// clear the device or list they set.
class DisplayModesTest : public ::testing::Test {
protected:
    void SetUp() override { qv_Display_SetModeList(&list); }
    void TearDown() override { qv_Display_SetModeList(nullptr); }
    // Width, height and flags go in as the request and come back as the decision, so a caller that
    // reuses them passes on the last result. The adapter is fixed at 0 and what is written to it
    // is dropped.
    int Choose(int& w, int& h, uint32_t& flags, int refresh = 0)
    {
        uint32_t adapter = 0;
        return qv_Display_ChooseMode(&w, &h, &flags, &adapter, refresh, choice);
    }
    qvtest::FakeModeList list;
    qvModeChoice choice;
};

TEST_F(DisplayModesTest, TheDepthFormatFollowsTheDesktopAndTheStencilAndDepthFlags)
{
    // On a 32-bit desktop asking for stencil (0x1) also switches on 0x2, so 0x1 comes back as 0x3.
    // On a 16-bit desktop both bits are cleared, 0x3 to 0x0, and D24S8 is passed over even where
    // it is accepted. The accepted set shortens the candidates to show which format is tried next.
    struct Case {
        const char* what;
        uint32_t desktopFormat;
        uint32_t flags;
        std::set<uint32_t> accepted;
        uint32_t depth, flagsAfter, stencilWanted;
    } cases[] = {
        {"32-bit desktop, stencil: D24S8", FMT_X8R8G8B8, 0x1, {FMT_D24S8, FMT_D32, FMT_D16}, FMT_D24S8, 0x3, 1},
        {"stencil list fails over to the deep list", FMT_X8R8G8B8, 0x1, {FMT_D32}, FMT_D32, 0x3, 1},
        {"the stencil list ends with D16", FMT_X8R8G8B8, 0x1, {FMT_D16}, FMT_D16, 0x3, 1},
        {"32-bit without stencil: D32 first", FMT_X8R8G8B8, 0x2, {FMT_D24S8, FMT_D32}, FMT_D32, 0x2, 0},
        {"16-bit desktop: no stencil, the D16 list", FMT_R5G6B5, 0x3, {FMT_D24S8, FMT_D32, FMT_D16}, FMT_D16, 0x0, 0},
        {"16-bit desktop without D16: D15S1 is not taken, D32 is", FMT_R5G6B5, 0x3, {FMT_D24S8, FMT_D32}, FMT_D32, 0x0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        list.desktop.format = c.desktopFormat;
        list.depthFormats = c.accepted;
        // Set anew for each case because the call writes to both. None of these flags holds 0x4,
        // so the choice is a window, which keeps the size asked for and the desktop's format.
        int w = 800, h = 600;
        uint32_t flags = c.flags;
        ASSERT_EQ(Choose(w, h, flags), 0);
        EXPECT_EQ(choice.depthFormat, c.depth);
        EXPECT_EQ(flags, c.flagsAfter);
        EXPECT_EQ(qv_Display().stencilWanted, c.stencilWanted);
        EXPECT_TRUE(choice.windowed);
        EXPECT_EQ(choice.adapterFormat, c.desktopFormat);
        EXPECT_EQ(choice.backBufferFormat, uint32_t(FMT_A8R8G8B8));
        EXPECT_EQ(w, 800);
        EXPECT_EQ(h, 600);
    }
}

TEST_F(DisplayModesTest, FullScreenTakesTheExactModeElseTheNearestAndLocksForTheWait)
{
    struct Case {
        const char* what;
        std::vector<qvDisplayMode> modes;
        int w, h;
        int wantW, wantH;
    } cases[] = {
        {"exact mode listed", {{1360, 768, 60}, {1366, 768, 60}}, 1366, 768, 1366, 768},
        {"nearest", {{1360, 768, 60}, {1280, 720, 60}}, 1366, 768, 1360, 768},
        {"equal distances: the lower index", {{1280, 720, 60}, {1280, 720, 75}}, 1300, 730, 1280, 720},
        {"nothing listed", {}, 1024, 768, 0, 0},
        {"sizes below 10 ask for 640x480", {{640, 480, 60}, {800, 600, 60}}, 5, 0, 640, 480},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        list.modes = c.modes;
        int w = c.w, h = c.h;
        uint32_t flags = 0x4 | 0x2;
        ASSERT_EQ(Choose(w, h, flags), 0);
        EXPECT_EQ(w, c.wantW);
        EXPECT_EQ(h, c.wantH);
        EXPECT_FALSE(choice.windowed);
        EXPECT_EQ(choice.adapterFormat, uint32_t(FMT_X8R8G8B8));
        // This bit was not in the request: the choice adds it to the caller's flags along with the
        // lockable back buffer.
        EXPECT_EQ(flags & 0x100, 0x100u);
        EXPECT_TRUE(choice.lockableBackBuffer);
        EXPECT_FALSE(qv_Display().noWait);
        EXPECT_EQ(choice.presentInterval, 1);
    }
    // Multisampled or asked not to: no lockable buffer and no wait; 0x80 presents at once; 0x4000
    // two back buffers; without 0x2 the 16-bit display format.
    list.modes = {{800, 600, 60}};
    int w = 800, h = 600;
    uint32_t flags = 0x4 | 0x8 | 0x80 | 0x4000;
    ASSERT_EQ(Choose(w, h, flags), 0);
    EXPECT_EQ(flags & 0x100, 0u);
    EXPECT_TRUE(qv_Display().noWait);
    EXPECT_EQ(choice.presentInterval, 0);
    EXPECT_EQ(choice.backBufferCount, 2);
    EXPECT_EQ(choice.adapterFormat, uint32_t(FMT_R5G6B5));
}

TEST_F(DisplayModesTest, RefreshRatesAndTheErrorsOfTheChoice)
{
    list.modes = {{1280, 720, 60}, {1280, 720, 75}, {1280, 720, 50}, {800, 600, 85}};
    int w = 1280, h = 720;
    uint32_t flags = 0x4 | 0x2 | 0x400;
    ASSERT_EQ(Choose(w, h, flags, 1), 0);
    // The highest rate listed for the chosen size: 85 is higher but belongs to 800x600, so it does
    // not count.
    EXPECT_EQ(choice.refreshRate, 75);
    EXPECT_EQ(qv_Display().refreshRate, 75);
    // Requests of 0 and 1 both mean no particular rate: with 0x400 they give the highest for the
    // size, without it 0. A real rate such as 60 is kept as asked, and a size that is not listed
    // gives 0.
    EXPECT_EQ(qv_Display_ChooseRefreshRate(1, 1280, 720, 0x400, 0), 75);
    EXPECT_EQ(qv_Display_ChooseRefreshRate(1, 1280, 720, 0, 0), 0);
    EXPECT_EQ(qv_Display_ChooseRefreshRate(60, 1280, 720, 0x400, 0), 60);
    EXPECT_EQ(qv_Display_ChooseRefreshRate(0, 1280, 720, 0x400, 0), 75);
    EXPECT_EQ(qv_Display_ChooseRefreshRate(0, 1280, 720, 0, 0), 0);
    EXPECT_EQ(qv_Display_ChooseRefreshRate(0, 1024, 768, 0x400, 0), 0);

    // Pixel shaders below 2.0 are refused; a window needs a readable desktop.
    list.caps.pixelShaderVersion = 0x0104;
    flags = 0x2;
    EXPECT_EQ(Choose(w, h, flags), 274);
    // Put back to an accepted version first, so that the next error can come only from the
    // unreadable desktop.
    list.caps.pixelShaderVersion = 0x0200;
    list.desktopReadable = false;
    EXPECT_EQ(Choose(w, h, flags), 9);
    list.desktopReadable = true;

    // The known laptop part gets software vertex processing; an adapter out of range becomes 0.
    list.identifier = {0x10DE, 0x174, 0x00D41028, "part"};
    uint32_t adapter = 3;
    ASSERT_EQ(qv_Display_ChooseMode(&w, &h, &flags, &adapter, 0, choice), 0);
    EXPECT_EQ(adapter, 0u);
    EXPECT_EQ(qv_Display().caps.vertexShaderVersion, 0u);
    // Changing the subsystem id alone ends the match. The vertex shader version returning to
    // 0x0300 also shows that the earlier 0 was set on the display's copy of the caps and not in
    // the list.
    list.identifier.subSysId = 1;
    ASSERT_EQ(Choose(w, h, flags), 0);
    EXPECT_EQ(qv_Display().caps.vertexShaderVersion, 0x0300u);
}

TEST_F(DisplayModesTest, AntialiasingNamesAndTheListedModes)
{
    const qvAdapterIdentifier nvidia{0x10DE, 1, 2, ""}, other{0x1002, 1, 2, ""};
    struct Case {
        int type, quality;
        const qvAdapterIdentifier* id;
        const char* name;
    } names[] = {
        {0, 0, &other, "QV_AA_MODE_NONE"},
        {1, 0, &other, "QV_AA_MODE_UNKNOWN"},
        {2, 0, &other, "QV_AA_MODE_2X"},
        {16, 0, &other, "QV_AA_MODE_16X"},
        {17, 0, &other, "QV_AA_MODE_UNKNOWN"},
        {8, 0, &other, "QV_AA_MODE_8X"},
        {8, 0, &nvidia, "QV_AA_MODE_8XQ_CSAA"},
        {8, 2, &nvidia, "QV_AA_MODE_16XQ_CSAA"},
        {4, 2, &nvidia, "QV_AA_MODE_8X_CSAA"},
        {4, 4, &nvidia, "QV_AA_MODE_16X_CSAA"},
        {4, 1, &nvidia, "QV_AA_MODE_4X"},
        {4, 0, nullptr, "QV_AA_MODE_4X"},
    };
    for (const Case& c : names) EXPECT_EQ(qv_Display_AAModeName(c.type, c.quality, c.id), c.name) << c.type << "/" << c.quality;

    // Reads the list by reference, so each call sees the multisample table set just before it. It
    // returns a value, which rules out ASSERT inside it.
    auto listed = [&] {
        qvDisplayModes modes;
        EXPECT_EQ(qv_Display_EnumerateModes(&modes, true), 0);
        std::vector<std::string> out;
        for (const qvAAMode& m : modes.aaModes) out.push_back(m.name);
        EXPECT_EQ(modes.modeCount, int(list.modes.size()));
        return out;
    };
    list.multisample = {};
    EXPECT_EQ(listed(), std::vector<std::string>{"QV_AA_MODE_NONE"});
    list.multisample = {{0, 1}, {2, 1}, {4, 1}};
    EXPECT_EQ(listed(), (std::vector<std::string>{"QV_AA_MODE_NONE", "QV_AA_MODE_2X", "QV_AA_MODE_4X"}));
    // Type 1 and 16 are never tried; other qualities are listed only on the coverage vendor.
    list.multisample = {{0, 1}, {1, 1}, {4, 5}, {8, 3}, {16, 1}};
    EXPECT_EQ(listed(), (std::vector<std::string>{"QV_AA_MODE_NONE", "QV_AA_MODE_4X", "QV_AA_MODE_8X"}));
    list.identifier = nvidia;
    // The second number is a count of qualities, so type 4 offers 0 to 4 and type 8 offers 0 to 2.
    // Qualities 0, 2 and 4 of the first and 0 and 2 of the second make the five names after NONE;
    // the odd ones add no entry.
    EXPECT_EQ(listed(), (std::vector<std::string>{"QV_AA_MODE_NONE", "QV_AA_MODE_4X", "QV_AA_MODE_8X_CSAA", "QV_AA_MODE_16X_CSAA", "QV_AA_MODE_8XQ_CSAA", "QV_AA_MODE_16XQ_CSAA"}));
}

TEST(DisplayTargetFormat, TheFormatOfEachCapsSet)
{
    struct Case {
        bool eightBit;
        std::vector<uint32_t> refused;
        int code;
    } cases[] = {
        {false, {}, 38},
        {false, {FMT_A16B16G16R16F}, 37},
        {false, {FMT_A16B16G16R16F, FMT_A16B16G16R16}, 52},
        {false, {FMT_A16B16G16R16F, FMT_A16B16G16R16, FMT_A2R10G10B10}, 0},
        {true, {}, 5},
        {true, {FMT_A8R8G8B8}, 5},
        {true, {FMT_A8R8G8B8, FMT_A8B8G8R8}, 0},
    };
    for (const Case& c : cases) {
        FakeGfxDevice device;
        for (uint32_t f : c.refused) device.RefuseFormat(f);
        qv_Display().device = &device;
        EXPECT_EQ(qv_Display_ChooseTargetFormat(c.eightBit), c.code);
        // The device is a local of the loop, so the global pointer must be cleared before it goes
        // out of scope. The check after the loop relies on this too: without a device the answer
        // is 0.
        qv_Display().device = nullptr;
    }
    EXPECT_EQ(qv_Display_ChooseTargetFormat(false), 0);
}

TEST(DisplayFormats, TheOpenGLTableTakesFourDepthFormatsAndTwoMultisampleTypes)
{
    for (uint32_t f : {FMT_D24S8, FMT_D24X8, FMT_D32, FMT_D16}) EXPECT_TRUE(GLGfxDevice::FormatUsable(USAGE_DEPTHSTENCIL, f)) << f;
    for (uint32_t f : {FMT_D15S1, FMT_D24X4S4}) EXPECT_FALSE(GLGfxDevice::FormatUsable(USAGE_DEPTHSTENCIL, f)) << f;
    uint32_t levels = 0;
    for (int type = 0; type <= 16; ++type) {
        const bool offered = GLGfxDevice::GuaranteedMultiSampleType(type, levels);
        EXPECT_EQ(offered, type == 0 || type == 2 || type == 4) << type;
        // The same variable serves the whole loop, so after type 0 has set it to 1, type 1 passes
        // only if a refusal writes 0 as well.
        EXPECT_EQ(levels, offered ? 1u : 0u);
    }
}

TEST(DisplayAssessment, GraphicsScoresComeFromTheRendererName)
{
    EXPECT_FLOAT_EQ(qv_WinSAT_GraphicsScore("llvmpipe (LLVM 15.0.6, 256 bits)"), 1.0f);
    EXPECT_FLOAT_EQ(qv_WinSAT_GraphicsScore("NVIDIA GeForce GTX 1060/PCIe/SSE2"), 6.5f);
    EXPECT_FLOAT_EQ(qv_WinSAT_GraphicsScore("Mesa Intel(R) UHD Graphics 620"), 4.5f);
    // A renderer name that is not recognised gets a middle score of 3.0, while an empty name gets
    // 0.
    EXPECT_FLOAT_EQ(qv_WinSAT_GraphicsScore("Something New"), 3.0f);
    EXPECT_FLOAT_EQ(qv_WinSAT_GraphicsScore(""), 0.0f);
    qvtest::FakeModeList list;
    list.identifier.description = "llvmpipe";
    // A plain test without the fixture, so it installs its own list, after setting the description
    // that the query scores. It has to be removed again at the end, before the local list is
    // destroyed.
    qv_Display_SetModeList(&list);
    EXPECT_TRUE(qv_QueryWinSATScore());
    const qvWinSATScores& s = qv_WinSATScores();
    EXPECT_FLOAT_EQ(s.scores[0], 1.0f);
    for (float score : s.scores) {
        EXPECT_GE(score, 1.0f);
        EXPECT_LE(score, 7.9f);
    }
    // The rating equals the graphics score of 1.0, the lowest value that the loop above allows, so
    // one weak part is enough to hold the whole rating down.
    EXPECT_FLOAT_EQ(s.systemRating, 1.0f);
    qv_Display_SetModeList(nullptr);
}
} // namespace
