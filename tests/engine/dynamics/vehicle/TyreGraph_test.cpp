// The tyre graph command on a test console, and the graph drawn from a car's steps.
#include "engine/dynamics/vehicle/TyreGraph.h"

#include "CarTestRig.h"
#include "engine/render/Image.h"
#include "engine/system/Console.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string gOut;
void Take(const char* text, void*) { gOut += text; }

class TyreGraphs : public CarFixture {
protected:
    void SetUp() override
    {
        CarFixture::SetUp();
        qv_Console_SetRedirect(Take, nullptr);
        qv_TyreGraph_Reset(); // the graph lives for the run: each case starts from its first use
    }
    void TearDown() override
    {
        qv_Console_SetRedirect(nullptr, nullptr);
        CarFixture::TearDown();
    }
    std::string Run(std::vector<const char*> args)
    {
        gOut.clear();
        qv_TyreGraph_Command(int(args.size()), args.data());
        return gOut;
    }
    // The image's pixels as 0xAARRGGBB, row by row.
    std::vector<uint32_t> Pixels()
    {
        qvImage* image = qv_TyreGraph_Image();
        std::vector<uint32_t> out;
        if (!image || qv_LockImgMap(image, -1, true) != 0) return out;
        for (int y = 0; y < image->height; ++y) {
            const uint8_t* row = image->pixels + size_t(y) * size_t(image->pitch);
            for (int x = 0; x < image->width; ++x) {
                const uint8_t* p = row + x * 4; // B, G, R, A in memory
                out.push_back(uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]);
            }
        }
        qv_Image_Unlock(image, -1);
        return out;
    }
};

TEST_F(TyreGraphs, FirstUseMakesTheClearedImageAndTheDefaultTraces)
{
    Run({});
    qvImage* image = qv_TyreGraph_Image();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->name, "TyreGraph");
    EXPECT_EQ(image->width, 256);
    EXPECT_EQ(image->height, 256);
    EXPECT_TRUE(image->flags3 & QV_IMG3_DYNAMIC);
    const std::vector<uint32_t> px = Pixels();
    ASSERT_EQ(px.size(), 256u * 256u);
    for (uint32_t p : px) ASSERT_EQ(p, 0xFFFF0000u);
    const uint32_t colours[8] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFF008080u, 0xFF800080u, 0xFF808000u, 0xFF555555u, 0xFF408040u};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(qv_TyreGraph_Traces()[i].colour, colours[i]);
        EXPECT_EQ(qv_TyreGraph_Traces()[i].channel, 0);
    }
    // A second use makes nothing new.
    Run({"1"});
    EXPECT_EQ(qv_TyreGraph_Image(), image);
}

TEST_F(TyreGraphs, TheCommandTypedAtTheConsoleSetsATrace)
{
    ASSERT_EQ(qv_TyreGraph_Register(), 0);
    EXPECT_EQ(qv_Console_Execute("TyreGraph 4 type omegaz"), 0);
    ASSERT_NE(qv_TyreGraph_Traces(), nullptr);
    EXPECT_EQ(qv_TyreGraph_Traces()[3].channel, 24);
    EXPECT_FLOAT_EQ(qv_TyreGraph_Traces()[3].maximum, 2);
    qv_Console_Shutdown();
}

TEST_F(TyreGraphs, UsageListsTheChannelsSixALine)
{
    const std::string out = Run({});
    EXPECT_EQ(out.rfind("TyreGraph <graph_index> <command> <data>\n<graph_index>  = 1-8\n<command>  = type, colour, min, max, off \n"
                        "\ndata for type\n\n   curvature long_slip1 long_slip2 long_slip3 long_slip4 lat_slip1 \n   long",
                        0),
              std::string::npos);
    EXPECT_NE(out.find("slippageY_3 \n   slippageY_4 \ndata for colour r,g,b\n\ndata for min/max = float\n\n"), std::string::npos);
}

TEST_F(TyreGraphs, CommandsSetTheTracesAsTheirArgumentsSay)
{
    qvTyreTrace* t = (Run({"8"}), qv_TyreGraph_Traces());
    const auto channel = [](const char* name) {
        for (int i = 0; i < QV_TYREGRAPH_CHANNELS; ++i)
            if (std::string(qv_TyreGraph_Channels()[i].name) == name) return i + 1;
        return -1;
    };
    EXPECT_EQ(Run({"12", "type", "lat"}), "");
    EXPECT_EQ(t[0].channel, channel("lat_slip1"));
    EXPECT_EQ(t[1].channel, channel("lat_slip2"));
    EXPECT_FLOAT_EQ(t[1].minimum, -1.2f);
    EXPECT_FLOAT_EQ(t[1].maximum, 1.2f);

    EXPECT_EQ(Run({"1234", "TYPE", "long_slip1"}), "");
    for (int i = 0; i < 4; ++i) EXPECT_EQ(t[i].channel, channel("long_slip1") + i);

    EXPECT_EQ(Run({"8", "type", "speed"}), "");
    EXPECT_EQ(t[7].channel, channel("speed"));
    EXPECT_FLOAT_EQ(t[7].minimum, -50);

    EXPECT_EQ(Run({"1", "colour", "0,255,0"}), "");
    EXPECT_EQ(t[0].colour, 0xFF00FF00u);
    EXPECT_EQ(Run({"12", "colour", "0,0,255"}), "");
    EXPECT_EQ(t[0].colour, 0xFF0000FFu);
    EXPECT_EQ(t[1].colour, 0xFF00FF00u); // unchanged: colour ends after the first trace
    EXPECT_EQ(Run({"3", "colour", "300,-4,128"}), "");
    EXPECT_EQ(t[2].colour, 0xFFFF0080u); // components clamped

    EXPECT_EQ(Run({"19", "min", "0"}), "Incorrect parameters\n");
    EXPECT_FLOAT_EQ(t[0].minimum, 0);
    EXPECT_EQ(Run({"2", "max", "3.5"}), "");
    EXPECT_FLOAT_EQ(t[1].maximum, 3.5f);

    EXPECT_EQ(Run({"2"}), "type = long_slip2\ncolour = 0,255,0\nmin = -1.20\nmax = 3.50\n");
    EXPECT_EQ(Run({"0"}), "Incorrect parameters\n");
    EXPECT_EQ(Run({"On"}), "");

    EXPECT_EQ(Run({"2a", "off"}), "Incorrect parameters\n");
    EXPECT_EQ(t[1].channel, 0); // switched off before the bad digit
    EXPECT_EQ(t[0].channel, channel("long_slip1"));
    EXPECT_EQ(Run({"1", "type", "nothing"}), "Incorrect parameters\n");
    EXPECT_EQ(Run({"1", "width", "3"}), "Incorrect parameters\n");
    EXPECT_EQ(Run({"1", "on"}), "Incorrect parameters\n");
    EXPECT_EQ(Run({"1", "a", "b", "c"}), "Incorrect parameters\n");
    EXPECT_EQ(Run({"8"}), "type = speed\ncolour = 64,128,64\nmin = -50.00\nmax = 50.00\n");
    EXPECT_EQ(Run({"7"}), "type = off\ncolour = 85,85,85\nmin = 0.00\nmax = 0.00\n");
}

// The image as text: per column, the pixels that are not the background ("x: y=colour ...").
std::string Describe(const std::vector<uint32_t>& px)
{
    std::ostringstream out;
    for (int x = 0; x < 256; ++x) {
        out << x << ':';
        for (int y = 0; y < 256; ++y)
            if (px[size_t(y) * 256 + size_t(x)] != 0xFFFF0000u) {
                char buf[32];
                std::snprintf(buf, sizeof buf, " %d=%08X", y, px[size_t(y) * 256 + size_t(x)]);
                out << buf;
            }
        out << '\n';
    }
    return out.str();
}

TEST_F(TyreGraphs, AScriptedRunDrawsOneColumnAStepMatchingTheReference)
{
    UseFaces(FlatFloor());
    PhysicsCar* car = MakeCar(0.6f);
    ASSERT_NE(car, nullptr);
    Run({"1", "type", "speed"});
    Run({"2", "type", "v_force1"});
    Run({"34", "type", "long_slip3"});
    Run({"5", "type", "omegay"});
    Run({"6", "type", "accz"});
    Run({"1", "max", "10"});
    Run({"1", "min", "0"});
    Run({"1", "colour", "255,255,255"}); // the first trace's own colour is the background's
    EXPECT_EQ(qv_TyreGraph_Column(), 0);
    // Settle, then full throttle with a steer to the right from step 150; 300 steps wrap the
    // graph so its first 44 columns are drawn twice.
    for (int i = 0; i < 300; ++i) {
        car->throttle = i >= 50 ? 1.0f : 0.0f;
        car->steerRight = i >= 150 ? 1.0f : 0.0f;
        Step(car);
    }
    EXPECT_EQ(qv_TyreGraph_Column(), 300 % 256);
    const std::vector<uint32_t> px = Pixels();
    ASSERT_EQ(px.size(), 256u * 256u);
    const std::string text = Describe(px);
    const std::string path = std::string(BRANNOC_SOURCE_DIR) + "/tests/engine/dynamics/fixtures/tyregraph_run.txt";
    if (std::getenv("BRANNOC_WRITE_REFERENCES")) std::ofstream(path) << text;
    std::ifstream in(path);
    ASSERT_TRUE(in) << path;
    std::stringstream ref;
    ref << in.rdbuf();
    EXPECT_EQ(text, ref.str());
    // The speed trace (white, 0..10 m/s): at the bottom while the car rests (columns 44..49,
    // steps 44..49), at the top after 256 steps of which 206 at full throttle (columns 0..43).
    // (The rear wheel's long-slip trace, drawn later, reaches the top too where it spins.)
    for (int x = 0; x < 50; ++x) {
        const uint32_t p = px[size_t(x < 44 ? 0 : 255) * 256 + size_t(x)];
        EXPECT_TRUE(p == 0xFFFFFFFFu || (x < 44 && p == 0xFF008080u)) << x;
    }
    // The long-slip trace moves: the tyre model fills the wheels' slips (not a flat line at 0).
    int slipRows = 0;
    for (int r = 0; r < 256; ++r)
        for (int x = 50; x < 256; ++x)
            if (px[size_t(r) * 256 + size_t(x)] == 0xFF008080u && r != 127) {
                ++slipRows;
                break;
            }
    EXPECT_GT(slipRows, 10);
    // Trace 2 shows the first wheel's load at rest: a quarter of the car's weight over 0..7000 N.
    const int y = 255 - int(std::lround(1250.0f * 9.81f / 4 / 7000 * 255));
    int green = -1;
    for (int r = 0; r < 256; ++r)
        if (px[size_t(r) * 256 + 47] == 0xFF00FF00u) green = r;
    EXPECT_NEAR(green, y, 2);
}

} // namespace
