// The animation data player on files made by tools/lubeanim: sections by name and number, steps
// to a section's end, named parts, every numbered method's arguments through the data stack, the
// guarded pops, a part driven by the stack, loads through the data manager, and our
// "curve_test" driving a graphic along eased and curved transitions.
#include "LubeAnimCompiler.h"

#include "engine/data/FileSystem.h"
#include "engine/system/Thread.h"
#include "menu/motion/AnimationData.h"
#include "menu/motion/AnimationDataManager.h"
#include "menu/parts/LubeMIPDataPlayer.h"
#include "menu/parts/LubeMIPGraphic.h"
#include "menu/system/LubeMethodNames.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using QV::CLubeMIPDataPlayer;
using QV::LubeAnimationData;

std::vector<uint8_t> CompileOrFail(const std::string& source)
{
    std::vector<uint8_t> file;
    std::string error;
    EXPECT_TRUE(lubeanim::Compile(source, file, error)) << error << "\n"
                                                        << source;
    return file;
}

std::unique_ptr<LubeAnimationData> Build(const std::string& source)
{
    auto data = std::make_unique<LubeAnimationData>();
    const std::vector<uint8_t> file = CompileOrFail(source);
    std::string why;
    EXPECT_TRUE(QV::AnimationDataLoader::Parse(*data, file.data(), file.size(), 0, "test", &why)) << why;
    data->SetName("test");
    return data;
}

// The codes of the section from its first instruction to its end code.
std::vector<uint32_t> Walk(CLubeMIPDataPlayer& player)
{
    std::vector<uint32_t> codes;
    for (int guard = 0; player.IsPlaying() && guard < 100; ++guard) {
        codes.push_back(player.Code());
        if (player.Code() >= 100 && player.Code() <= 102) break;
        player.Step();
    }
    return codes;
}

const char* const kSections = "string intro\n"
                              "string spare\n"
                              "string default\n"
                              "part Button 4\n"
                              "part lamp 9\n"
                              "section 0\n  op 80 4\n  op 3 4 10 20\n  end\n"
                              "section 131\n  op 23 4 kind 1.5 0.25 1\n  op 8 4\n  op 46 9 128\n  timeline_end\n";

TEST(LubeMIPDataPlayer, SectionsByNameAndNumber)
{
    CLubeMIPDataPlayer player;
    EXPECT_TRUE(player.excluded);
    EXPECT_EQ(player.SectionNumber("default"), 0x80u); // no animation yet
    EXPECT_FALSE(player.SelectSection("default"));
    auto data = Build(kSections);
    ASSERT_TRUE(player.Attach(data.get()));
    EXPECT_EQ(data->referenceCount, 1);

    struct Case {
        const char* name;
        uint32_t number;
    };
    const Case cases[] = {{nullptr, 0u}, {"default", 0x83u}, {"intro", 0x81u}, {"Default", 0x80u}, {"missing", 0x80u}};
    for (const Case& c : cases) EXPECT_EQ(player.SectionNumber(c.name), c.number) << (c.name ? c.name : "null");

    // A name without a section leaves the player without an instruction, and Step does nothing.
    EXPECT_FALSE(player.SelectSection("spare"));
    EXPECT_FALSE(player.IsPlaying());
    player.Step();
    EXPECT_FALSE(player.IsPlaying());
    EXPECT_EQ(player.Code(), 0u);

    ASSERT_TRUE(player.SelectSection("default"));
    EXPECT_EQ(Walk(player), (std::vector<uint32_t>{23, 8, 46, 101}));
    // On the end code Step stays put: it never runs into the next section.
    player.Step();
    EXPECT_EQ(player.Code(), 101u);

    player.SetSection(0);
    ASSERT_TRUE(player.Restart());
    EXPECT_EQ(Walk(player), (std::vector<uint32_t>{80, 3, 100}));
    player.SetSection(7);
    EXPECT_FALSE(player.Restart());
    EXPECT_FALSE(player.IsPlaying());

    // Named parts ignore case; unknown names and no name give 255.
    EXPECT_EQ(player.FindPartId("button"), 4);
    EXPECT_EQ(player.FindPartId("LAMP"), 9);
    EXPECT_EQ(player.FindPartId("nope"), 255);
    EXPECT_EQ(player.FindPartId(nullptr), 255);

    player.Release();
    EXPECT_EQ(data->referenceCount, 0);
    EXPECT_FALSE(player.IsPlaying());
}

// Every numbered part method decodes the three forms of argument: words (a timed call), a number
// immediate and a string immediate, each then stepped over exactly; the end codes are the
// compiler's own statements.
TEST(LubeMIPDataPlayer, EveryMethodNumberDecodesItsArguments)
{
    int numbers = 0;
    for (const qvLuaOpcodeName* op = QV::qv_Lube_PartMethodNumbers(); op->opcode != QV_LUA_OPCODE_COUNT; ++op) {
        ++numbers;
        const int n = op->opcode;
        SCOPED_TRACE(op->name);
        if (n >= 100 && n <= 102) {
            const char* end = n == 100 ? "end" : n == 101 ? "timeline_end"
                                                          : "halt";
            auto data = Build(std::string("section 0\n  ") + end + "\n");
            CLubeMIPDataPlayer player;
            player.Attach(data.get());
            player.SetSection(0);
            ASSERT_TRUE(player.Restart());
            EXPECT_EQ(player.Code(), uint32_t(n));
            continue;
        }
        const std::string code = std::to_string(n);
        auto data = Build("string label\nsection 0\n"
                          "  op " +
                          code + " 5 kind 10 0.5 2\n"
                                 "  op " +
                          code + " 6 7\n"
                                 "  op " +
                          code + " 7 @1\n"
                                 "  op " +
                          code + " 8 -3.5\n"
                                 "  end\n");
        CLubeMIPDataPlayer player;
        player.Attach(data.get());
        player.SetSection(0);
        ASSERT_TRUE(player.Restart());
        QV::CLubeMIPDataStack& stack = player.Stack();

        EXPECT_EQ(player.Code(), uint32_t(n));
        EXPECT_EQ(player.PartId(), 5u);
        EXPECT_EQ(player.ArgumentCount(), 3u);
        EXPECT_TRUE(player.Timed());
        EXPECT_EQ(stack.Size(), 3);
        float f = 0;
        uint32_t u = 0;
        stack.PopScalar(f);
        EXPECT_FLOAT_EQ(f, 10.0f);
        EXPECT_EQ(stack.Size(), 2);
        stack.PopScalar(f);
        EXPECT_FLOAT_EQ(f, 0.5f);
        EXPECT_EQ(stack.Size(), 1);
        stack.PopU32(u);
        EXPECT_EQ(u, 2u);
        EXPECT_EQ(stack.Size(), 0);
        EXPECT_TRUE(stack.IsNil(1));

        player.Step();
        const uint32_t* number = player.Current();
        EXPECT_EQ(player.PartId(), 6u);
        EXPECT_FALSE(player.Timed());
        EXPECT_TRUE(stack.IsNumber6(1));
        stack.PopScalar(f);
        EXPECT_FLOAT_EQ(f, 7.0f);

        player.Step();
        EXPECT_EQ(player.Current(), number + 1); // an immediate is the header word alone
        EXPECT_FALSE(stack.IsNumber(1));
        EXPECT_TRUE(stack.IsString(1));
        const char* text = nullptr;
        stack.PopText(text);
        EXPECT_STREQ(text, "label");

        player.Step();
        EXPECT_EQ(player.Current(), number + 2);
        int32_t s = 0;
        stack.PopS32(s);
        EXPECT_EQ(s, -3); // truncated toward zero

        player.Step();
        EXPECT_EQ(player.Current(), number + 5); // the pair: a zero word and the float
        EXPECT_EQ(player.Code(), 100u);
    }
    EXPECT_EQ(numbers, 79);
}

// Pops past an instruction's arguments answer 0, false and "" and never read the next
// instruction's words; a pop of the wrong kind takes its argument and answers the same.
TEST(LubeMIPDataPlayer, PopsPastTheArgumentsAnswerZero)
{
    auto data = Build("string name\nsection 0\n  op 3 1 4 5\n  op 45 2 @1 6\n  op 18 3 7 8\n  end\n");
    CLubeMIPDataPlayer player;
    player.Attach(data.get());
    player.SetSection(0);
    ASSERT_TRUE(player.Restart());
    EXPECT_FLOAT_EQ(player.PopScalar(), 4.0f);
    EXPECT_FLOAT_EQ(player.PopScalar(), 5.0f);
    EXPECT_TRUE(player.NoArgumentLeft());
    EXPECT_FLOAT_EQ(player.PopScalar(), 0.0f);
    EXPECT_FALSE(player.PopBool());
    EXPECT_STREQ(player.PopText(), "");
    EXPECT_EQ(player.ArgumentsLeft(), 0);

    player.Step();
    EXPECT_EQ(player.Code(), 45u);
    EXPECT_FALSE(player.NextIsNumber());
    EXPECT_FLOAT_EQ(player.PopScalar(), 0.0f); // the string reference, taken as no number
    EXPECT_STREQ(player.PopText(), "");        // the number, taken as no string
    EXPECT_TRUE(player.NoArgumentLeft());

    player.Step();
    EXPECT_EQ(player.Code(), 18u);
    EXPECT_EQ(player.PartId(), 3u);
    EXPECT_FLOAT_EQ(player.PopScalar(), 7.0f);
    EXPECT_FLOAT_EQ(player.PopScalar(), 8.0f);
}

// The stack hands a file's arguments to a part's bound methods as a script would.
TEST(LubeMIPDataPlayer, TheStackDrivesAPartsMethods)
{
    auto data = Build("section 0\n  op 3 1 40 50\n  op 23 1 kind 2 0.5 1\n  op 84 1 1\n  op 11 1 0\n  end\n");
    CLubeMIPDataPlayer player;
    player.Attach(data.get());
    player.SetSection(0);
    ASSERT_TRUE(player.Restart());
    QV::CLubeMIPGraphic graphic;
    graphic.CallMethodById(int(player.Code()), player.Stack());
    EXPECT_FLOAT_EQ(graphic.position.x, 40.0f);
    EXPECT_FLOAT_EQ(graphic.position.y, 50.0f);
    player.Step();
    graphic.CallMethodById(int(player.Code()), player.Stack());
    EXPECT_TRUE(graphic.IsTransitioning(&graphic.scale.x));
    graphic.Update(500);
    EXPECT_FLOAT_EQ(graphic.scale.x, 2.0f);
    player.Step();
    graphic.CallMethodById(int(player.Code()), player.Stack());
    EXPECT_TRUE(graphic.flags & QV::LUBE_GRAPHIC_FOLLY);
    // set_image with a number: the data stack carries no image objects, so nothing is set.
    player.Step();
    graphic.CallMethodById(int(player.Code()), player.Stack());
    EXPECT_EQ(graphic.Image(), nullptr);
}

TEST(LubeMIPDataPlayer, LoadsThroughTheDataManager)
{
    qv_Thread_RecordMainThread();
    const fs::path root = fs::temp_directory_path() / ("brannoc-dataplayer-" + std::to_string(::getpid()));
    fs::create_directories(root);
    const std::vector<uint8_t> file = CompileOrFail(kSections);
    std::ofstream(root / "panel.BIN", std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    ASSERT_EQ(qv_FileSystem_MountFolder(root.string(), "#LUBE_ANIMATION", 0), 0);

    {
        CLubeMIPDataPlayer orphan;
        EXPECT_FALSE(orphan.Load("panel")); // no data manager
    }
    QV::LubeAnimationDataManager& manager = QV::LubeAnimationDataManager::Acquire();
    {
        CLubeMIPDataPlayer a, b;
        ASSERT_TRUE(a.Load("panel"));
        ASSERT_TRUE(b.Load("PANEL"));
        EXPECT_EQ(a.Animation(), b.Animation());
        EXPECT_EQ(a.Animation()->referenceCount, 2);
        EXPECT_EQ(a.SectionNumber("default"), 0x83u);
        EXPECT_FALSE(b.Load("missing"));
        EXPECT_EQ(b.Animation(), nullptr);
        EXPECT_EQ(a.Animation()->referenceCount, 1);
        const char* name = nullptr;
        const char* subname = nullptr;
        a.GetTypeName(name, subname);
        EXPECT_STREQ(name, "data player vm");
    }
    EXPECT_EQ(manager.AnimationCount(), 0u); // the last player gave it back
    QV::LubeAnimationDataManager::Unacquire();
    qv_FileSystem_UnmountFolder(root.string());
    fs::remove_all(root);
}

// Our "curve_test" stepped from the shipped file onto a graphic: over 400 ms x eases in from 0 to
// 100, y eases out from 0 to 40, the x scale eases in and out from 1 to 2 and the y scale follows
// the file's curve 64 from 1 to 3, overshooting on the way (1 + 2 B(t) for its Bezier B).
TEST(LubeMIPDataPlayer, CurveTestMovesAGraphicAlongItsCurves)
{
    qv_Thread_RecordMainThread();
    const std::string folder = std::string(BRANNOC_SOURCE_DIR) + "/data/Menus/Animations";
    ASSERT_EQ(qv_FileSystem_MountFolder(folder, "#LUBE_ANIMATION", 0), 0);
    QV::LubeAnimationDataManager::Acquire();
    {
        CLubeMIPDataPlayer player;
        ASSERT_TRUE(player.Load("curve_test"));
        ASSERT_EQ(player.FindPartId("mover"), 1u);
        player.SetSection(player.SectionNumber("default"));
        ASSERT_TRUE(player.Restart());
        QV::CLubeMIPGraphic graphic;
        graphic.position.x = 7.0f; // the section's first instruction puts it at 0, 0
        graphic.position.y = 9.0f;
        int instructions = 0;
        for (; player.IsPlaying() && player.Code() != 100 && instructions < 20; ++instructions) {
            EXPECT_EQ(player.PartId(), 1u);
            graphic.CallMethodById(int(player.Code()), player.Stack());
            player.Step();
        }
        EXPECT_EQ(instructions, 7);
        EXPECT_FLOAT_EQ(graphic.position.x, 0.0f);
        EXPECT_FLOAT_EQ(graphic.position.y, 0.0f);

        struct Row {
            int ms; // since the section played
            float x, y, scaleX, scaleY;
        };
        const Row rows[] = {
            {100, 66.144f, 1.270f, 1.4330f, 2.6625f},
            {200, 86.603f, 5.359f, 1.5000f, 3.3500f}, // the curve near its top
            {300, 96.825f, 13.542f, 1.5670f, 3.3625f},
            {400, 100.0f, 40.0f, 2.0f, 3.0f}, // every transition lands on its end
            {600, 100.0f, 40.0f, 2.0f, 3.0f},
        };
        int now = 0;
        for (const Row& row : rows) {
            SCOPED_TRACE(row.ms);
            graphic.Update(row.ms - now);
            now = row.ms;
            EXPECT_NEAR(graphic.position.x, row.x, 0.01f);
            EXPECT_NEAR(graphic.position.y, row.y, 0.01f);
            EXPECT_NEAR(graphic.scale.x, row.scaleX, 0.001f);
            EXPECT_NEAR(graphic.scale.y, row.scaleY, 0.001f);
        }
        EXPECT_FALSE(graphic.IsTransitioning(&graphic.scale.y));
    }
    QV::LubeAnimationDataManager::Unacquire();
    qv_FileSystem_UnmountFolder(folder);
}

} // namespace
